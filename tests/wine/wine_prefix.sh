#!/usr/bin/env bash
# Makes the one Wine prefix of an architecture that the Wine tests of a run
# share (about 15 s and 0.6-0.7 GB), with the X11 driver told that there is
# no window manager to wait for.
# usage: wine_prefix.sh WINE_ARCH PREFIX_DIR   (WINE_ARCH: win64 | win32)
set -euo pipefail
WINE_ARCH=$1
WINE_PREFIX_DIR=$2
source "$(dirname "$0")/wine_env.sh"
rm -rf "$WINE_PREFIX_DIR"
mkdir -p "$WINE_PREFIX_DIR/home"
export HOME="$WINE_PREFIX_DIR/home"
unset DISPLAY WAYLAND_DISPLAY
started=$SECONDS
timeout 180 "$wine" wineboot --init >"$WINE_PREFIX_DIR/wineboot.log" 2>&1 || {
  echo "wineboot failed:" >&2
  cat "$WINE_PREFIX_DIR/wineboot.log" >&2
  exit 1
}
cat >"$WINE_PREFIX_DIR/x11.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"
REG
timeout 60 "$wine" regedit "$WINE_PREFIX_DIR/x11.reg" >/dev/null 2>&1
timeout 60 "$wineserver" -w
echo "Wine prefix made in $((SECONDS - started)) s: $WINEPREFIX"
