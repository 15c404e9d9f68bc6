#!/usr/bin/env bash
# Extraction benchmark: the sfx stub beside unzip, 7z, bsdtar and Python's
# zipfile, each extracting the same zip into an empty directory, on two
# archive shapes:
#   many   /usr/share/doc and /usr/include packed with `zip -r -9`
#   large  ten files of 32 MiB cut from a tar of those folders and the
#          shared libraries, packed with `zip -9`
# (both made once and kept in WORK_DIR); the stub with the default options.
# Then "aes": 1,000 small files built by mksfx with a password, as AES-256
# entries (one key derivation, 1,000 PBKDF2 iterations, per entry) and with
# --zipcrypto, each extracted by the stub (--yes --password-file) and by
# `7z x -p`: median wall time and the time per entry.
# The tools take turns in every round; medians of ROUNDS rounds (default 5)
# of wall time, the largest peak resident size, and, when strace is there,
# the system calls per entry of one more run under `strace -c -f`. The
# stub's output must equal unzip's. Before them, the start-up of
# `--version` (mean of 200 runs, peak resident size, the stub's size and
# whether it is static). The last line holds the ratios.
# With REV (any git revision), that revision's stub runs beside the current
# one in the same rounds ("baseline"). Not a test.
#
# usage: scripts/bench_extract.sh [BUILD_DIR] [WORK_DIR] [ROUNDS] [REV]
#   BUILD_DIR defaults to build-bench (a Release build made here)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
bench_start extract "sfx sfx_resources mksfx" "$@"
stub=$build/shell/sfx
resources=$build/tools/sfx_resources
mksfx=$build/tools/mksfx
for tool in "$stub" "$resources" "$mksfx"; do
  [ -x "$tool" ] || { echo "bench: $tool is missing; build first (cmake --build $build)" >&2; exit 1; }
done
baseStub=
bench_baseline "sfx sfx_resources" shell/sfx
if [ -n "$baseline_build" ]; then
  baseStub=$baseline_build/shell/sfx
  echo "baseline: the stub of $short"
fi

# Start-up: the mean wall time of one `--version` (of 200 in a row), its
# peak resident size, and the stub's size; the baseline's beside it.
startup() {  # startup NAME STUB
  local n=200 start end
  start=$(date +%s%N)
  for _ in $(seq "$n"); do "$2" --version >/dev/null; done
  end=$(date +%s%N)
  /usr/bin/time -f '%M' -o "$work/time.txt" "$2" --version >/dev/null
  startup_ms[$1]=$(awk -v a="$start" -v b="$end" -v n="$n" 'BEGIN{printf "%.3f", (b-a)/n/1e6}')
  printf '%-8s --version %s ms   peak %s KiB   stub %s bytes (%s)\n' "$1" "${startup_ms[$1]}" "$(cat "$work/time.txt")" \
    "$(stat -c %s "$2")" "$(readelf -d "$2" 2>/dev/null | grep -q NEEDED && echo dynamic || echo static)"
}
declare -A startup_ms
echo
startup sfx "$stub"
[ -n "$baseStub" ] && startup baseline "$baseStub"

# The two archives.
many=$work/many.zip
if [ ! -f "$many" ]; then
  echo "bench: packing /usr/share/doc and /usr/include with zip -r -9 ..."
  (cd / && zip -q -r -9 "$many.part" usr/share/doc usr/include) || [ -f "$many.part" ]
  mv "$many.part" "$many"
fi
large=$work/large.zip
if [ ! -f "$large" ]; then
  echo "bench: cutting ten files of 32 MiB and packing them with zip -9 ..."
  rm -rf "$work/large"
  mkdir -p "$work/large"
  libs=$(ls /usr/lib/x86_64-linux-gnu/lib*.so.* 2>/dev/null | sort || true)
  # shellcheck disable=SC2086
  tar -c --sort=name --ignore-failed-read /usr/share/doc /usr/include $libs 2>/dev/null |
    head -c $((320 << 20)) | (cd "$work/large" && split -b 32M -d -a 2 - part) || true  # tar ends on a closed pipe
  (cd "$work/large" && zip -q -9 "$large.part" part*)
  rm -rf "$work/large"
  mv "$large.part" "$large"
fi

# wrap NAME ZIP STUB: the stub carrying the zip, with the default options:
# nothing asked, existing files asked about (none exist, and the names that
# differ only in case are different files).
wrap() {
  python3 "$root/extract/e2e_make_resource.py" "$2" "$work/$1.resource" --options 0
  "$resources" append-archive "$3" "$work/$1.exe" "$work/$1.resource" >/dev/null
  rm -f "$work/$1.resource"
  chmod 755 "$work/$1.exe"
}

tools=(sfx unzip 7z bsdtar python)
[ -n "$baseStub" ] && tools=(sfx baseline unzip 7z bsdtar python)
# command TOOL SHAPE: the command line that extracts SHAPE into the current directory
command_of() {
  local zip=$work/$2.zip
  case $1 in
    sfx) echo "$work/$2-sfx.exe" ;;
    baseline) echo "$work/$2-baseline.exe" ;;
    unzip) echo "unzip -qo $zip" ;;
    7z) echo "7z x -y -bd -bso0 $zip" ;;
    bsdtar) echo "bsdtar -xf $zip" ;;
    python) echo "python3 -c 'import sys,zipfile; zipfile.ZipFile(sys.argv[1]).extractall()' $zip" ;;
  esac
}

median() { sort -g | awk '{v[NR]=$1} END{if(NR%2)print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{if(b>0)printf "%.2f", a/b; else printf "-"}'; }

declare -A wall peak calls
for shape in many large; do
  zip=$work/$shape.zip
  wrap "$shape-sfx" "$zip" "$stub"
  [ -n "$baseStub" ] && wrap "$shape-baseline" "$zip" "$baseStub"
  read -r entries uncompressed <<<"$(python3 - "$zip" <<'EOF'
import sys, zipfile
infos = zipfile.ZipFile(sys.argv[1]).infolist()
print(len(infos), sum(i.file_size for i in infos))
EOF
)"
  echo
  printf '%s: %s entries, %.1f MB compressed, %.1f MB out\n' "$shape" "$entries" \
    "$(awk -v s="$(stat -c %s "$zip")" 'BEGIN{print s/1048576}')" "$(awk -v s="$uncompressed" 'BEGIN{print s/1048576}')"

  for tool in "${tools[@]}"; do : >"$work/$shape-$tool.times"; done
  for round in $(seq 1 "$rounds"); do
    for tool in "${tools[@]}"; do
      rm -rf "$work/out"
      mkdir "$work/out"
      sync
      (cd "$work/out" && eval /usr/bin/time -f "'%e %M'" -o "$work/time.txt" "$(command_of "$tool" "$shape")" \
        </dev/null 2>&1 | cat >/dev/null) || { echo "bench: $tool ended with status $?" >&2; exit 1; }
      cat "$work/time.txt" >>"$work/$shape-$tool.times"
    done
  done
  for tool in "${tools[@]}"; do
    wall[$shape-$tool]=$(awk '{print $1}' "$work/$shape-$tool.times" | median)
    peak[$shape-$tool]=$(awk 'BEGIN{m=0} {if($2>m)m=$2} END{print m}' "$work/$shape-$tool.times")
    calls[$shape-$tool]=-
    if command -v strace >/dev/null; then
      rm -rf "$work/out"
      mkdir "$work/out"
      (cd "$work/out" && eval strace -c -f -o "$work/strace.txt" "$(command_of "$tool" "$shape")" \
        </dev/null 2>&1 | cat >/dev/null) || true
      total=$(awk '$NF=="total"{print $4}' "$work/strace.txt" | tail -1)
      calls[$shape-$tool]=$(awk -v t="${total:-0}" -v n="$entries" 'BEGIN{printf "%.1f", t/n}')
    fi
    printf '%-8s wall %7.3f s (%s)   peak %7.2f MiB   system calls per entry %s\n' "$tool" "${wall[$shape-$tool]}" \
      "$(tr '\n' ' ' <<<"$(awk '{print $1}' "$work/$shape-$tool.times")" | sed 's/ $//')" \
      "$(awk -v k="${peak[$shape-$tool]}" 'BEGIN{print k/1024}')" "${calls[$shape-$tool]}"
  done
  # What the stub wrote, against what unzip -qo writes from the same zip.
  rm -rf "$work/out" "$work/out-unzip"
  mkdir "$work/out" "$work/out-unzip"
  (cd "$work/out" && "$(command_of sfx "$shape")" </dev/null | cat >/dev/null)
  (cd "$work/out-unzip" && unzip -qo "$zip")
  if ! diff -r "$work/out" "$work/out-unzip" >"$work/diff.txt"; then
    echo "bench: the stub's output differs from unzip's in $(wc -l <"$work/diff.txt") lines" >&2
    head -20 "$work/diff.txt" >&2
    exit 1
  fi
  echo "diff -r against unzip -qo: no difference"
  rm -rf "$work/out" "$work/out-unzip" "$work/$shape-"*.exe
done

# AES entries: 1,000 small files, AES-256 against the traditional cipher,
# the stub against 7z. The key derivation is the cost of each entry.
rm -rf "$work/small"
mkdir -p "$work/small"
entries=1000
for i in $(seq "$entries"); do
  printf 'small file %s of the AES benchmark, with a line that repeats.\n%.0s' "$i" $(seq 20) >"$work/small/f$i.txt"
done
printf 'bench password\n' >"$work/pw.txt"
"$mksfx" -q --stub "$stub" --password-file "$work/pw.txt" -o "$work/aes-sfx.exe" "$work/small"
"$mksfx" -q --stub "$stub" --zipcrypto --password-file "$work/pw.txt" -o "$work/zipcrypto-sfx.exe" "$work/small" 2>/dev/null
aes_command() {  # aes_command KIND TOOL
  case $2 in
    sfx) echo "$work/$1-sfx.exe --yes --password-file $work/pw.txt" ;;
    7z) echo "7z x -y -bd -bso0 '-pbench password' $work/$1-sfx.exe" ;;
  esac
}
echo
echo "aes: $entries entries of $(stat -c %s "$work/small/f1.txt") bytes, by mksfx: AES-256 (AE-2) and --zipcrypto"
for kind in aes zipcrypto; do
  for tool in sfx 7z; do : >"$work/$kind-$tool.times"; done
done
for round in $(seq 1 "$rounds"); do
  for kind in aes zipcrypto; do
    for tool in sfx 7z; do
      rm -rf "$work/out"
      mkdir "$work/out"
      (cd "$work/out" && eval /usr/bin/time -f "'%e %M'" -o "$work/time.txt" "$(aes_command "$kind" "$tool")" \
        </dev/null 2>&1 | cat >/dev/null) || { echo "bench: $tool on $kind ended with status $?" >&2; exit 1; }
      cat "$work/time.txt" >>"$work/$kind-$tool.times"
      [ "$round" -gt 1 ] || diff -r "$work/out" "$work/small" >/dev/null ||
        { echo "bench: $tool's output of $kind differs from the files" >&2; exit 1; }
    done
  done
done
for kind in aes zipcrypto; do
  for tool in sfx 7z; do
    wall[$kind-$tool]=$(awk '{print $1}' "$work/$kind-$tool.times" | median)
    printf '%-10s %-4s wall %7.3f s (%s)   %.3f ms per entry   peak %7.2f MiB\n' "$kind" "$tool" "${wall[$kind-$tool]}" \
      "$(tr '\n' ' ' <<<"$(awk '{print $1}' "$work/$kind-$tool.times")" | sed 's/ $//')" \
      "$(awk -v w="${wall[$kind-$tool]}" -v n="$entries" 'BEGIN{print w * 1000 / n}')" \
      "$(awk 'BEGIN{m=0} {if($2>m)m=$2} END{print m/1024}' "$work/$kind-$tool.times")"
  done
done
rm -rf "$work/out" "$work/small" "$work/aes-sfx.exe" "$work/zipcrypto-sfx.exe"
echo "aes ratios: sfx aes/zipcrypto $(ratio "${wall[aes-sfx]}" "${wall[zipcrypto-sfx]}")" \
  "sfx/7z on aes $(ratio "${wall[aes-sfx]}" "${wall[aes-7z]}") on zipcrypto $(ratio "${wall[zipcrypto-sfx]}" "${wall[zipcrypto-7z]}")"

line="ratios:"
for shape in many large; do
  line+=" $shape sfx/unzip $(ratio "${wall[$shape-sfx]}" "${wall[$shape-unzip]}")"
  for tool in 7z bsdtar python; do line+=" /$tool $(ratio "${wall[$shape-sfx]}" "${wall[$shape-$tool]}")"; done
  [ -n "$baseStub" ] && line+=" /baseline $(ratio "${wall[$shape-sfx]}" "${wall[$shape-baseline]}")"
  line+=" memory/unzip $(ratio "${peak[$shape-sfx]}" "${peak[$shape-unzip]}");"
done
line+=" calls per entry ${calls[many-sfx]} (unzip ${calls[many-unzip]})"
[ -n "$baseStub" ] && line+="; start-up sfx/baseline $(ratio "${startup_ms[sfx]}" "${startup_ms[baseline]}")"
line+=" [goals: many <= 0.55, large <= 0.40, calls <= 12]"
echo
echo "$line"
