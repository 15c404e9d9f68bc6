#!/usr/bin/env bash
# AES entries in a terminal and through a pipe: an archive made by mksfx
# with a password beyond ASCII (AES-256) asks for it, a wrong one is asked
# again, the right one opens it; 7-Zip's AES-128 ZIP carried by mksfx comes
# out through a pipe; a flipped byte of an entry's code is told in the
# "Bad File CRC" box, the file removed, the run ends with 10; 7-Zip opens
# mksfx's archive with the same password and refuses a wrong one.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/fixtures.sh"

# Beyond ASCII within Latin-1: the terminal's text box takes those as typed.
password='Sésame ouvre-toi'
aes_tree "$password"
"$MKSFX" -q --password-file "$work/pw.txt" -o "$work/secret" "$work/tree" >/dev/null
listing=$("$MKSFX" --list "$work/secret")
expect_text "mksfx's archive" "readme.txt  (encrypted, AES-256)" <<<"$listing"

# --- In a terminal: wrong, then right (typed beyond ASCII) ---------------------
mkdir "$work/typed"
in_terminal typed "$work/typed" "../secret"
password_refused_then "wrong one" "$password"
status=$(terminal_status)
expect_status "wrong, then right password typed" "$status" 0
expect_tree "wrong, then right password typed" "$work/typed" "$work/tree"
expect_no_text "wrong, then right password typed" "$password" <<<"$(term_screen -S -200)"
term_stop

# --- 7-Zip's AES-128 ZIP, carried, through a pipe -----------------------------
printf 'open sesame\n' >"$work/seven.txt"
(cd "$work/tree" && 7z a -tzip -mem=AES128 -p'open sesame' -bd -bso0 ../seven.zip . >/dev/null)
"$MKSFX" -q --password-file "$work/seven.txt" -o "$work/seven" "$work/seven.zip" >/dev/null
mkdir "$work/piped"
rc=0
(cd "$work/piped" && printf 'open sesame\n' | timeout 60 ../seven --password-stdin >"$work/out" 2>&1) || rc=$?
expect_status "7-Zip's AES-128 through a pipe" "$rc" 0
expect_tree "7-Zip's AES-128 through a pipe" "$work/piped" "$work/tree"

# --- A flipped byte of a code, in the terminal ---------------------------------
cp "$work/secret" "$work/damaged"
python3 "$journey_root/testing/aes_damage.py" "$work/damaged" docs/numbers.txt code
mkdir "$work/damage"
in_terminal damage "$work/damage" "../damaged"
term_wait "Enter The Password" && term_keys -l "$password" && term_keys Enter
term_wait "Bad File CRC" && expect_text "a flipped byte of its code" "has been altered" <<<"$(term_screen)"
term_keys Enter
status=$(terminal_status)
expect_status "a flipped byte of its code" "$status" 10
expect_absent "a flipped byte of its code" "$work/damage/docs/numbers.txt"
expect_same "a flipped byte of its code" "$work/damage/docs/blob.bin" "$work/tree/docs/blob.bin"
expect_same "a flipped byte of its code" "$work/damage/readme.txt" "$work/tree/readme.txt"
term_stop

# --- 7-Zip opens mksfx's archive with the same password --------------------
# Built on a small program, as the stub of a release build is: 7-Zip looks
# for a ZIP only so far into a file (a sanitizer build's stub is larger).
cp /bin/true "$work/small-stub"
"$MKSFX" -q --stub "$work/small-stub" --password-file "$work/pw.txt" -o "$work/secret-small" "$work/tree" >/dev/null
rc=0
LC_ALL=C.UTF-8 7z x -p"$password" -o"$work/seven-out" "$work/secret-small" >"$work/out" 2>&1 || rc=$?
expect_status "7-Zip extracts mksfx's archive" "$rc" 0
expect_tree "7-Zip extracts mksfx's archive" "$work/seven-out" "$work/tree"
rc=0
7z x -p'wrong one' -o"$work/seven-wrong" "$work/secret-small" >"$work/out" 2>&1 || rc=$?
if [ "$rc" -ne 0 ] && grep -q "Wrong password" "$work/out"; then ok "7-Zip refuses a wrong password"
else fail "7-Zip took a wrong password: $rc"; fi

journey_end
