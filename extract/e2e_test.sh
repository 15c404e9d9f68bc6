#!/usr/bin/env bash
# End to end: archives made by real archivers (Info-ZIP zip, Python's
# zipfile, 7-Zip, bsdtar) are wrapped into the sfx stub and run in line
# mode through a pipe; every entry must come out byte for byte with its DOS
# date and time and its read-only attribute, and unzip -t must agree about
# the archive.
#
# usage: e2e_test.sh SFX_STUB SFX_RESOURCES_TOOL
set -euo pipefail

stub=$(realpath "$1")
resources=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
source "$here/../scripts/lib.sh"  # fail (counted)

# --- The tree that every archiver packs --------------------------------------
source "$here/../testing/e2e_tree.sh"
src=$work/src
make_e2e_tree "$src"

# Wraps a zip into a program file: make_program ZIP PROGRAM [resource options...]
make_program() {
  local zip=$1 program=$2
  shift 2
  python3 "$here/e2e_make_resource.py" "$zip" "$work/resource.bin" "$@"
  "$resources" append-archive "$stub" "$program" "$work/resource.bin" >/dev/null
  chmod 755 "$program"
}

# check NAME ZIP [--password P] [resource options...]
check() {
  local name=$1 zip=$2
  shift 2
  local password="" input=""
  if [ "${1:-}" = "--password" ]; then
    password=$2
    input="$password"$'\n'
    shift 2
  fi
  if ! unzip -tqq ${password:+-P "$password"} "$zip" >/dev/null; then
    fail "$name: unzip -t does not accept the archive"
  fi
  local program=$work/$name.exe out=$work/out-$name
  if [ -n "$password" ]; then
    make_program "$zip" "$program" --password "$password" "$@"
  else
    make_program "$zip" "$program" "$@"
  fi
  rm -rf "$out"
  mkdir -p "$out"
  set +e
  (cd "$out" && printf '%s' "$input" | "$program" 2>&1 | cat >"$work/transcript-$name.txt"; exit "${PIPESTATUS[1]}")
  local status=$?
  set -e
  if [ "$status" -ne 0 ]; then
    fail "$name: the program ended with status $status"
    sed 's/^/    /' "$work/transcript-$name.txt" | tail -20
  fi
  if ! python3 "$here/e2e_check.py" "$zip" "$out" ${password:+--password "$password"} >"$work/check-$name.txt"; then
    fail "$name: extracted files differ"
    sed 's/^/    /' "$work/check-$name.txt" | head -20
  else
    echo "ok: $name ($(tail -1 "$work/check-$name.txt"))"
  fi
}

make_e2e_archives "$src" "$work"
cd "$work"

check stored stored.zip
check best best.zip
check nodirs nodirs.zip
check encrypted encrypted.zip --password 'pass word'
check sevenzip sevenzip.zip
check bsdtar bsdtar.zip
check python python.zip

# Names in each character set a ZIP may use: the UTF-8 flag (Python sets it
# for any name that is not ASCII), code page 437 without the flag (as DOS
# archivers wrote names), and the Unicode Path extra field made by hand,
# once for the stored name and once left over from another name (its CRC
# does not match, so the stored name counts).
python3 - "$work/names.zip" <<'EOF'
import struct, sys, zipfile, zlib

class Cp437Info(zipfile.ZipInfo):
    def _encodeFilenameFlags(self):
        return self.filename.encode("cp437"), self.flag_bits

def unicode_path(crc_of, name):
    data = b"\x01" + struct.pack("<I", zlib.crc32(crc_of.encode("cp437"))) + name.encode()
    return struct.pack("<HH", 0x7075, len(data)) + data

with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("flagged/Gr\u00fc\u00dfe \u2713.txt", "utf-8 flag")
    z.writestr(Cp437Info("cp437/Stra\u00dfe \u2591\u2592\u2593.txt"), "code page 437")
    field = Cp437Info("field/Stra\u00dfe ?.txt")
    field.extra = unicode_path(field.filename, "field/Stra\u00dfe \u2713.txt")
    z.writestr(field, "unicode path field")
    stale = Cp437Info("field/stale.txt")
    stale.extra = unicode_path("field/renamed.txt", "field/wrong.txt")
    z.writestr(stale, "stale field")
EOF
make_program "$work/names.zip" "$work/names.exe"
mkdir -p "$work/out-names"
if ! (cd "$work/out-names" && "$work/names.exe" </dev/null >"$work/transcript-names.txt" 2>&1); then
  fail "names: the program failed"
  sed 's/^/    /' "$work/transcript-names.txt" | tail -20
fi
problems=$(python3 - "$work/out-names" <<'EOF'
import os, sys
expected = {
    "flagged/Gr\u00fc\u00dfe \u2713.txt": "utf-8 flag",
    "cp437/Stra\u00dfe \u2591\u2592\u2593.txt": "code page 437",
    "field/Stra\u00dfe \u2713.txt": "unicode path field",
    "field/stale.txt": "stale field",
}
found = {}
for root, dirs, files in os.walk(sys.argv[1]):
    for f in files:
        path = os.path.join(root, f)
        with open(path, encoding="utf-8") as text:
            found[os.path.relpath(path, sys.argv[1])] = text.read()
for name in sorted(set(expected) | set(found)):
    if found.get(name) != expected.get(name):
        print("%r: expected %r, found %r" % (name, expected.get(name), found.get(name)))
EOF
)
if [ -z "$problems" ]; then
  echo "ok: names (UTF-8 flag, code page 437, Unicode Path field)"
else
  fail "names: $problems"
fi

# Auto-start: the command names a program that came out of the archive; the
# process ends with that program's exit status.
make_program best.zip "$work/autostart.exe" --command 'bin\run.sh'
rm -rf "$work/out-autostart"
mkdir -p "$work/out-autostart"
set +e
(cd "$work/out-autostart" && "$work/autostart.exe" </dev/null 2>&1 | cat >"$work/transcript-autostart.txt"; exit "${PIPESTATUS[0]}")
status=$?
set -e
if [ "$status" -ne 7 ]; then
  fail "autostart: exit status $status, expected the started program's 7"
elif [ ! -f "$work/out-autostart/bin/started.txt" ]; then
  fail "autostart: the program did not run"
else
  echo "ok: autostart (exit status 7)"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all end-to-end checks passed"
