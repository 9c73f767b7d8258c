#!/usr/bin/env bash
# The Windows executables as built: the right machine, the right subsystem,
# statically linked (they import nothing but the system's own DLLs), and the
# intro's manifest asking for the invoking user's rights.
# usage: check_executables.sh BUILD_WIN64 BUILD_WIN32
set -euo pipefail
declare -A format=([$1]=pei-x86-64 [$2]=pei-i386)
declare -A objdump=([$1]=x86_64-w64-mingw32-objdump [$2]=i686-w64-mingw32-objdump)
system_dlls='^(kernel32|user32|gdi32|opengl32|winmm|msvcrt|advapi32)\.dll$'  # names are case-blind
failed=0
problem() {
  echo "FAIL: $*"
  failed=1
}
for dir in "$1" "$2"; do
  for exe in intro.exe intro-capture.exe; do
    path="$dir/$exe"
    [ -e "$path" ] || { problem "$path was not built"; continue; }
    headers=$("${objdump[$dir]}" -p "$path")
    got_format=$("${objdump[$dir]}" -f "$path" | awk '/file format/{print $NF}')
    [ "$got_format" = "${format[$dir]}" ] || problem "$path is $got_format, not ${format[$dir]}"
    dlls=$(awk '/DLL Name:/{print $3}' <<<"$headers" | sort -u | tr '\n' ' ')
    for dll in $dlls; do
      [[ ${dll,,} =~ $system_dlls ]] || problem "$path imports $dll, which is not a system DLL"
    done
    subsystem=$(awk '/^Subsystem/{print $3, $4}' <<<"$headers")
    if [ "$exe" = intro.exe ]; then
      [ "$subsystem" = "(Windows GUI)" ] || problem "$path has the subsystem $subsystem, not the Windows GUI"
      grep -aq 'level="asInvoker"' "$path" || problem "$path has no manifest asking for the invoking user's rights"
    else
      [ "$subsystem" = "(Windows CUI)" ] || problem "$path has the subsystem $subsystem, not the console"
    fi
    echo "$path: $got_format, $subsystem, $(stat -c %s "$path") bytes, imports $dlls"
  done
done
exit "$failed"
