#!/usr/bin/env bash
# Installs what is missing, builds everything from scratch and runs every test:
# the regular build (with benchmarks), then the test suite again under
# AddressSanitizer + UndefinedBehaviorSanitizer (without benchmarks), the
# fuzzers for a short while, the Windows build's tests under Wine
# (KOVALMI_SKIP_WINDOWS=1 skips that stage) and the web build's under node and
# in headless chromium (KOVALMI_SKIP_WEB=1 skips that one).
# Build folders: build-test and build-asan beside this repository's sources.
# Both phases always run; the script fails at the end if either had failures.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
jobs="${KOVALMI_JOBS:-$(nproc)}"  # parallel build and test jobs
# Tests never need a sound card or a display: SDL's dummy audio and offscreen
# video (unless a display is there, for example under xvfb-run).
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
if [ -z "${DISPLAY:-}" ]; then export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}"; fi

started=$SECONDS
failed=()

echo "== formatting (clang-format, .clang-format)"
# Every tracked C++ file as clang-format writes it; `clang-format -i FILE` mends one.
if ! (cd "$here" && git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror); then
  failed+=(formatting)
fi
rm -rf "$here/build-test" "$here/build-asan" "$here/build-fuzz" "$here/build-windows"

echo "== build"
cmake -S "$here" -B "$here/build-test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVALMI_WERROR=ON >/dev/null
cmake --build "$here/build-test" -j"$jobs"
echo "== tests"
ctest --test-dir "$here/build-test" --output-on-failure --no-tests=error -j"$jobs" || failed+=(tests)

echo "== tests under ASan + UBSan"
cmake -S "$here" -B "$here/build-asan" -DCMAKE_BUILD_TYPE=Debug -DKOVALMI_SANITIZE=ON -DKOVALMI_WERROR=ON \
  -DKOVALMI_BENCH=OFF >/dev/null
cmake --build "$here/build-asan" -j"$jobs"
# Leak checking is off: Mesa's software renderer leaks a little on unload.
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$here/build-asan" --output-on-failure --no-tests=error -j"$jobs" -LE no_asan \
  || failed+=("tests under ASan + UBSan")

echo "== fuzzing (archives, models, images; a short fixed time each)"
fuzz_seconds="${KOVALMI_FUZZ_SECONDS:-30}"
rm -rf "$here/build-fuzz"
if command -v clang++ >/dev/null; then
  CC=clang CXX=clang++ cmake -S "$here" -B "$here/build-fuzz" -DKOVALMI_FUZZ=ON -DKOVALMI_BENCH=OFF \
    -DKOVALMI_CONTENT=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  "$here/fuzz/archive/run.sh" "$fuzz_seconds" "$here/build-fuzz" >"$here/build-fuzz/archive.log" 2>&1 \
    || { tail -n 30 "$here/build-fuzz/archive.log"; failed+=("archive fuzzing"); }
  "$here/fuzz/model/run.sh" "$fuzz_seconds" "$here/build-fuzz" >"$here/build-fuzz/model.log" 2>&1 \
    || { tail -n 30 "$here/build-fuzz/model.log"; failed+=("model fuzzing"); }
  grep -h -E "^(Done|#[0-9]+ +DONE)" "$here/build-fuzz/archive.log" "$here/build-fuzz/model.log" || true
else
  failed+=("fuzzing (no clang++)")
fi

echo "== Windows (cross-built with MinGW-w64, run under Wine + Xvfb; docs/windows.md)"
# The libraries are built once into the versioned cache (about ten minutes of
# CPU when cold); then kovalmi.exe, the players' zip (dist/) and their tests
# under Wine. KOVALMI_SKIP_WINDOWS=1 leaves the stage out of a quick run.
if [ "${KOVALMI_SKIP_WINDOWS:-0}" = 1 ]; then
  echo "skipped (KOVALMI_SKIP_WINDOWS=1)"
else
  windows_started=$SECONDS
  # The Windows programs draw through Wine's own video driver in a virtual
  # display: the offscreen driver chosen above for the Linux tests is Linux SDL's.
  # The build-test build's content is the zip's game folder, its kovalmi the
  # program the Windows one is compared with.
  env -u SDL_VIDEODRIVER KOVALMI_JOBS="$jobs" KOVALMI_LINUX_BUILD="$here/build-test" \
    "$here/scripts/build-windows.sh" || failed+=(Windows)
  echo "Windows stage: $((SECONDS - windows_started)) s"
fi

echo "== Web (WebAssembly with Emscripten, under node and in headless chromium; docs/web.md)"
# The libraries are built once into the versioned cache; the game's content is
# the build-test folder's. KOVALMI_SKIP_WEB=1 leaves the stage out of a quick run.
if [ "${KOVALMI_SKIP_WEB:-0}" = 1 ]; then
  echo "skipped (KOVALMI_SKIP_WEB=1)"
else
  web_started=$SECONDS
  rm -rf "$here/build-web" "$here/dist/web"
  if KOVALMI_JOBS="$jobs" "$here/scripts/build-web.sh" "$here/build-test"; then
    "$here/scripts/web/tests.sh" "$here/build-test" || failed+=(Web)
  else
    failed+=("Web build")
  fi
  echo "Web stage: $((SECONDS - web_started)) s"
fi

if [ ${#failed[@]} -ne 0 ]; then
  echo "== FAILED: ${failed[*]} ($((SECONDS - started)) s)"
  exit 1
fi
echo "== all tests passed in $((SECONDS - started)) s"
