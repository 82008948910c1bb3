#!/usr/bin/env bash
# The Windows build, cross-compiled on Debian with MinGW-w64 (docs/windows.md).
#
#   scripts/build-windows.sh [--no-smoke] [--no-tests]
#
# 1. Installs the build machine's missing packages (MinGW-w64, Wine, meson,
#    ...) and cross-builds the game's libraries from Debian's source packages
#    into a cache folder keyed by their versions and the recipe
#    (scripts/windows/deps.sh); with the cache warm this only checks.
# 2. Smoke-tests the libraries under Wine + Xvfb (scripts/windows/smoke.sh):
#    an OpenGL window, Japanese text, a picture written and checked.
# 3. Cross-builds the game's sources and runs their Windows tests under Wine
#    (scripts/windows/tests.sh).
#
# The game program itself is not cross-built yet: the shell's files still use
# POSIX calls that have no MinGW counterpart (docs/windows.md lists them).
#
# Variables: KOVALMI_DEPS_CACHE (default ~/.cache/kovalmi), KOVALMI_JOBS
# (default 2), KOVALMI_NICE (default 19).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
smoke=1
tests=1
for arg in "$@"; do
  case "$arg" in
    --no-smoke) smoke=0 ;;
    --no-tests) tests=0 ;;
    *) echo "usage: $0 [--no-smoke] [--no-tests]" >&2; exit 2 ;;
  esac
done

started=$SECONDS
# shellcheck source=windows/deps.sh
. "$here/scripts/windows/deps.sh"
windows_deps
echo "windows: libraries in $KOVALMI_WINDOWS_DEPS ($((SECONDS - started)) s)"

if [ $smoke = 1 ]; then
  "$here/scripts/windows/smoke.sh"
fi
if [ $tests = 1 ]; then
  "$here/scripts/windows/tests.sh"
fi
echo "windows: done in $((SECONDS - started)) s"
