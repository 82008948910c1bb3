#!/usr/bin/env bash
# Runs a cross-built Windows program under Wine, as the Windows build's ctest
# does (CMAKE_CROSSCOMPILING_EMULATOR): without Wine's own messages, without
# the Mono and Gecko installers, and with the libraries' DLLs on the path.
#
#   scripts/windows/wine-run.sh PROGRAM.exe [ARGS...]
#
# WINEPREFIX: the Wine prefix (default: ~/.cache/kovalmi/wine, made on first
# use). KOVALMI_WINDOWS_DEPS: the libraries' prefix, whose bin/ holds the DLLs.
# A program that opens a window needs a display: run the whole under xvfb-run.
set -euo pipefail
export WINEPREFIX="${WINEPREFIX:-${KOVALMI_DEPS_CACHE:-$HOME/.cache/kovalmi}/wine}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
if [ -n "${KOVALMI_WINDOWS_DEPS:-}" ]; then
  export WINEPATH="$(winepath -w "$KOVALMI_WINDOWS_DEPS/bin" 2>/dev/null)${WINEPATH:+;$WINEPATH}"
fi
exec wine "$@"
