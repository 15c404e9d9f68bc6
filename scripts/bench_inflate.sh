#!/usr/bin/env bash
# Decoder and CRC-32 benchmark: builds the inflate_bench target (a Release
# build in build-bench/), makes its corpus once (build-bench/corpus.tar: a
# tar of /usr/share/doc, /usr/include and the largest shared library in
# /usr/lib/x86_64-linux-gnu, in name order, over 100 MB; CORPUS=FILE takes
# another file) and prints the throughput of InflateChunk + Crc32Update
# against zlib, libdeflate and ISA-L, and of the CRC-32 alone, as medians of
# ROUNDS interleaved rounds (default 5), then one line of ratios to zlib.
# With REV (any git revision), that revision's codecs run beside the current
# ones in the same rounds ("baseline").
#   scripts/bench_inflate.sh [ROUNDS] [REV]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
rounds=${1:-5}
rev=${2:-}

mkdir -p build-bench
baseline=
if [ -n "$rev" ]; then
  baseline=$(pwd)/build-bench/baseline
  rm -rf "$baseline"
  mkdir -p "$baseline"
  git archive "$rev" codec | tar -x -m -C "$baseline"  # -m: fresh times, so the build sees them
  echo "baseline: codec/ of $(git rev-parse --short "$rev")"
fi
sfx_configure programs build-bench -DSFX_WERROR=ON -DSFX_BENCH_BASELINE="$baseline"
cmake --build build-bench --target inflate_bench -j "$JOBS"

corpus=${CORPUS:-build-bench/corpus.tar}
if [ ! -f "$corpus" ]; then
  lib=$(ls -S /usr/lib/x86_64-linux-gnu/*.so* 2>/dev/null | head -1 || true)
  tar -cf "$corpus.part" --sort=name --ignore-failed-read /usr/share/doc /usr/include ${lib:+"$lib"} \
    2>/dev/null || true
  mv "$corpus.part" "$corpus"
  echo "corpus made: /usr/share/doc, /usr/include${lib:+, $lib}"
fi
size=$(stat -c %s "$corpus")
if [ "$size" -lt 100000000 ]; then
  echo "bench_inflate: corpus $corpus only $size bytes, want at least 100 MB" >&2
  exit 1
fi
./build-bench/codec/inflate_bench "$corpus" "$rounds"
