#!/usr/bin/env bash
# The six golden replays (tests/golden) through the WebAssembly game under
# node, beside the Linux game: each replay's trace must be the blessed one
# (the SHA-256 in expected/<name>.digest) and the same bytes as the Linux
# program's, and the save each run leaves the same bytes too.
#
#   scripts/web/golden.sh WEB_BUILD LINUX_BUILD
#
# WEB_BUILD holds kovalmi-node.js (cmake/Web.cmake), LINUX_BUILD kovalmi and
# its game folder. Prints one line per replay with both programs' times.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
web=$(cd "$1" && pwd)
linux=$(cd "$2" && pwd)
golden="$here/tests/golden"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export NODE_PATH=/usr/share/nodejs

failed=0
while read -r name start seed frames; do
  [[ -z $name || $name == \#* ]] && continue
  for side in linux web; do
    root="$work/$name/$side"
    mkdir -p "$root"
    cp -r "$linux/game" "$root/game"
    rm -f "$root/game/data/Savedata.dat"
    if [ "$start" = empty ]; then
      head -c 28128 /dev/zero >"$root/game/data/Savedata.dat"
    else
      cp "$golden/saves/$start" "$root/game/data/Savedata.dat"
    fi
  done
  args=(--headless --frames "$frames" --keys "$golden/keys/$name.keys" --seed "$seed")
  t0=$(date +%s.%N)
  (cd "$work/$name/linux" && "$linux/kovalmi" -C game "${args[@]}" --trace trace.bin)
  t1=$(date +%s.%N)
  (cd "$work/$name/web" && node --no-experimental-fetch "$web/kovalmi-node.js" -C game "${args[@]}" \
    --trace trace.bin)
  t2=$(date +%s.%N)
  expected=$(awk '$1 == "sha256" {print $2}' "$golden/expected/$name.digest")
  got=$(sha256sum "$work/$name/web/trace.bin" | cut -d' ' -f1)
  verdict=ok
  if [ "$got" != "$expected" ]; then verdict="trace differs from the blessed one"; fi
  if ! cmp -s "$work/$name/linux/trace.bin" "$work/$name/web/trace.bin"; then
    verdict="$verdict; trace differs from Linux's"
  fi
  if ! cmp -s "$work/$name/linux/game/data/Savedata.dat" "$work/$name/web/game/data/Savedata.dat"; then
    verdict="$verdict; save differs from Linux's"
  fi
  [ "$verdict" = ok ] || { verdict=${verdict#ok; }; failed=1; }
  printf '%-18s %5d frames  linux %6.2f s  web %6.2f s  %s\n' "$name" "$frames" \
    "$(awk "BEGIN {print $t1 - $t0}")" "$(awk "BEGIN {print $t2 - $t1}")" "$verdict"
done <"$golden/replays.txt"
exit $failed
