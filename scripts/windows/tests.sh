#!/usr/bin/env bash
# Cross-builds the game for Windows (build folder build-windows), writes the
# players' zip, and tests them under Wine in a virtual X display, each part
# with a new Wine prefix in a temporary folder (removed after):
#  - the file layer's Windows tests (tests/files/files_windows_test.cpp);
#  - kovalmi-pack.exe packing the game's data folder into Linux's bytes;
#  - the six golden replays, headless, byte for byte against the Linux
#    program's traces and saves (scripts/windows/golden.sh), and the frames
#    per second of both;
#  - the zip unpacked and played in a window (scripts/windows/window.sh).
#
#   scripts/windows/tests.sh LINUX_BUILD
#
# LINUX_BUILD: a build-machine build with kovalmi and the generated content
# (build-test in scripts/test.sh): its game folder and icons go into the zip,
# and its kovalmi plays the replays and draws the picture compared with.
# Needs KOVALMI_WINDOWS_DEPS (the libraries' prefix); without it the libraries
# are built or found first with scripts/windows/deps.sh. The zip is written to
# dist/ (KOVALMI_DIST to write it elsewhere).
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
[ $# -eq 1 ] || { echo "usage: $0 LINUX_BUILD" >&2; exit 2; }
linux_build="$(cd "$1" && pwd)"
if [ -z "${KOVALMI_WINDOWS_DEPS:-}" ]; then
  # shellcheck source=deps.sh
  . "$here/scripts/windows/deps.sh"
  windows_deps
fi
build="$here/build-windows"
nice="nice -n ${KOVALMI_NICE:-19}"
targets=(kovalmi kovalmi-pack kovalmi-mqo files_tests)

started=$SECONDS
mkdir -p "$build"
tmp_log="$build/configure.log"
$nice cmake -S "$here" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchains/mingw-w64-x86_64.cmake" \
  -DKOVALMI_WINDOWS_DEPS="$KOVALMI_WINDOWS_DEPS" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKOVALMI_WERROR=ON -DKOVALMI_CONTENT=OFF -DKOVALMI_BENCH=OFF \
  -DKOVALMI_CONTENT_STAGE="$linux_build/content/stage" >"$tmp_log" 2>&1 || { cat "$tmp_log" >&2; exit 1; }
$nice cmake --build "$build" -j "${KOVALMI_JOBS:-2}" --target "${targets[@]}" >"$build/build.log" 2>&1 ||
  { tail -n 40 "$build/build.log" >&2; exit 1; }
echo "windows tests: built ${targets[*]} in $((SECONDS - started)) s"
zip=$("$here/scripts/windows/package.sh" "$linux_build" "$build" "${KOVALMI_DIST:-$here/dist}")
echo "windows tests: $zip ($(stat -c %s "$zip") bytes)"

tmp="$(mktemp -d)"
cleanup() {
  WINEPREFIX="$tmp/wine" wineserver -k 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
export WINEPREFIX="$tmp/wine"
started=$SECONDS
# A new prefix first (Wine's messages about it go to a file).
WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >"$tmp/wineboot.log" 2>&1 || {
  cat "$tmp/wineboot.log" >&2
  exit 1
}
failed=()
xvfb-run -a -s "-screen 0 1024x768x24" "$here/scripts/windows/wine-run.sh" \
  "$build/tests/files/files_tests.exe" --gtest_brief=1 2>&1 | tr -d '\r' || failed+=("file layer")
echo "windows tests: the file layer's tests under Wine in $((SECONDS - started)) s (with the new prefix)"
# The archive tool packs the game's data folder into the same bytes as on Linux.
"$linux_build/kovalmi-pack" create "$tmp/linux.pack" "$linux_build/content/stage/data" &&
  "$here/scripts/windows/wine-run.sh" "$build/kovalmi-pack.exe" create "$tmp/windows.pack" \
    "$linux_build/content/stage/data" && cmp "$tmp/linux.pack" "$tmp/windows.pack" &&
  echo "windows tests: kovalmi-pack.exe packed the game's data folder into Linux's bytes" ||
  failed+=("kovalmi-pack")
"$here/scripts/windows/golden.sh" "$linux_build" "$build/kovalmi.exe" || failed+=("golden replays")
WINEPREFIX="$tmp/wine" wineserver -k 2>/dev/null || true
"$here/scripts/windows/window.sh" "$zip" "$linux_build" || failed+=("the zip in a window")
if [ ${#failed[@]} -ne 0 ]; then
  echo "windows tests: FAILED: ${failed[*]}" >&2
  exit 1
fi
