# The tree that the end-to-end tests pack with real archivers, and the
# archives they make of it; sourced by extract/e2e_test.sh (the Linux stub)
# and platform/win32/sfx_exe_test.sh (sfx.exe under Wine).
#   make_e2e_tree SRC          files of every size class, a read-only file,
#                              an empty folder, names with blanks, two dates
#   make_e2e_archives SRC OUT  OUT/{stored,best,nodirs,encrypted,sevenzip,
#                              bsdtar,python}.zip (encrypted: "pass word")

make_e2e_tree() {
  local src=$1
  mkdir -p "$src/docs/sub/deeper" "$src/empty dir" "$src/bin" "$src/data"
  printf 'Read me first.\r\nSecond line.\r\n' >"$src/README.TXT"
  for i in $(seq 1 40); do echo "line $i of a text that repeats itself"; done >"$src/docs/notes.txt"
  head -c 300000 /dev/urandom >"$src/data/random.bin"  # several chunks, barely compressible
  head -c 1048576 /dev/zero >"$src/data/zeros.bin"     # one chunk, much output
  head -c 65000 /dev/urandom >"$src/data/exact65000.bin"
  head -c 65001 /dev/urandom >"$src/data/over65000.bin"
  : >"$src/data/empty.txt"
  echo "deep" >"$src/docs/sub/deeper/deep file.txt"
  echo "locked" >"$src/docs/readonly.txt"
  chmod 444 "$src/docs/readonly.txt"
  printf '#!/bin/sh\necho started >"$(dirname "$0")/started.txt"\nexit 7\n' >"$src/bin/run.sh"
  chmod 755 "$src/bin/run.sh"
  touch -d '2001-02-03 04:05:06' "$src/docs/notes.txt"
  touch -d '1999-12-31 23:59:58' "$src/README.TXT"
}

make_e2e_archives() {
  local src=$1 out=$2
  (
    cd "$src"
    zip -q -0 -r "$out/stored.zip" .
    zip -q -9 -r "$out/best.zip" .
    zip -q -r -D "$out/nodirs.zip" .  # no directory entries: parents made on demand
    zip -q -9 -r -e -P 'pass word' "$out/encrypted.zip" .
    7z a -tzip -bd -bso0 "$out/sevenzip.zip" . >/dev/null
    bsdtar --format zip -cf "$out/bsdtar.zip" .
    python3 - "$out/python.zip" <<'PY'
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for root, dirs, files in os.walk("."):
        dirs.sort()
        for d in dirs:
            z.write(os.path.join(root, d))
        for f in sorted(files):
            z.write(os.path.join(root, f))
PY
  )
}
