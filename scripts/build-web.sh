#!/usr/bin/env bash
# The game for the browser (WebAssembly with Debian's Emscripten; docs/web.md).
#
#   scripts/build-web.sh [LINUX_BUILD]
#
# 1. Installs what is missing and builds the libraries from Debian's source
#    packages into the versioned cache (scripts/web/deps.sh).
# 2. The game's content comes from the Linux build's generator: LINUX_BUILD
#    (a configured Linux build folder; default build-web-host, configured and
#    built here with the content only).
# 3. Builds the game with emcmake into build-web: kovalmi.js/.wasm for the
#    page, kovalmi-node.js/.wasm for the tests under node, and
#    field-tests-node.js/.wasm, the field's unit tests under node.
# 4. Writes dist/web/: the page (src/platform/web), the program, and its data
#    (kovalmi.data with kovalmi-data.js: the game folder and IPA Gothic cut to
#    the glyphs the game draws), and prints the sizes, compressed as a web
#    server sends them. Fails when the compressed page passes 5 MB.
#
# Variables: KOVALMI_DEPS_CACHE, KOVALMI_JOBS (default 2), KOVALMI_NICE.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${KOVALMI_JOBS:-2}"
started=$SECONDS

# shellcheck source=web/deps.sh
. "$here/scripts/web/deps.sh"
web_deps
echo "web: libraries in $KOVALMI_WEB_DEPS ($((SECONDS - started)) s)"

linux="${1:-$here/build-web-host}"
if [ $# -eq 0 ]; then
  cmake -S "$here" -B "$linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DKOVALMI_BENCH=OFF \
    >/dev/null
  cmake --build "$linux" -j"$jobs" --target content >/dev/null
fi
stage="$linux/content/stage"
[ -f "$stage/data/push1/Savedata2.dat" ] || { echo "web: no game content in $stage" >&2; exit 1; }

build="$here/build-web"
# A build folder configured against other libraries starts again (CMake keeps
# the libraries' paths).
if [ "$(cat "$build/.web-deps" 2>/dev/null)" != "$KOVALMI_WEB_DEPS" ]; then
  rm -rf "$build"
  mkdir -p "$build"
  echo "$KOVALMI_WEB_DEPS" >"$build/.web-deps"
fi
emcmake cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOVALMI_WERROR=ON \
  -DKOVALMI_WEB_DEPS="$KOVALMI_WEB_DEPS" >"$build.configure.log" 2>&1 \
  || { tail -n 30 "$build.configure.log"; exit 1; }
nice -n "${KOVALMI_NICE:-19}" cmake --build "$build" -j"$jobs" --target kovalmi kovalmi-node field-tests-node
echo "web: game built ($((SECONDS - started)) s)"

# The page's file system: the installed game folder and the font.
files="$build/page-files"
rm -rf "$files"
mkdir -p "$files/share/kovalmi" "$files/fonts"
cp -r "$stage/data" "$stage/image" "$files/share/kovalmi/"
rm -f "$files/share/kovalmi/data/Savedata.dat"
cp "$here/packaging/installed.txt" "$files/share/kovalmi/"
# The glyphs: every character of the game's own texts (the sources'), the
# printable ASCII and full-width forms, the kana.
python3 - "$here" "$build/glyphs.txt" <<'EOF'
import pathlib, sys
root, out = pathlib.Path(sys.argv[1]), sys.argv[2]
chars = {chr(c) for c in range(0x20, 0x7F)}
chars |= {chr(c) for c in range(0x3000, 0x3100)} | {chr(c) for c in range(0xFF01, 0xFF5F)}
for path in list(root.glob('src/**/*.cpp')) + list(root.glob('src/**/*.h')):
    if path.name == 'sjis_table.inc':
        continue
    chars |= {c for c in path.read_text(encoding='utf-8') if ord(c) > 0x7F and c.isprintable()}
pathlib.Path(out).write_text(''.join(sorted(chars)), encoding='utf-8')
EOF
# Debian's fontTools (python3-fonttools), through Debian's python.
/usr/bin/python3 -m fontTools.subset /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf --text-file="$build/glyphs.txt" \
  --output-file="$files/fonts/ipag.ttf" --no-hinting --layout-features=''

dist="$here/dist/web"
rm -rf "$dist"
mkdir -p "$dist"
(cd "$build" && python3 /usr/share/emscripten/tools/file_packager.py kovalmi.data --preload "page-files@/kovalmi" \
  --js-output=kovalmi-data.js >/dev/null 2>&1)
cp "$build/kovalmi.data" "$build/kovalmi-data.js" "$build/kovalmi.js" "$build/kovalmi.wasm" "$dist/"
cp "$here/src/platform/web/index.html" "$here/src/platform/web/page.js" "$dist/"

total=0
zipped=0
printf '%-16s %10s %10s\n' file bytes gzip
for f in index.html page.js kovalmi.js kovalmi.wasm kovalmi-data.js kovalmi.data; do
  size=$(stat -c %s "$dist/$f")
  gz=$(gzip -9c "$dist/$f" | wc -c)
  total=$((total + size))
  zipped=$((zipped + gz))
  printf '%-16s %10d %10d\n' "$f" "$size" "$gz"
done
printf '%-16s %10d %10d   (the font: %d bytes)\n' total "$total" "$zipped" "$(stat -c %s "$files/fonts/ipag.ttf")"
echo "web: dist/web written ($((SECONDS - started)) s)"
if [ "$zipped" -gt $((5 * 1024 * 1024)) ]; then
  echo "web: the page is more than 5 MB compressed" >&2
  exit 1
fi
