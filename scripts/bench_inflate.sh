#!/usr/bin/env bash
# Builds the decoder benchmark (optimised, in its own build directory; the
# codecs need nothing but the standard library, zlib is the yardstick), makes
# a corpus of over 100 MB from documentation, headers and a large shared
# library, and prints InflateChunk's throughput against zlib's.
#   scripts/bench_inflate.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}

mkdir -p build-bench
${CXX:-c++} -std=c++20 -O2 -DNDEBUG -Wall -Wextra -Werror -I. -o build-bench/inflate_bench \
  codec/bench/inflate_bench.cpp codec/crc32.cpp codec/inflate.cpp -lz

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
./build-bench/inflate_bench "$tmp/corpus.tar" "$rounds"
