#!/usr/bin/env bash
# The i686 build run, where this host can: intro-capture.exe audio under
# 32-bit Wine must write the song with the same digest as every other build.
# Where the host runs 64-bit code only, or has no 32-bit Wine, it says so and
# exits 77 (skipped).
# usage: run_i686.sh BUILD_WIN32
set -euo pipefail
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/intro-i686.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The smallest 32-bit Linux program: exit(0) through int 0x80.
python3 - "$work/probe" <<'PY'
import os, struct, sys
code = bytes([0x31, 0xdb, 0x31, 0xc0, 0x40, 0xcd, 0x80])  # xor ebx,ebx; xor eax,eax; inc eax; int 0x80
header = struct.pack('<4s5B7x2H5I6H', b'\x7fELF', 1, 1, 1, 0, 0, 2, 3, 1, 0x08048054, 52, 0, 0, 52, 32, 1, 0, 0, 0)
program = struct.pack('<8I', 1, 0, 0x08048000, 0x08048000, 84 + len(code), 84 + len(code), 5, 0x1000)
open(sys.argv[1], 'wb').write(header + program + code)
os.chmod(sys.argv[1], 0o755)
PY
if ! "$work/probe" 2>"$work/probe.err"; then
  echo "SKIPPED: this host cannot run 32-bit code ($(sed 's/.*: //' "$work/probe.err" | head -n 1));"
  echo "the i686 build was built and its executables checked, but not run"
  exit 77
fi
if [ ! -x /usr/lib/wine/wine ]; then
  echo "SKIPPED: this host runs 32-bit code, but 32-bit Wine is not installed"
  echo "(dpkg --add-architecture i386 && apt-get update && apt-get install wine32); the i686 build was not run"
  exit 77
fi
export WINEPREFIX="$work/prefix" WINEDEBUG=-all HOME="$work" LC_ALL=C WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
timeout 600 /usr/lib/wine/wine "$build/intro-capture.exe" audio "$work/song.wav" >/dev/null
digest=$(tail -c 58463488 "$work/song.wav" | md5sum | cut -d' ' -f1)
[ "$digest" = a5224e78ad3dff8a628bb42e18ec0f7f ] || { echo "FAIL: the i686 song's digest is $digest"; exit 1; }
echo "the i686 build's song has the digest of every build: $digest"
