#!/usr/bin/env bash
# The browser game's tests (docs/web.md), after scripts/build-web.sh:
# 0. the field's unit tests built as WebAssembly, under node (the coin grid's
#    128-bit SIMD form is the web build's own);
# 1. the six golden replays through the WebAssembly program under node, byte
#    for byte against the blessed traces and the Linux program's traces and
#    saves (scripts/web/golden.sh);
# 2. the page in headless chromium through puppeteer-core (tests/web, its
#    version pinned by package-lock.json, installed there by npm ci): the
#    machine drawn as the Linux program draws it, X, Z, P, ESC's save and the
#    reload that resumes it.
#
#   scripts/web/tests.sh LINUX_BUILD
#
# LINUX_BUILD is the Linux build whose content dist/web holds. The page's
# screenshots are left in build-web/page-shots.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
linux=$(cd "$1" && pwd)
started=$SECONDS
failed=0

echo "web: the field's unit tests under node"
node --no-experimental-fetch "$here/build-web/field-tests-node.js" --gtest_brief=1 || failed=1

echo "web: golden replays under node"
"$here/scripts/web/golden.sh" "$here/build-web" "$linux" || failed=1

# puppeteer-core as pinned; never a browser download (puppeteer-core has none).
if ! cmp -s "$here/tests/web/package-lock.json" "$here/tests/web/node_modules/.package-lock.json" 2>/dev/null; then
  (cd "$here/tests/web" && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error >/dev/null)
fi

# The Linux headless picture of frame 60 from the factory machine, seed 1:
# what the page must show at its frame 60.
ref="$here/build-web/page-reference"
rm -rf "$ref" "$here/build-web/page-shots"
mkdir -p "$ref"
cp -r "$linux/content/stage" "$ref/game"
rm -f "$ref/game/data/Savedata.dat"
(cd "$ref" && SDL_AUDIODRIVER=dummy "$linux/kovalmi" --headless -C game --seed 1 --frames 61 \
  --screenshot 60:frame60.png)

echo "web: the page in headless chromium"
(cd "$here/tests/web" && node page_test.mjs "$here/dist/web" "$ref/frame60.png" "$here/build-web/page-shots") \
  || failed=1
echo "web: tests done in $((SECONDS - started)) s"
exit $failed
