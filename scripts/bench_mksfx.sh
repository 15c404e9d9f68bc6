#!/usr/bin/env bash
# Build speed of mksfx beside Info-ZIP zip at the same level (-9), on the
# same ~150 MB folder in the same run. Prints the times and their ratio
# (goal: mksfx at most 1.0 times zip's time). A benchmark, not a test.
#
#   scripts/bench_mksfx.sh [BUILD_DIR] [FOLDER]
#
# Without FOLDER a copy of /usr/include plus part of /usr/share/doc is used.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
folder=${2:-}

if [ ! -x "$build/tools/mksfx" ] || [ ! -x "$build/shell/sfx" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target mksfx sfx -j "$(nproc)"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-mksfx-XXXXXX")
trap 'rm -rf "$work"' EXIT

if [ -z "$folder" ]; then
  folder="$work/data"
  mkdir -p "$folder/doc"
  cp -rL /usr/include "$folder/include" 2>/dev/null || true
  for d in /usr/share/doc/*; do
    [ "$(du -sm "$folder" | cut -f1)" -ge 150 ] && break
    cp -rL "$d" "$folder/doc/" 2>/dev/null || true
  done
fi
mb=$(du -sm "$folder" | cut -f1)
files=$(find "$folder" -type f | wc -l)
echo "folder: $mb MB in $files files"

# Warm the page cache so that both read the same way.
tar -cf - -C "$folder" . >/dev/null

now() { date +%s.%N; }
best() {  # best of three wall times of "$@"
  local b=""
  for _ in 1 2 3; do
    local s e
    s=$(now)
    "$@" >/dev/null
    e=$(now)
    b=$(awk -v b="$b" -v t="$(awk -v s="$s" -v e="$e" 'BEGIN{print e-s}')" 'BEGIN{if(b==""||t<b)print t; else print b}')
  done
  echo "$b"
}

zip_run() { rm -f "$work/out.zip"; (cd "$folder" && zip -r -9 -q "$work/out.zip" .); }
mksfx_run() { rm -f "$work/out.sfx"; "$build/tools/mksfx" -9 -q -o "$work/out.sfx" "$folder"; }

tz=$(best zip_run)
tm=$(best mksfx_run)
zs=$(stat -c %s "$work/out.zip")
ms=$(stat -c %s "$work/out.sfx")
ss=$(stat -c %s "$build/shell/sfx")
echo "zip -r -9 -q : ${tz} s, $zs bytes"
echo "mksfx -9     : ${tm} s, $ms bytes (stub $ss bytes, ZIP $((ms - ss)) bytes)"
awk -v m="$tm" -v z="$tz" 'BEGIN{printf "ratio mksfx/zip: %.3f (goal: at most 1.0)\n", m/z}'
