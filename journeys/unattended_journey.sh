#!/usr/bin/env bash
# Unattended runs say what happened: through a pipe, with no terminal at all
# (setsid, standard input from /dev/null) and in a terminal, a password
# given wrong or not given, a ZIP with its own password carried as it was,
# a disk too small under --yes, an empty password file. Each ends with its
# own exit status and one line on standard error, and writes nothing it
# should not.
source "$(dirname "$0")/lib.sh"

password=Tiger7
mkdir -p "$work/tree/docs"
printf 'read me\n' >"$work/tree/readme.txt"
head -c 70000 /dev/urandom >"$work/tree/docs/blob.bin"
printf 'nested\n' >"$work/tree/docs/notes.txt"
printf '%s\n' "$password" >"$work/pw.txt"
: >"$work/empty.txt"
# The traditional cipher: its check block is what this journey tries.
"$MKSFX" -q --zipcrypto --password-file "$work/pw.txt" -o "$work/secret" "$work/tree" >/dev/null

# A wrong password that this archive's check block refuses (its one check
# byte lets one password in 256 through).
"$SFX_RESOURCES" extract "$work/secret" ZIPRESOURCE ZIPDATA "$work/secret.res" >/dev/null
wrong=$(python3 "$journey_root/testing/refused_password.py" "$work/secret.res" "$password")

# fresh NAME: an empty folder to run in, as the current directory.
fresh() {
    rm -rf "${work:?}/$1"
    mkdir "$work/$1"
    cd "$work/$1" || exit 1
}
# expect_empty NAME DIR: nothing was written there.
expect_empty() {
    if [ -z "$(ls -A "$2")" ]; then ok "$1: nothing written"; else fail "$1: wrote $(ls -A "$2" | tr '\n' ' ')"; fi
}
# expect_one_line NAME FILE TEXT: FILE is one line, and it says TEXT.
expect_one_line() {
    local lines
    lines=$(wc -l <"$2")
    if [ "$lines" -eq 1 ]; then ok "$1: one line on standard error"; else
        fail "$1: $lines lines on standard error"
        sed 's/^/    | /' "$2" >&2
    fi
    expect_text "$1" "$3" "$2"
}
# alone COMMAND...: with no terminal at all (a session of its own, input
# from /dev/null); output in $work/out and $work/err, the status in rc.
alone() {
    rc=0
    timeout 60 setsid -w "$@" </dev/null >"$work/out" 2>"$work/err" || rc=$?
}

# --- A wrong password through a pipe: exit 12, one line, nothing written -------
fresh pipe
rc=0
printf '%s\nmore input\n' "$wrong" | timeout 60 ../secret --password-stdin >"$work/out" 2>"$work/err" || rc=$?
expect_status "wrong password through a pipe" "$rc" 12
expect_one_line "wrong password through a pipe" "$work/err" "The password given with --password-stdin is wrong."
expect_no_text "wrong password through a pipe" "User aborted" "$work/out"
expect_no_text "wrong password through a pipe" "Enter The Password" "$work/out"
expect_empty "wrong password through a pipe" "$work/pipe"

# --- The right one through a pipe with no terminal: the files come out --------
fresh right
rc=0
printf '%s\n' "$password" | timeout 60 setsid -w ../secret --password-stdin >"$work/out" 2>"$work/err" || rc=$?
expect_status "right password, no terminal" "$rc" 0
expect_tree "right password, no terminal" "$work/right" "$work/tree"

# --- --yes with no password, no terminal: exit 12 before anything -------------
fresh yes
alone ../secret --yes
expect_status "--yes without a password" "$rc" 12
expect_one_line "--yes without a password" "$work/err" "This archive needs a password: give it with --password-file F or --password-stdin."
expect_no_text "--yes without a password" "User aborted" "$work/out"
expect_empty "--yes without a password" "$work/yes"

# --- A wrong password file, no terminal: exit 12, never asked again -----------
printf '%s\n' "$wrong" >"$work/wrong.txt"
fresh wrongfile
alone ../secret --password-file ../wrong.txt
expect_status "wrong password file" "$rc" 12
expect_one_line "wrong password file" "$work/err" "The password given with --password-file is wrong."
expect_no_text "wrong password file" "Enter The Password" "$work/out"
expect_empty "wrong password file" "$work/wrongfile"

# --- An empty password file: a usage error, exit 64 ---------------------------
fresh emptyfile
alone ../secret --password-file ../empty.txt
expect_status "empty password file" "$rc" 64
expect_one_line "empty password file" "$work/err" "secret: the password file '../empty.txt' is empty (see --help)"
if [ -s "$work/out" ]; then fail "empty password file: the run began: $(head -3 "$work/out")"; else
    ok "empty password file: no dialog, no box"; fi
expect_empty "empty password file" "$work/emptyfile"

# --- A ZIP made with its own password, carried as it was ----------------------
# The program file is the stub with the ZIP behind a header that asks for
# nothing (no check block): what a builder that does not look inside writes.
carry() {
    python3 - "$1" "$work/carried.res" <<'PY'
import struct, sys, zipfile
data = open(sys.argv[1], "rb").read()
with zipfile.ZipFile(sys.argv[1]) as z:
    infos = z.infolist()
    comment = len(z.comment)
assert any(i.flag_bits & 1 for i in infos), "no encrypted entry"
total = sum(i.compress_size - (12 if i.flag_bits & 1 else 0) for i in infos)
header = b"MHSE" + struct.pack("<HHIIIB", 21, 0, len(data), len(data) - 22 - comment, max(total, 1), 0)
open(sys.argv[2], "wb").write(header + data)
PY
    "$SFX_RESOURCES" append-archive "$SFX" "$2" "$work/carried.res" >/dev/null
    chmod +x "$2"
}
(cd "$work/tree" && zip -q -r -P "$password" "$work/zip-e.zip" .)
carry "$work/zip-e.zip" "$work/carried-zip"
if (cd "$work/tree" && 7z a -bd -tzip -mem=ZipCrypto -p"$password" "$work/7z.zip" . >/dev/null 2>&1); then
    carry "$work/7z.zip" "$work/carried-7z"
fi
for maker in zip 7z; do
    [ -e "$work/carried-$maker" ] || { echo "skip: no $maker archive"; continue; }
    fresh "c-$maker"
    alone "../carried-$maker" --password-file ../pw.txt
    expect_status "$maker archive, right password file" "$rc" 0
    expect_tree "$maker archive, right password file" "$work/c-$maker" "$work/tree"
    expect_no_text "$maker archive, right password file" "Password Mismatch" "$work/out"
done
# Through a pipe as well, and --yes without one ends before anything.
fresh c-pipe
rc=0
printf '%s\n' "$password" | timeout 60 ../carried-zip --password-stdin --yes >"$work/out" 2>"$work/err" || rc=$?
expect_status "zip archive, password through a pipe" "$rc" 0
expect_tree "zip archive, password through a pipe" "$work/c-pipe" "$work/tree"
fresh c-none
alone ../carried-zip --yes
expect_status "zip archive, --yes without a password" "$rc" 12
expect_one_line "zip archive, --yes without a password" "$work/err" "The archive's entries are encrypted"
expect_empty "zip archive, --yes without a password" "$work/c-none"

# --- A disk too small under --yes: exit 8 with the box's text -----------------
mkdir "$work/bigtree"
head -c 3145728 /dev/zero >"$work/bigtree/zeros.bin"
"$MKSFX" -q -o "$work/big" "$work/bigtree" >/dev/null
space="The files need 3 MB, but only 1 MB are free where they go."
# On a real small file system: a 1.5 MB tmpfs, where this machine lets us mount one.
if unshare -rm true 2>/dev/null; then
    fresh space
    mkdir small
    rc=0
    timeout 60 unshare -rm sh -c 'mount -t tmpfs -o size=1500k none small && cd small && ../../big --yes; rc=$?; ls -A >../left; exit $rc' \
        </dev/null >"$work/out" 2>"$work/err" || rc=$?
    expect_status "short disk under --yes" "$rc" 8
    expect_text "short disk under --yes" "$space" "$work/err"
    expect_no_text "short disk under --yes" "User aborted" "$work/err"
    if [ -s "$work/space/left" ]; then fail "short disk under --yes: wrote $(cat "$work/space/left")"
    else ok "short disk under --yes: nothing on the tmpfs"; fi
else
    echo "skip: no tmpfs here (mounting is not allowed): the short disk is left out"
fi

# --- In a terminal: a given password is final, a typed one is asked again -----
# The password is read before anything is drawn: the keys wait in the
# terminal's input until it is.
in_terminal given "$work/pipe" "../secret --password-stdin"
term_keys "$wrong" Enter
status=$(terminal_status)
expect_status "wrong password typed for --password-stdin" "$status" 12
expect_text "wrong password typed for --password-stdin" "The password given with --password-stdin is wrong." <<<"$(term_screen)"
expect_empty "wrong password typed for --password-stdin" "$work/pipe"
term_stop

fresh typed
in_terminal typed "$work/typed" "../secret"
password_refused_then "$wrong" "$password"
status=$(terminal_status)
expect_status "wrong, then right password typed in the box" "$status" 0
expect_tree "wrong, then right password typed in the box" "$work/typed" "$work/tree"
term_stop

journey_end
