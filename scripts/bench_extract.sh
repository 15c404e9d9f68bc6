#!/usr/bin/env bash
# Extraction benchmark: wall time and peak memory of the sfx stub extracting
# a large archive into an empty directory, side by side in the same run
# with `unzip -qo` and `7z x -y` on the same zip. The archive is
# /usr/share/doc and /usr/include packed with `zip -9` (made once and kept
# in the work directory), extracted with the default options. Prints
# figures and ratios, and checks that the sfx's output equals unzip's; it is
# not a test.
#
# usage: scripts/bench_extract.sh [BUILD_DIR] [WORK_DIR] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$(realpath "${1:-build}")
work=${2:-$(mktemp -d)}
rounds=${3:-3}
mkdir -p "$work"
work=$(realpath "$work")

stub=$build/shell/sfx
resources=$build/tools/sfx_resources
for tool in "$stub" "$resources"; do
  [ -x "$tool" ] || { echo "bench: $tool is missing; build first (cmake --build $build)" >&2; exit 1; }
done

zip=$work/bench.zip
if [ ! -f "$zip" ]; then
  echo "bench: packing /usr/share/doc and /usr/include with zip -9 ..."
  (cd / && zip -q -9 -r "$zip" usr/share/doc usr/include) || [ -f "$zip" ]
fi
program=$work/bench.exe
# The default options: nothing asked, existing files asked about (none
# exist, and the names that differ only in case are different files).
python3 "$root/extract/e2e_make_resource.py" "$zip" "$work/bench.resource" --options 0
"$resources" append "$stub" "$program" ZIPRESOURCE ZIPDATA "$work/bench.resource" >/dev/null
chmod 755 "$program"

read -r entries uncompressed <<<"$(python3 - "$zip" <<'EOF'
import sys, zipfile
infos = zipfile.ZipFile(sys.argv[1]).infolist()
print(len(infos), sum(i.file_size for i in infos))
EOF
)"
printf 'archive: %s entries, %.1f MB compressed, %.1f MB uncompressed\n' "$entries" \
  "$(echo "$(stat -c %s "$zip") / 1048576" | bc -l)" "$(echo "$uncompressed / 1048576" | bc -l)"

# measure NAME COMMAND...: runs it in a fresh empty directory; prints the
# best wall time and the largest peak resident size over the rounds.
declare -A wall memory
measure() {
  local name=$1
  shift
  local best="" peak=0
  for _ in $(seq 1 "$rounds"); do
    rm -rf "$work/out"
    mkdir "$work/out"
    sync
    (cd "$work/out" && /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" </dev/null 2>&1 | cat >/dev/null) ||
      { echo "bench: $name ended with status $?" >&2; exit 1; }
    read -r seconds kib <"$work/time.txt"
    if [ -z "$best" ] || (($(echo "$seconds < $best" | bc -l))); then best=$seconds; fi
    if ((kib > peak)); then peak=$kib; fi
  done
  wall[$name]=$best
  memory[$name]=$peak
  printf '%-8s wall %6.2f s   peak %7.2f MiB (%d KiB)\n' "$name" "$best" "$(echo "$peak / 1024" | bc -l)" "$peak"
}

measure sfx "$program"
measure unzip unzip -qo "$zip"
measure 7z 7z x -y -bd -bso0 "$zip"
rm -rf "$work/out"

# What the sfx wrote through a pipe, with standard input at its end, against
# what unzip -qo writes from the same zip.
rm -rf "$work/out-sfx" "$work/out-unzip"
mkdir "$work/out-sfx" "$work/out-unzip"
(cd "$work/out-sfx" && "$program" </dev/null | cat >/dev/null)
(cd "$work/out-unzip" && unzip -qo "$zip")
if diff -r "$work/out-sfx" "$work/out-unzip" >"$work/diff.txt"; then
  echo "diff -r against unzip -qo: no difference"
else
  echo "diff -r against unzip -qo: $(wc -l <"$work/diff.txt") lines differ" >&2
  head -20 "$work/diff.txt" >&2
  exit 1
fi
rm -rf "$work/out-sfx" "$work/out-unzip"

printf 'sfx / unzip: wall %.2f (goal <= 0.80), peak memory %.2f (goal <= 1.00)\n' \
  "$(echo "${wall[sfx]} / ${wall[unzip]}" | bc -l)" "$(echo "${memory[sfx]} / ${memory[unzip]}" | bc -l)"
printf 'sfx / 7z:    wall %.2f, peak memory %.2f\n' \
  "$(echo "${wall[sfx]} / ${wall[7z]}" | bc -l)" "$(echo "${memory[sfx]} / ${memory[7z]}" | bc -l)"
