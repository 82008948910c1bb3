#!/usr/bin/env bash
# Installs what is missing, builds everything from scratch and runs every test:
# the regular build, then the test suite again under ASan + UBSan.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
jobs="$(nproc)"
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"

rm -rf "$here/build-test" "$here/build-asan"

echo "== build"
cmake -S "$here" -B "$here/build-test" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$here/build-test" -j"$jobs"
echo "== tests"
ctest --test-dir "$here/build-test" --output-on-failure -j"$jobs"

echo "== tests under ASan + UBSan"
cmake -S "$here" -B "$here/build-asan" -DCMAKE_BUILD_TYPE=Debug -DKOVALMI_SANITIZE=ON \
  -DKOVALMI_BENCH=OFF
cmake --build "$here/build-asan" -j"$jobs"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$here/build-asan" --output-on-failure -j"$jobs" -LE no_asan
