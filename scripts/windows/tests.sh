#!/usr/bin/env bash
# Cross-builds the game's sources for Windows (build folder build-windows)
# and runs their Windows tests under Wine in a virtual X display, with a
# fresh Wine prefix in a temporary folder (removed after).
#
#   scripts/windows/tests.sh
#
# Today: the file layer's tests (tests/files/files_windows_test.cpp). Needs
# KOVALMI_WINDOWS_DEPS (the libraries' prefix); without it the libraries are
# built or found first with scripts/windows/deps.sh.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
if [ -z "${KOVALMI_WINDOWS_DEPS:-}" ]; then
  # shellcheck source=deps.sh
  . "$here/scripts/windows/deps.sh"
  windows_deps
fi
build="$here/build-windows"
nice="nice -n ${KOVALMI_NICE:-19}"
targets=(files_tests)

started=$SECONDS
$nice cmake -S "$here" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchains/mingw-w64-x86_64.cmake" \
  -DKOVALMI_WINDOWS_DEPS="$KOVALMI_WINDOWS_DEPS" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKOVALMI_WERROR=ON -DKOVALMI_CONTENT=OFF -DKOVALMI_BENCH=OFF >/dev/null
$nice cmake --build "$build" -j "${KOVALMI_JOBS:-2}" --target "${targets[@]}" >/dev/null
echo "windows tests: built ${targets[*]} in $((SECONDS - started)) s"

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
status=0
xvfb-run -a -s "-screen 0 1024x768x24" "$here/scripts/windows/wine-run.sh" \
  "$build/tests/files/files_tests.exe" --gtest_brief=1 2>&1 | tr -d '\r' || status=$?
echo "windows tests: ran under Wine in $((SECONDS - started)) s (with the new prefix)"
exit $status
