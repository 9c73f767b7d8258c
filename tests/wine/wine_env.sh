# The environment of every Wine run: the loader and server of the Windows
# architecture under test (win64 for the x86-64 build, win32 for the i686
# one), that architecture's prefix of the test run, no debug output. Source
# it with WINE_ARCH and WINE_PREFIX_DIR set.
#
# Where this host cannot run 32-bit code, the configuration says why in
# WINE_SKIP, and every i686 test says so and is skipped.
if [ -n "${WINE_SKIP:-}" ]; then
  echo "SKIPPED: $WINE_SKIP"
  exit 77
fi
case "$WINE_ARCH" in
  win64) wine=/usr/lib/wine/wine64 wineserver=/usr/lib/wine/wineserver64 wine_package=wine64 ;;
  win32) wine=/usr/lib/wine/wine wineserver=/usr/lib/wine/wineserver32 wine_package=wine32:i386 ;;
  *)
    echo "unknown Wine architecture: $WINE_ARCH (win64 or win32)" >&2
    exit 2
    ;;
esac
if [ ! -x "$wine" ]; then
  echo "FAIL: $wine is missing: install $wine_package (scripts/build-windows does)" >&2
  exit 1
fi
export WINEARCH=$WINE_ARCH
export WINEPREFIX="$WINE_PREFIX_DIR/prefix"
export WINEDEBUG=-all
export WINELOADER=$wine
export WINESERVER=$wineserver
export WINEDLLOVERRIDES="mscoree,mshtml="  # no .NET or browser engine to install
export LC_ALL=C
