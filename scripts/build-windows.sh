#!/usr/bin/env bash
# The Windows game, cross-compiled on Debian with MinGW-w64 (docs/windows.md),
# and the players' zip, dist/kovalmi-<version>-windows-x64.zip.
#
#   scripts/build-windows.sh [--no-tests] [--smoke]
#
# 1. Installs the build machine's missing packages (MinGW-w64, Wine, meson,
#    ...) and cross-builds the game's libraries from Debian's source packages
#    into a cache folder keyed by their versions and the recipe
#    (scripts/windows/deps.sh); with the cache warm this only checks.
# 2. The build-machine build whose content generator makes the game folder
#    and the icons: KOVALMI_LINUX_BUILD when set (scripts/test.sh hands over
#    build-test), else build-windows-host, built here (the game, kovalmi-pack, its content
#    and the golden test, which checks the Linux traces against the blessed
#    digests).
# 3. Cross-builds kovalmi.exe and the Windows tests, writes the zip and runs
#    the tests under Wine + Xvfb (scripts/windows/tests.sh); --no-tests
#    writes the zip only.
# --smoke first smoke-tests the libraries alone (scripts/windows/smoke.sh).
#
# Variables: KOVALMI_LINUX_BUILD, KOVALMI_DEPS_CACHE (default ~/.cache/kovalmi),
# KOVALMI_JOBS (default 2), KOVALMI_NICE (default 19), KOVALMI_DIST (default dist/).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
smoke=0
tests=1
for arg in "$@"; do
  case "$arg" in
    --smoke) smoke=1 ;;
    --no-tests) tests=0 ;;
    --no-smoke) ;;  # the default
    *) echo "usage: $0 [--no-tests] [--smoke]" >&2; exit 2 ;;
  esac
done

started=$SECONDS
# shellcheck source=windows/deps.sh
. "$here/scripts/windows/deps.sh"
windows_deps
echo "windows: libraries in $KOVALMI_WINDOWS_DEPS ($((SECONDS - started)) s)"
if [ $smoke = 1 ]; then "$here/scripts/windows/smoke.sh"; fi

linux_build="${KOVALMI_LINUX_BUILD:-}"
if [ -z "$linux_build" ]; then
  step=$SECONDS
  "$here/scripts/setup.sh"
  linux_build="$here/build-windows-host"
  cmake -S "$here" -B "$linux_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVALMI_WERROR=ON \
    -DKOVALMI_BENCH=OFF >/dev/null
  cmake --build "$linux_build" -j "${KOVALMI_JOBS:-2}" --target kovalmi kovalmi-pack content golden_tests >/dev/null
  ctest --test-dir "$linux_build" -R GoldenReplay --output-on-failure --no-tests=error >/dev/null ||
    { echo "windows: the Linux build's golden replays fail" >&2; exit 1; }
  echo "windows: the build-machine build in $linux_build ($((SECONDS - step)) s)"
fi

if [ $tests = 1 ]; then
  "$here/scripts/windows/tests.sh" "$linux_build"
else
  build="$here/build-windows"
  mkdir -p "$build"
  cmake -S "$here" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchains/mingw-w64-x86_64.cmake" \
    -DKOVALMI_WINDOWS_DEPS="$KOVALMI_WINDOWS_DEPS" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKOVALMI_CONTENT=OFF -DKOVALMI_BENCH=OFF -DKOVALMI_CONTENT_STAGE="$linux_build/content/stage" \
    >"$build/configure.log" 2>&1 || { cat "$build/configure.log" >&2; exit 1; }
  cmake --build "$build" -j "${KOVALMI_JOBS:-2}" --target kovalmi >/dev/null
  "$here/scripts/windows/package.sh" "$linux_build" "$build" "${KOVALMI_DIST:-$here/dist}"
fi
echo "windows: done in $((SECONDS - started)) s"
