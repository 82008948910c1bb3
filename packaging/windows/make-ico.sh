#!/usr/bin/env bash
# Writes a Windows icon file (.ico) holding PNG images as they are, one entry
# each (Windows Vista and later read PNG entries), smallest first.
#
#   packaging/windows/make-ico.sh OUT.ico ICON.png...
#
# Each PNG must be square, at most 256 px, 32-bit RGBA (the content
# generator's icons are); its size is read from the PNG header.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 OUT.ico ICON.png..." >&2; exit 2; }
out=$1
shift
# The bytes of the unsigned 16- or 32-bit little-endian number $2 ($1 = 2 or 4).
le() {
  local n=$1 v=$2 i
  for ((i = 0; i < n; i++)); do
    printf "\\$(printf '%03o' $(((v >> (8 * i)) & 255)))"
  done
}
# The big-endian 32-bit number at byte $2 of file $1.
be32() { od -An -t u1 -j "$2" -N 4 "$1" | awk '{ print ((($1 * 256 + $2) * 256 + $3) * 256 + $4) }'; }

tmp="$out.new"
{
  le 2 0
  le 2 1
  le 2 $#
  offset=$((6 + 16 * $#))
  for png in "$@"; do
    [ "$(od -An -c -j 1 -N 3 "$png" | tr -d ' ')" = PNG ] || { echo "$0: $png is not a PNG file" >&2; exit 1; }
    width=$(be32 "$png" 16)
    height=$(be32 "$png" 20)
    if [ "$width" != "$height" ] || [ "$width" -gt 256 ] || [ "$width" -lt 1 ]; then
      echo "$0: $png is ${width} x ${height}: an icon is square, 1 to 256 px" >&2
      exit 1
    fi
    size=$(stat -c %s "$png")
    le 1 $((width % 256))   # 0 means 256
    le 1 $((height % 256))
    le 1 0                  # no palette
    le 1 0
    le 2 1                  # planes
    le 2 32                 # bits per pixel
    le 4 "$size"
    le 4 "$offset"
    offset=$((offset + size))
  done
  cat "$@"
} >"$tmp"
mv "$tmp" "$out"
