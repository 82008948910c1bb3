#!/bin/sh
# Runs the model fuzzer (and the image fuzzer) for SECONDS each, starting from
# the text corpus kept here. Usage: fuzz/model/run.sh SECONDS [BUILD_DIR]
# BUILD_DIR must be configured with CC=clang CXX=clang++ -DKOVALMI_FUZZ=ON;
# the default is build-fuzz below the repository root.
set -eu
seconds=${1:-60}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${2:-$root/build-fuzz}
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DKOVALMI_FUZZ=ON -DKOVALMI_BENCH=OFF -DKOVALMI_CONTENT=OFF >/dev/null
fi
cmake --build "$build" --target model_fuzz image_fuzz -j2 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/model" "$work/image"
cp "$here"/corpus/*.mqo "$work/model/"
cp "$here"/image-corpus/*.png "$here"/image-corpus/*.bmp "$work/image/"
fuzzer=$(find "$build" -name model_fuzz -type f -perm -u+x | head -n 1)
image_fuzzer=$(find "$build" -name image_fuzz -type f -perm -u+x | head -n 1)
cd "$work"
"$fuzzer" -max_total_time="$seconds" -max_len=8192 -rss_limit_mb=2048 -timeout=10 \
  -dict="$here/mqo.dict" "$work/model"
"$image_fuzzer" -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=2048 -timeout=10 "$work/image"
