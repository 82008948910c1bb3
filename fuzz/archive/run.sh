#!/bin/sh
# Fuzzes archive opening, entry lookup and decompression for a fixed time.
#   fuzz/archive/run.sh SECONDS [BUILD-DIR]
# Configures BUILD-DIR (default build-fuzz) with clang and KOVALMI_FUZZ=ON when
# needed, writes the seed corpus, and runs libFuzzer; exits non-zero on a
# finding (the crashing input is left in BUILD-DIR/fuzz-archive-artifacts).
set -eu
seconds=${1:?usage: run.sh SECONDS [BUILD-DIR]}
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${2:-$root/build-fuzz}
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DKOVALMI_FUZZ=ON -DKOVALMI_BENCH=OFF \
    -DKOVALMI_CONTENT=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target fuzz_archive fuzz_archive_seeds -j2 >/dev/null
corpus=$build/fuzz-archive-corpus
seeds=$build/fuzz-archive-seeds
artifacts=$build/fuzz-archive-artifacts
mkdir -p "$corpus" "$seeds" "$artifacts"
"$build/fuzz/archive/fuzz_archive_seeds" "$seeds"
exec "$build/fuzz/archive/fuzz_archive" "$corpus" "$seeds" -max_total_time="$seconds" \
  -max_len=65536 -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 -artifact_prefix="$artifacts/"
