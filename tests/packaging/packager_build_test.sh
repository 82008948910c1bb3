#!/usr/bin/env bash
# The build a packager makes: -DBUILD_TESTING=OFF on a system without the
# development files of GoogleTest, Google Benchmark and Cairo. Configures a
# build of its own (BUILD_DIR/packager-build), builds everything it makes (the
# game, the tools it installs, the content, the man page), installs it into a
# temporary folder and checks that no test, benchmark or report was built and
# that no GoogleTest, Google Benchmark or Cairo code is linked into the programs.
#
# Where unprivileged mount namespaces are allowed (unshare -rm), those
# libraries' headers, CMake packages, pkg-config files and link libraries are
# hidden behind empty mounts for the run, as on a system without them;
# elsewhere CMake is told not to look for them (CMAKE_DISABLE_FIND_PACKAGE_*)
# and pkg-config is given a module list without Cairo.
#
# Usage: packager_build_test.sh SOURCE_DIR BUILD_DIR [extra cmake arguments...]
set -euo pipefail
source_dir="$1"
build_dir="$2"
shift 2
variant="$build_dir/packager-build"
multiarch="$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)"
libdir="/usr/lib/$multiarch"

if [ -z "${KOVALMI_PACKAGER_INSIDE:-}" ] && command -v unshare >/dev/null && unshare -rm true 2>/dev/null; then
  export KOVALMI_PACKAGER_INSIDE=hidden
  exec unshare -rm "$0" "$source_dir" "$build_dir" "$@"
fi

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# pkg-config's modules without Cairo's.
mkdir "$tmp/pkgconfig"
IFS=: read -r -a pc_dirs <<<"$(pkg-config --variable pc_path pkg-config)"
for dir in "${pc_dirs[@]}"; do
  [ -d "$dir" ] || continue
  for pc in "$dir"/*.pc; do
    [ -e "$pc" ] || continue
    name="$(basename "$pc")"
    case "$name" in cairo*.pc) continue ;; esac
    [ -e "$tmp/pkgconfig/$name" ] || cp "$pc" "$tmp/pkgconfig/$name"
  done
done

hidden_args=()
if [ "${KOVALMI_PACKAGER_INSIDE:-}" = hidden ]; then
  echo "hiding GoogleTest, Google Benchmark and Cairo behind empty mounts"
  mkdir "$tmp/empty"
  for dir in /usr/include/gtest /usr/include/gmock /usr/include/benchmark /usr/include/cairo \
    "$libdir/cmake/GTest" "$libdir/cmake/benchmark"; do
    if [ -d "$dir" ]; then mount --bind "$tmp/empty" "$dir"; fi
  done
  for file in "$libdir"/libgtest* "$libdir"/libgmock* "$libdir"/libbenchmark* "$libdir"/libcairo.so \
    "$libdir"/libcairo*.a; do
    if [ -e "$file" ]; then mount --bind /dev/null "$file"; fi
  done
  for dir in "${pc_dirs[@]}"; do
    if [ -d "$dir" ] && ls "$dir"/cairo*.pc >/dev/null 2>&1; then mount --bind "$tmp/pkgconfig" "$dir"; fi
  done
else
  echo "no mount namespace: CMake is told not to look for GoogleTest and Google Benchmark"
  hidden_args=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
  export PKG_CONFIG_LIBDIR="$tmp/pkgconfig"
  unset PKG_CONFIG_PATH
fi
if pkg-config --exists cairo; then fail "Cairo is still found"; fi

cmake --fresh -S "$source_dir" -B "$variant" -DBUILD_TESTING=OFF "${hidden_args[@]}" "$@" >"$tmp/configure.log" 2>&1 ||
  { cat "$tmp/configure.log"; fail "the configuration failed"; }
grep -q "kovalmi-report is not built" "$tmp/configure.log" || fail "the configuration did not say the report is left out"
cmake --build "$variant" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-2}" >"$tmp/build.log" 2>&1 ||
  { tail -n 40 "$tmp/build.log"; fail "the build failed"; }

# Nothing of the tests, the benchmarks or the report.
cache="$variant/CMakeCache.txt"
grep -q "^KOVALMI_BENCH:BOOL=OFF" "$cache" || fail "benchmarks are on"
grep -q "^KOVALMI_REPORT:BOOL=OFF" "$cache" || fail "the report is on"
[ "$(ctest --test-dir "$variant" -N | grep -c 'Test *#')" = 0 ] || fail "tests were added"
for made in "$variant/tests" "$variant/bench" "$variant/kovalmi-report"; do
  [ ! -e "$made" ] || fail "$made was made"
done

DESTDIR="$tmp/root" cmake --install "$variant" --prefix /usr >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log"; fail "cmake --install failed"; }
[ -s "$tmp/root/usr/share/kovalmi/data/push1/dai.mqo" ] || fail "no game folder installed"
for program in kovalmi kovalmi-pack kovalmi-mqo; do
  binary="$tmp/root/usr/games/$program"  # where a games package keeps its programs
  [ -x "$binary" ] || fail "$program is not installed"
  if readelf -d "$binary" | grep NEEDED | grep -E -i "gtest|gmock|benchmark|cairo"; then
    fail "$program needs one of the libraries a packager lacks"
  fi
  if nm -C "$binary" | grep -E -m 3 " (testing::|benchmark::|cairo_)"; then
    fail "$program has GoogleTest, Google Benchmark or Cairo code in it"
  fi
done
[ ! -e "$tmp/root/usr/games/kovalmi-report" ] && [ ! -e "$tmp/root/usr/bin/kovalmi-report" ] ||
  fail "kovalmi-report is installed"
echo "packager build: the game and its tools without GoogleTest, Google Benchmark and Cairo"
