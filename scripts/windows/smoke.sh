#!/usr/bin/env bash
# Smoke test of the cross-built Windows libraries: builds tests/windows/smoke.cpp
# with the MinGW toolchain against them and runs it under Wine in a virtual X
# display, with a fresh Wine prefix in a temporary folder (removed after).
# The program opens an OpenGL window, draws a triangle and a line of Japanese
# text (IPA Gothic through SDL2_ttf) and writes the picture as a BMP, which is
# checked here: the text's white pixels and the triangle's colours are there.
#
#   scripts/windows/smoke.sh [OUT.bmp]    (default: build-windows-smoke/smoke.bmp)
#
# Needs KOVALMI_WINDOWS_DEPS (the libraries' prefix); without it the libraries
# are built or found first with scripts/windows/deps.sh.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
if [ -z "${KOVALMI_WINDOWS_DEPS:-}" ]; then
  # shellcheck source=deps.sh
  . "$here/scripts/windows/deps.sh"
  windows_deps
fi
build="$here/build-windows-smoke"
out="$(realpath -m "${1:-$build/smoke.bmp}")"
font=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf

nice -n "${KOVALMI_NICE:-19}" cmake -S "$here/tests/windows" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchains/mingw-w64-x86_64.cmake" \
  -DKOVALMI_WINDOWS_DEPS="$KOVALMI_WINDOWS_DEPS" -DCMAKE_BUILD_TYPE=Release >/dev/null
nice -n "${KOVALMI_NICE:-19}" cmake --build "$build" -j "${KOVALMI_JOBS:-2}" >/dev/null

# Every DLL the program imports is Windows' own or one of the libraries'.
echo "smoke.exe imports: $(x86_64-w64-mingw32-objdump -p "$build/smoke.exe" | awk '/DLL Name/ {printf "%s ", $3}')"

tmp="$(mktemp -d)"
cleanup() {
  WINEPREFIX="$tmp/wine" wineserver -k 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
mkdir -p "$tmp/run"
cp "$build/smoke.exe" "$KOVALMI_WINDOWS_DEPS"/bin/*.dll "$tmp/run/"
rm -f "$out"
mkdir -p "$(dirname "$out")"
# Without Mono and Gecko (mscoree, mshtml) the new prefix starts in seconds.
# Wine's own messages (the new prefix, no sound card) go to a file, shown
# only when the program fails.
started=$SECONDS
if ! (cd "$tmp/run" && WINEPREFIX="$tmp/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
  xvfb-run -a -s "-screen 0 1024x768x24" wine ./smoke.exe "Z:$out" "Z:$font" 2>"$tmp/wine.log" | tr -d '\r'); then
  cat "$tmp/wine.log" >&2
  echo "smoke: failed under Wine" >&2
  exit 1
fi
echo "smoke: ran under Wine in $((SECONDS - started)) s (with the new prefix)"

python3 - "$out" <<'EOF'
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[:2] == b"BM", "not a BMP"
offset, = struct.unpack_from("<I", data, 10)
width, height, _, bpp = struct.unpack_from("<iiHH", data, 18)
assert (width, abs(height), bpp) == (640, 480, 32), (width, height, bpp)
def pixel(x, y):  # (r, g, b), y from the top
    row = y if height < 0 else abs(height) - 1 - y
    b, g, r, _ = data[offset + (row * width + x) * 4: offset + (row * width + x) * 4 + 4]
    return r, g, b
# The text is drawn from (20, 20): white pixels in the band below it.
white = sum(1 for y in range(20, 60) for x in range(20, 620) if min(pixel(x, y)) > 200)
# The triangle's middle mixes its three corner colours; a corner's own colour
# dominates near it.
middle = pixel(320, 300)
left = pixel(150, 420)
print("smoke: %d white text pixels, triangle middle %s, near left corner %s" % (white, middle, left))
assert white > 500, "no text"
assert middle != pixel(5, 470) and min(middle) > 40, "no triangle"
assert left[0] > left[1] and left[0] > left[2], "triangle colours"
EOF
echo "smoke: passed ($out)"
