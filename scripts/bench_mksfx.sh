#!/usr/bin/env bash
# Builder benchmark: `mksfx -9` beside `zip -r -9 -q` on the same folders,
# taking turns in every round:
#   many   a copy of /usr/share/doc and /usr/include (links followed)
#   large  ten files of 32 MiB cut from a tar of those folders and the
#          shared libraries
# (both made once and kept in WORK_DIR). Medians of ROUNDS rounds (default
# 5) of wall time and CPU time (user + system), the largest peak resident
# size, and the output sizes: mksfx's whole program file and the ZIP in it.
# The last line holds the ratios (for CPU time also the median of each
# round's own ratio, which the machine's load moves less). With REV (any
# git revision), that revision's mksfx runs beside in the same rounds
# ("baseline"). Not a test.
#
# usage: scripts/bench_mksfx.sh [BUILD_DIR] [WORK_DIR] [ROUNDS] [REV]
#   BUILD_DIR defaults to build-bench (a Release build made here)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
bench_start mksfx "mksfx sfx" "$@"
for tool in "$build/tools/mksfx" "$build/shell/sfx"; do
  [ -x "$tool" ] || { echo "bench: $tool is missing; build first (cmake --build $build)" >&2; exit 1; }
done
bench_baseline "mksfx sfx" tools/mksfx
baseline=$baseline_build
[ -z "$baseline" ] || echo "baseline: mksfx of $short"

# The two folders.
if [ ! -d "$work/many" ]; then
  echo "bench: copying /usr/share/doc and /usr/include ..."
  mkdir -p "$work/many.part"
  cp -rL /usr/share/doc "$work/many.part/doc" 2>/dev/null || true
  cp -rL /usr/include "$work/many.part/include" 2>/dev/null || true
  mv "$work/many.part" "$work/many"
fi
if [ ! -d "$work/large" ]; then
  echo "bench: cutting ten files of 32 MiB ..."
  mkdir -p "$work/large.part"
  libs=$(ls /usr/lib/x86_64-linux-gnu/lib*.so.* 2>/dev/null | sort || true)
  # shellcheck disable=SC2086
  tar -c --sort=name --ignore-failed-read /usr/share/doc /usr/include $libs 2>/dev/null |
    head -c $((320 << 20)) | (cd "$work/large.part" && split -b 32M -d -a 2 - part) || true  # tar ends on a closed pipe
  mv "$work/large.part" "$work/large"
fi

tools=(zip mksfx)
[ -n "$baseline" ] && tools=(zip mksfx baseline)
run_tool() {  # run_tool TOOL SHAPE: makes $work/out.TOOL from the folder
  local folder=$work/$2 out=$work/out.$1
  rm -f "$out"
  case $1 in
    zip) (cd "$folder" && /usr/bin/time -f '%e %U %S %M' -o "$work/time.txt" zip -r -9 -q "$out" .) ;;
    mksfx) /usr/bin/time -f '%e %U %S %M' -o "$work/time.txt" "$build/tools/mksfx" -9 -q -o "$out" "$folder" ;;
    baseline)
      /usr/bin/time -f '%e %U %S %M' -o "$work/time.txt" "$baseline/tools/mksfx" -9 -q -o "$out" "$folder" ;;
  esac
}
median() { sort -g | awk '{v[NR]=$1} END{if(NR%2)print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{if(b>0)printf "%.3f", a/b; else printf "-"}'; }
# The ZIP inside a built file: zipDataLength of the header at the start of
# the resource, which begins right after the stub.
zip_part() {
  local stubsize
  stubsize=$("$build/tools/mksfx" --list "$1" | sed -n 's/.*stub of \([0-9]*\) bytes.*/\1/p')
  od -An -t u4 -j $((stubsize + 8)) -N 4 "$1" | tr -d ' '
}

declare -A wall cpu peak size
line="ratios:"
for shape in many large; do
  echo
  printf '%s: %s MB in %s files\n' "$shape" "$(du -sm "$work/$shape" | cut -f1)" \
    "$(find "$work/$shape" -type f | wc -l)"
  tar -cf - -C "$work/$shape" . >/dev/null  # both read from the page cache
  for tool in "${tools[@]}"; do : >"$work/$shape-$tool.times"; done
  for _ in $(seq 1 "$rounds"); do
    for tool in "${tools[@]}"; do
      run_tool "$tool" "$shape"
      cat "$work/time.txt" >>"$work/$shape-$tool.times"
    done
  done
  for tool in "${tools[@]}"; do
    k=$shape-$tool
    wall[$k]=$(awk '{print $1}' "$work/$k.times" | median)
    cpu[$k]=$(awk '{print $2 + $3}' "$work/$k.times" | median)
    peak[$k]=$(awk 'BEGIN{m=0} {if($4>m)m=$4} END{print m}' "$work/$k.times")
    size[$k]=$(stat -c %s "$work/out.$tool")
    zipbytes=${size[$k]}
    [ "$tool" != zip ] && zipbytes=$(zip_part "$work/out.$tool")
    printf '%-8s wall %7.2f s   cpu %7.2f s (%s)   peak %7.1f MiB   file %s bytes, ZIP %s bytes\n' "$tool" \
      "${wall[$k]}" "${cpu[$k]}" "$(awk '{printf "%s ", $2 + $3}' "$work/$k.times" | sed 's/ $//')" \
      "$(awk -v k="${peak[$k]}" 'BEGIN{print k/1024}')" "${size[$k]}" "$zipbytes"
  done
  # CPU time of many threads swings with the machine's load more than one
  # thread's: the median of each round's own ratio as well.
  perround=$(paste "$work/$shape-mksfx.times" "$work/$shape-zip.times" |
    awk '{print ($2 + $3) / ($6 + $7)}' | median)
  line+=" $shape mksfx/zip cpu $(ratio "${cpu[$shape-mksfx]}" "${cpu[$shape-zip]}")"
  line+=" (per round $(awk -v r="$perround" 'BEGIN{printf "%.3f", r}'))"
  line+=" wall $(ratio "${wall[$shape-mksfx]}" "${wall[$shape-zip]}")"
  line+=" size $(ratio "${size[$shape-mksfx]}" "${size[$shape-zip]}")"
  line+=" peak $(awk -v k="${peak[$shape-mksfx]}" 'BEGIN{printf "%.1f", k/1024}') MiB"
  [ -n "$baseline" ] && line+=" (baseline cpu $(ratio "${cpu[$shape-baseline]}" "${cpu[$shape-zip]}") size $(ratio \
    "${size[$shape-baseline]}" "${size[$shape-zip]}") peak $(awk -v k="${peak[$shape-baseline]}" \
    'BEGIN{printf "%.1f", k/1024}') MiB)"
  line+=";"
  rm -f "$work"/out.*
done
line+=" [goals: cpu <= 0.5 at size <= 1.0, peak <= 64 MiB]"
echo
echo "$line"
