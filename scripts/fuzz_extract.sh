#!/usr/bin/env bash
# Builds the whole-extractor libFuzzer target (CMake target extract_fuzz:
# clang, every library instrumented for coverage, ASan and UBSan) in its own
# build directory and runs it for the given number of seconds (default 60).
# The seeds are the test builder's sound and hostile archives and small ZIPs
# of zip, 7z (also its AES-256 and AES-128 entries), bsdtar and Python,
# wrapped as archive resources. Exits
# non-zero when the fuzzer finds a fault; the input is left in
# build-fuzz-extract/artifacts/.
#   scripts/fuzz_extract.sh [SECONDS] [extra libFuzzer options...]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
seconds=${1:-60}
shift || true
dir=$PWD/build-fuzz-extract  # absolute: the target changes its working directory
mkdir -p "$dir/corpus" "$dir/seeds" "$dir/artifacts"

sfx_configure fuzz "$dir" -DSFX_SANITIZE=ON -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link
cmake --build "$dir" --target extract_fuzz extract_fuzz_seeds -j "$JOBS"

if [ -z "$(ls -A "$dir/seeds")" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/src/sub"
  printf 'Read me first.\r\n' >"$work/src/README.TXT"
  for i in 1 2 3 4 5 6 7 8; do echo "line $i of a text that repeats"; done >"$work/src/sub/notes.txt"
  : >"$work/src/empty.txt"
  ln -s notes.txt "$work/src/sub/link"
  (cd "$work/src" && zip -q -r -y ../zip.zip . && zip -q -r -e -P 'open sesame' ../zip-e.zip . &&
    7z a -tzip -bd -bso0 ../7z.zip . >/dev/null &&
    7z a -tzip -mem=AES256 -p'open sesame' -bd -bso0 ../7z-aes256.zip . >/dev/null &&
    7z a -tzip -mem=AES128 -mx=0 -p'open sesame' -bd -bso0 ../7z-aes128.zip . >/dev/null &&
    bsdtar --format zip -cf ../bsdtar.zip . &&
    python3 -c "import zipfile; z = zipfile.ZipFile('../python.zip', 'w', zipfile.ZIP_DEFLATED); z.write('README.TXT'); z.write('sub/notes.txt'); z.close()")
  "$dir/extract/extract_fuzz_seeds" "$dir/seeds" "$work"/*.zip
fi

"$dir/extract/extract_fuzz" -max_total_time="$seconds" -max_len=65536 -timeout=20 -rss_limit_mb=2560 \
  -artifact_prefix="$dir/artifacts/" -print_final_stats=1 "$@" "$dir/corpus" "$dir/seeds" 2>&1 | tail -n 25
exit "${PIPESTATUS[0]}"
