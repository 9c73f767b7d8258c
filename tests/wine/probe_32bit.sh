#!/usr/bin/env bash
# Whether this host runs 32-bit x86 code, which the i686 build needs (under
# 32-bit Wine). Whether the kernel emulates IA-32 differs from machine to
# machine, so this runs the smallest 32-bit Linux program, once: exit(0)
# through int 0x80, 91 bytes written here, no compiler or library needed.
# Exits 0 when it ran; otherwise prints why not and exits 1.
set -euo pipefail
work=$(mktemp -d "${TMPDIR:-/tmp}/intro-probe32.XXXXXX")
trap 'rm -rf "$work"' EXIT

# ELF header: 32-bit, little-endian, an executable for i386 entered at
# 0x08048054, one program header at offset 52.
elf_header='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00'
elf_header+='\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00\x00\x00\x00\x00'
elf_header+='\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00'
# Program header: the whole file (91 bytes) loaded at 0x08048000, readable
# and executable.
program_header='\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08'
program_header+='\x5b\x00\x00\x00\x5b\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00'
# xor ebx, ebx; xor eax, eax; inc eax; int 0x80: exit(0)
code='\x31\xdb\x31\xc0\x40\xcd\x80'
printf "$elf_header$program_header$code" >"$work/probe"
chmod +x "$work/probe"

if ! "$work/probe" 2>"$work/error"; then
  reason=$(sed 's/.*: //' "$work/error" | head -n 1)
  echo "${reason:-a 32-bit program failed}"
  exit 1
fi
