#!/usr/bin/env bash
# The real extractor stub with its own options: help, version and usage
# errors (exit 64, nothing written or started), --list and --test (nothing
# written or started), --target, --yes (standard input closed, and in a
# terminal under tmux: it never waits), --no-run, --overwrite, --quiet, the
# password from a file or standard input, the arguments after -- reaching
# the started program exactly, and the "Not Enough Space" box before any
# file exists (on a small tmpfs, where mounting is allowed).
# Usage: sfx_options_test.sh SFX MKSFX
set -euo pipefail
sfx=$(realpath "$1")
mksfx=$(realpath "$2")
password=Tiger7

source "$(dirname "$0")/../scripts/lib.sh"
work=$(mktemp -d)
trap 'term_cleanup; rm -rf "$work"' EXIT

cd "$work"
# The tree: a file, a nested one, and rec.sh, the auto-start command, which
# records its arguments (each followed by a zero byte) in $SFX_MARK.
mkdir -p tree/docs
echo "read me" >tree/readme.txt
echo "nested" >tree/docs/notes.txt
cat >tree/rec.sh <<'EOF'
#!/bin/sh
: >"$SFX_MARK"
for a in "$@"; do printf '%s\0' "$a" >>"$SFX_MARK"; done
exit 0
EOF
chmod 755 tree/rec.sh
export SFX_MARK="$work/mark"

# inst: asks everything a run can ask (confirmation, target directory,
# existing files, the auto-start); secret: the same, encrypted.
"$mksfx" -q --stub "$sfx" --description "Options test archive" --confirm --ask-dir --overwrite ask \
  --run "rec.sh fixed" --run-in-target --announce -o inst tree/
printf '%s\n' "$password" >pw.txt
printf 'wrong\n' >wrong.txt
"$mksfx" -q --stub "$sfx" --password-file pw.txt --run "rec.sh fixed" --run-in-target -o secret tree/
# big: 3 MB of zeros (a small archive that needs room).
mkdir bigtree
head -c 3145728 /dev/zero >bigtree/zeros.bin
"$mksfx" -q --stub "$sfx" -o big bigtree/
# The runs happen in an empty folder of their own.
mkdir run
cd run
ln -s ../inst ../secret ../big ../pw.txt ../wrong.txt .

# Runs the program with a time limit (a run that waits for input fails);
# sets rc, out (standard output) and err (standard error).
run() {
  set +e
  timeout 20 "$@" >"$work/out.txt" 2>"$work/err.txt"
  rc=$?
  set -e
  out=$(cat "$work/out.txt")
  err=$(cat "$work/err.txt")
  [ "$rc" -ne 124 ] || fail "waited for input: $*"
}
# Nothing extracted and nothing started, in the current directory.
untouched() {
  local left
  left=$(find . -mindepth 1 ! -name inst ! -name secret ! -name big ! -name '*.txt' | head -3 | tr '\n' ' ')
  [ -z "$left" ] || fail "$1: wrote $left"
  [ ! -e "$SFX_MARK" ] || fail "$1: started the program"
}
# The recorded arguments, one per line.
recorded() { tr '\0' '\n' <"$SFX_MARK"; }

# --- Help, version, usage errors ---------------------------------------------
run ./inst --help
[ "$rc" -eq 0 ] || fail "--help exit $rc"
grep -q "^Usage: inst \[OPTION\]" <<<"$out" || fail "--help: $out"
for text in "--target DIR" "--password-stdin" "-- ARGUMENTS" "Exit status:" "64   wrong usage" "10   completed with warnings" \
  "12   no password or a wrong one"; do
  grep -qF -- "$text" <<<"$out" || fail "--help lacks '$text'"
done
[ -z "$err" ] || fail "--help wrote to standard error: $err"
untouched --help
run ./inst -h
[ "$rc" -eq 0 ] && [ "$(wc -l <<<"$out")" -gt 20 ] || fail "-h: $rc"

run ./inst --version
[ "$rc" -eq 0 ] && grep -q "^sfxkit self-extractor [0-9]" <<<"$out" || fail "--version: $rc $out"
grep -qxF "Licence: zlib (see LICENSE)" <<<"$out" || fail "--version does not name the licence: $out"
untouched --version

# Each wrong command line: exit 64, one line on standard error that says
# what is wrong and names --help, nothing on standard output.
while IFS='|' read -r args expected; do
  eval "set -- $args"
  run ./inst "$@"
  [ "$rc" -eq 64 ] || fail "'$args' exit $rc"
  [ "$(wc -l <<<"$err")" -eq 1 ] || fail "'$args': not one line: $err"
  grep -qF -- "$expected" <<<"$err" || fail "'$args': '$err' lacks '$expected'"
  grep -qF -- "--help" <<<"$err" || fail "'$args': no --help in '$err'"
  [ -z "$out" ] || fail "'$args' printed: $out"
  untouched "$args"
done <<'EOF'
--frob|unknown option '--frob'
-x|unknown option '-x'
-yx|unknown option '-x'
--target|option '--target' needs a value
-d|option '-d' needs a value
--target ''|option '--target' needs a directory
--overwrite sometimes|--overwrite takes ask, replace, never or in-place, not 'sometimes'
--overwrite|option '--overwrite' needs a value
--yes=1|option '--yes' takes no value
stray|unexpected argument 'stray'
--list --test|--list and --test cannot be given together
--password-file|option '--password-file' needs a value
--password-file pw.txt --password-stdin|cannot be given together
--password-file no-such-file|cannot read the password file 'no-such-file'
--target $(printf 'd%.0s' $(seq 300))|longer than 254 characters
EOF

# --- --list: everything said, nothing written, nothing started ---------------
for flag in --list -l; do
  run ./inst $flag --target listed --yes </dev/null
  [ "$rc" -eq 0 ] || fail "$flag exit $rc: $err"
  for text in "Description:    Options test archive" "Asks:           whether to go on, the target directory" \
    "Existing files: asks whether to replace them" "Starts:         rec.sh fixed, from the target directory, after asking" \
    "docs/notes.txt" "rec.sh" "readme.txt" " 4 entries"; do
    grep -qF -- "$text" <<<"$out" || fail "$flag lacks '$text': $out"
  done
  if grep -qE "Would you like|Processing File|== Self" <<<"$out"; then fail "$flag ran the dialog: $out"; fi
  untouched "$flag"
done
run ./secret --list
[ "$rc" -eq 0 ] && grep -q "readme.txt  (encrypted, AES-256)" <<<"$out" || fail "--list of an encrypted archive: $rc $out"
untouched "--list (encrypted)"

# --- --test: every entry decoded and checked, nothing written or started --------
for flag in --test -t; do
  run ./inst $flag </dev/null
  [ "$rc" -eq 0 ] && grep -q "^Tested 4 entries: no faults.$" <<<"$out" || fail "$flag: exit $rc: $out"
  if grep -qE "Would you like|Enter Target Path|Auto Start" <<<"$out"; then fail "$flag asked: $out"; fi
  untouched "$flag"
done
run ./secret --test --password-file pw.txt
[ "$rc" -eq 0 ] && grep -q "^Tested 4 entries: no faults.$" <<<"$out" || fail "--test, password file: $rc $out"
untouched "--test, password file"
run ./secret --test -y --password-file wrong.txt
[ "$rc" -eq 12 ] && grep -q "password given with --password-file is wrong" <<<"$err" || fail "--test, wrong password: $rc $err"
untouched "--test, wrong password"
# A damaged entry (its stored bytes changed, CRC and sizes kept): found,
# nothing written, exit 10.
"$mksfx" -q --stub "$sfx" --store -o stored ../tree/
offset=$(grep -obUa "nested" stored | tail -1 | cut -d: -f1)
printf 'X' | dd of=stored bs=1 seek="$offset" conv=notrunc status=none
run ./stored --test </dev/null
[ "$rc" -eq 10 ] && grep -q "notes.txt: corrupt" <<<"$out" && grep -q "^Tested 4 entries: 1 with a fault.$" <<<"$out" ||
  fail "--test of a damaged entry: exit $rc: $out"
rm -f stored
untouched "--test, damaged"

# --- --target into a missing nested directory, --yes, --no-run --------------
run ./inst --yes --target "new/a b/c" --no-run </dev/null
[ "$rc" -eq 0 ] || fail "--target --no-run exit $rc: $err"
[ "$(cat "new/a b/c/docs/notes.txt" 2>/dev/null)" = nested ] || fail "--target: nothing in new/a b/c"
[ ! -e "$SFX_MARK" ] || fail "--no-run started the program"
[ "$(grep -c "was not started (--no-run)" <<<"$out")" -eq 1 ] || fail "--no-run not said once: $out"
if grep -q "Enter Target Path" <<<"$out"; then fail "--target still asked for the directory"; fi
grep -q "Would you like to proceed" <<<"$out" && grep -q "\[Yes/No\]? Yes" <<<"$out" ||
  fail "--yes: the question was not told with its answer: $out"

# --yes with standard input closed, over existing files: every question
# takes its default (replace), the program starts with the target prefix.
echo "old" >"new/a b/c/readme.txt"
run ./inst --yes -d "new/a b/c" <&-
[ "$rc" -eq 0 ] || fail "--yes <&- exit $rc: $err"
[ "$(cat "new/a b/c/readme.txt")" = "read me" ] || fail "--yes did not replace the existing file"
grep -q "already exists" <<<"$out" || fail "--yes: the overwrite question was not told"
[ "$(recorded)" = fixed ] || fail "--yes: the program did not start with its own argument: $(recorded)"
rm -f "$SFX_MARK"

# --- --overwrite never / replace ---------------------------------------------
echo "mine" >"new/a b/c/readme.txt"
run ./inst -y -n -d "new/a b/c" --overwrite never </dev/null
[ "$rc" -eq 0 ] && [ "$(cat "new/a b/c/readme.txt")" = mine ] || fail "--overwrite never replaced: $rc"
if grep -q "already exists" <<<"$out"; then fail "--overwrite never still asked"; fi
run ./inst -y -n -d "new/a b/c" --overwrite replace </dev/null
[ "$rc" -eq 0 ] && [ "$(cat "new/a b/c/readme.txt")" = "read me" ] || fail "--overwrite replace kept the file"
if grep -q "already exists" <<<"$out"; then fail "--overwrite replace still asked"; fi

# --- --quiet: questions only, no progress lines --------------------------------
run ./inst -q -y -n -d quiet </dev/null
[ "$rc" -eq 0 ] && [ -f quiet/docs/notes.txt ] || fail "--quiet exit $rc"
if grep -qE "Processing File|== Self-Extracting" <<<"$out"; then fail "--quiet showed the progress: $out"; fi
grep -q "Would you like to proceed" <<<"$out" || fail "--quiet hid the question"

# --- Arguments after -- reach the started program exactly ----------------------
run ./inst -y -d args -- "two words" 'a "quoted" one' 'back\slash\' "" '$HOME;|`x`' "it's" </dev/null
[ "$rc" -eq 0 ] || fail "-- arguments exit $rc: $err"
expected=$(printf '%s\n' fixed "two words" 'a "quoted" one' 'back\slash\' "" '$HOME;|`x`' "it's")
[ "$(recorded)" = "$expected" ] || fail "-- arguments arrived as: $(recorded | cat -A)"
rm -f "$SFX_MARK"

# --- The password from a file or standard input --------------------------------
run ./secret -n --password-file pw.txt </dev/null
[ "$rc" -eq 0 ] && [ -f docs/notes.txt ] || fail "--password-file right: exit $rc: $out$err"
if grep -q "Enter The Password" <<<"$out"; then fail "--password-file still asked"; fi
if grep -q "$password" <<<"$out$err"; then fail "the password was shown"; fi
rm -rf docs readme.txt rec.sh
mkdir ../run2
cd ../run2
ln -s ../secret ../wrong.txt .
run ./secret -y -n --password-file wrong.txt
[ "$rc" -eq 12 ] || fail "--password-file wrong: exit $rc"
grep -q "password given with --password-file is wrong" <<<"$err" || fail "--password-file wrong: no reason: $err"
untouched "--password-file wrong"
# Without --yes too: a given password is final, no prompt follows.
run ./secret -n --password-file wrong.txt </dev/null
[ "$rc" -eq 12 ] && ! grep -q "Enter The Password" <<<"$out" || fail "wrong file, then a prompt: $rc $out"
untouched "--password-file wrong, no prompt"
cd ../run
# From standard input; the lines after it still answer the questions.
set +e
out=$(printf '%s\nn\n' "$password" | timeout 20 ./inst --password-stdin -d stdin 2>&1)
rc=$?
set -e
[ "$rc" -eq 6 ] || fail "--password-stdin with a No answer: exit $rc"
printf '%s\n' "$password" | timeout 20 ./secret -n --password-stdin -d stdin >/dev/null 2>&1 || fail "--password-stdin"
[ -f stdin/docs/notes.txt ] || fail "--password-stdin: nothing extracted"
if printf 'wrong\n' | timeout 20 ./secret -y -n --password-stdin -d stdin2 >/dev/null 2>&1; then
  fail "--password-stdin wrong accepted"
fi
[ ! -e stdin2/readme.txt ] || fail "--password-stdin wrong: extracted"

# --- Not enough space: the box before any file exists ---------------------------
# On a real small file system: a tmpfs of the given size mounted on ./small
# in a mount namespace of its own, the program run from inside it. Sets rc,
# out and err as run does, and left (what the run left on the tmpfs).
on_small() {
  local size=$1
  shift
  run unshare -rm sh -c 'mount -t tmpfs -o size="$1" none small || exit 125; cd small; shift
    "$@"; rc=$?; find . -mindepth 1 | sort >"$SFX_LEFT"; exit $rc' sh "$size" "$@"
  left=$(cat "$SFX_LEFT")
  [ "$rc" -ne 125 ] || fail "tmpfs of $size: not mounted: $err"
}
space_box="The files need 3 MB, but only 1 MB are free where they go."
mkdir ../run3
cd ../run3
ln -s ../big .
mkdir small
if unshare -rm true 2>/dev/null; then
  export SFX_LEFT="$work/left.txt"
  on_small 1500k ../big --yes --target spaced/deeper
  [ "$rc" -eq 8 ] || fail "short space, --yes: exit $rc"
  grep -qF "$space_box" <<<"$out" && grep -q "\[Yes/No\]? No" <<<"$out" || fail "short space: no box: $out"
  grep -qF "$space_box" <<<"$err" || fail "short space, --yes: not on standard error: $err"
  [ -z "$left" ] || fail "short space, --yes: wrote $left"
  on_small 1500k ../big </dev/null
  [ "$rc" -eq 6 ] && [ -z "$left" ] || fail "short space, end of input: exit $rc, wrote $left"
  # Yes goes on: the extraction meets the full disk, and leaves no part of a file.
  on_small 1500k ../big <<<y
  grep -qF "$space_box" <<<"$out" || fail "short space answered Yes: no box: $out"
  [ "$rc" -eq 8 ] && [ -z "$left" ] || fail "short space answered Yes: exit $rc, left $left"
  on_small 3m ../big </dev/null
  [ "$rc" -eq 0 ] && ! grep -q "Not Enough Space" <<<"$out" || fail "exactly enough space asked: $rc"
  [ "$left" = ./zeros.bin ] || fail "exactly enough space: left $left"
else
  echo "sfx options: no tmpfs here (mounting is not allowed): the space cases are left out"
fi
cd ../run

# --- --yes in a terminal (tmux, 80 x 24): it never waits -------------------------
mkdir term
echo "old" >term/readme.txt
term_start opts 80 24 "cd '$work/run' && SFX_MARK='$work/mark' ./inst --yes -d term -- 'in terminal'; echo \$? > '$work/rc'" ||
  fail "terminal: tmux did not start"
for _ in $(seq 1 300); do
  [ -s "$work/rc" ] && break
  sleep 0.1
done
if [ -s "$work/rc" ]; then
  [ "$(cat "$work/rc")" = 0 ] || fail "terminal --yes: exit $(cat "$work/rc")"
  [ "$(cat term/readme.txt)" = "read me" ] || fail "terminal --yes: the file was not replaced"
  [ "$(recorded)" = "$(printf 'fixed\nin terminal')" ] || fail "terminal --yes: program arguments $(recorded)"
else
  term_screen >&2
  fail "terminal --yes: the run waited"
fi

[ "$failures" -eq 0 ] || exit 1
echo "sfx options: all cases passed"
