# The environment of every Wine run: the 64-bit loader (these hosts run no
# 32-bit code), the one prefix of the test run, no debug output. Source it
# with WINE_PREFIX_DIR set.
export WINEPREFIX="$WINE_PREFIX_DIR/prefix"
export WINEDEBUG=-all
export WINELOADER=/usr/lib/wine/wine64
export WINESERVER=/usr/lib/wine/wineserver64
export WINEDLLOVERRIDES="mscoree,mshtml="  # no .NET or browser engine to install
export LC_ALL=C
wine64=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
