#!/usr/bin/env bash
# Builds the decoder benchmark (CMake target inflate_bench, a Release build in
# its own directory; zlib is the yardstick), makes a corpus of over 100 MB
# from documentation, headers and a large shared library, and prints
# InflateChunk's throughput against zlib's.
#   scripts/bench_inflate.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSFX_WERROR=ON >/dev/null
cmake --build build-bench --target inflate_bench

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
lib=$(ls -S /usr/lib/x86_64-linux-gnu/*.so* 2>/dev/null | head -1 || true)
tar -cf "$tmp/corpus.tar" --ignore-failed-read /usr/share/doc /usr/include ${lib:+"$lib"} 2>/dev/null || true
size=$(stat -c %s "$tmp/corpus.tar")
if [ "$size" -lt 100000000 ]; then
  echo "bench_inflate: corpus only $size bytes, want at least 100 MB" >&2
  exit 1
fi
echo "corpus: /usr/share/doc, /usr/include${lib:+, $lib}"
./build-bench/codec/inflate_bench "$tmp/corpus.tar" "$rounds"
