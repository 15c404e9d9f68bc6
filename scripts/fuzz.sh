#!/usr/bin/env bash
# Builds the decoder's libFuzzer target (CMake target inflate_fuzz: clang,
# ASan and UBSan) in its own build directory and runs it for the given number
# of seconds (default 60). Exits non-zero when the fuzzer finds a crash; the
# input that caused it is left in build-fuzz/artifacts/.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
seconds=${1:-60}
dir=build-fuzz
mkdir -p "$dir/corpus" "$dir/artifacts"

sfx_configure fuzz "$dir"
cmake --build "$dir" --target inflate_fuzz -j "$JOBS"

# Seeds: zlib streams of a few kinds, behind four bytes of cut choices.
if [ -z "$(ls -A "$dir/corpus")" ]; then
  python3 - "$dir/corpus" <<'PY'
import os, random, sys, zlib
out = sys.argv[1]
rng = random.Random(1)
texts = [b"", b"a", b"hello hello hello hello", bytes(range(256)) * 4,
         b"The decoder keeps its whole position in the work area. " * 40,
         bytes(rng.getrandbits(8) for _ in range(3000)), b"\0" * 5000]
n = 0
for t in texts:
    for level in (0, 1, 6, 9):
        for strategy in (zlib.Z_DEFAULT_STRATEGY, zlib.Z_FIXED, zlib.Z_HUFFMAN_ONLY):
            c = zlib.compressobj(level, zlib.DEFLATED, -15, 8, strategy)
            s = c.compress(t) + c.flush()
            head = bytes(rng.getrandbits(8) for _ in range(4))
            with open(os.path.join(out, "seed%03d" % n), "wb") as f:
                f.write(head + s)
            n += 1
PY
fi

"./$dir/codec/inflate_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=20 -rss_limit_mb=2560 \
  -artifact_prefix="$dir/artifacts/" -print_final_stats=1 "$dir/corpus" 2>&1 | tail -n 25
exit "${PIPESTATUS[0]}"
