#!/usr/bin/env bash
# Keys in the terminal dialog, as a person presses them: Escape and Enter on
# the focused Cancel stop a run inside a large file, Escape answers the
# confirmation, a password and a target with characters beyond ASCII are
# typed as UTF-8, and nothing typed into the program reaches the shell after
# it ends.
source "$(dirname "$0")/lib.sh"

# A person's terminal speaks UTF-8 (tmux reads the keys it is sent by it).
export LC_ALL=C.UTF-8

# --- An archive with a large file between two small ones -------------------
mkdir -p "$work/large"
echo first >"$work/large/a-first.txt"
head -c 300M /dev/urandom >"$work/large/big.bin"
echo after >"$work/large/z-after.txt"
"$MKSFX" --store -o "$work/large-installer" "$work/large" >/dev/null

# run_in_terminal NAME: the large installer in a terminal, from a folder of
# its own, under a shell that afterwards reads for a second what is left of
# the typed keys and shows it as LEFT[...].
run_in_terminal() {
    local name=$1
    mkdir "$work/$name"
    rm -f "$work/$name.pid"
    in_terminal "$name" "$work/$name" \
        "bash -c 'echo \$\$ >../$name.pid; ../large-installer; s=\$?; read -t 1 line; echo \"LEFT[\$line]\"; exit \$s'"
    until [ -s "$work/$name.pid" ]; do sleep 0.05; done
    # The installer is the shell's child.
    installer=
    until [ -n "$installer" ]; do installer=$(pgrep -P "$(cat "$work/$name.pid")"); done
}

# stop_inside_big NAME: once the screen shows a percentage and big.bin has
# its first bytes, stops the installer so that the keys typed next meet the
# run inside the file however fast the disk is (it goes on with kill -CONT).
stop_inside_big() {
    local file=$work/$1/big.bin
    term_wait "%" || return 1
    until [ -s "$file" ]; do
        kill -0 "$installer" 2>/dev/null || break
    done
    kill -STOP "$installer"
    local size
    size=$(stat -c %s "$file" 2>/dev/null || echo 0)
    if [ "$size" -gt 0 ] && [ "$size" -lt "$(stat -c %s "$work/large/big.bin")" ]; then
        ok "$1: stopped inside big.bin at $size bytes"
    else
        fail "$1: the installer was not inside big.bin ($size bytes)"
    fi
}

# typed COUNT: until the terminal holds COUNT bytes typed and not yet read
# (the installer is stopped; the keys are on their way through tmux).
typed() {
    local tty
    tty=$(term display -p -t "$term_session" '#{pane_tty}')
    python3 - "$tty" "$1" <<'PY'
import fcntl, os, struct, sys, termios, time
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
for _ in range(300):
    if struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4))[0] >= int(sys.argv[2]):
        sys.exit(0)
    time.sleep(0.01)
sys.exit(1)
PY
    [ $? -eq 0 ] || fail "the typed keys never reached the terminal"
}

# cancelled_inside_big NAME: the run ended as cancelled inside big.bin.
cancelled_inside_big() {
    local name=$1 status=$2
    expect_status "$name" "$status" 6
    expect_absent "$name" "$work/$name/big.bin"
    expect_same "$name" "$work/$name/a-first.txt" "$work/large/a-first.txt"
    expect_absent "$name" "$work/$name/z-after.txt"
}

# Escape inside big.bin; "xyz" typed on the way goes to the program, not to
# the shell after it.
run_in_terminal escape
stop_inside_big escape
term_keys xyz Escape
typed 4
kill -CONT "$installer"
term_wait "User aborted." && term_keys Enter
status=$(terminal_status)
cancelled_inside_big escape "$status"
expect_text "escape" "LEFT[]" <<<"$(term_screen)"
term_stop

# Enter on the focused Cancel button inside big.bin.
run_in_terminal enter
stop_inside_big enter
term_keys Enter
typed 1
kill -CONT "$installer"
term_wait "User aborted." && term_keys Enter
status=$(terminal_status)
cancelled_inside_big enter "$status"
expect_text "enter" "LEFT[]" <<<"$(term_screen)"
term_stop

# Keys typed just before the installer is ended by a signal, with no chance
# to read them: they are dropped as the terminal is given back.
run_in_terminal signal
stop_inside_big signal
term_keys xyz
typed 3
kill -TERM "$installer"
kill -CONT "$installer"
status=$(terminal_status)
expect_status "signal" "$status" 143
expect_text "signal" "LEFT[]" <<<"$(term_screen)"
expect_no_text "signal" "xyz" <<<"$(term_screen)"
term_stop
rm -rf "$work/escape" "$work/enter" "$work/signal" "$work/large-installer" "$work/large/big.bin"

# --- Escape at the confirmation ---------------------------------------------
mkdir -p "$work/small/docs"
echo "read me" >"$work/small/readme.txt"
printf 'caf\xc3\xa9\n' >"$work/small/docs/notes.txt"
"$MKSFX" --confirm --description "Small tools" -o "$work/confirm-installer" "$work/small" >/dev/null
mkdir "$work/confirm"
in_terminal confirm "$work/confirm" ../confirm-installer
term_wait "Would you like to proceed" && term_keys Escape
term_wait "User aborted." && term_keys Enter
status=$(terminal_status)
expect_status "Escape at the confirmation" "$status" 6
expect_absent "Escape at the confirmation" "$work/confirm/readme.txt"
term_stop

# --- A password beyond ASCII, typed -----------------------------------------
printf 's\xc3\xa9cret pw\n' | "$MKSFX" --password-stdin -o "$work/secret-installer" "$work/small" >/dev/null 2>&1
mkdir "$work/secret"
in_terminal secret "$work/secret" ../secret-installer
term_wait "Enter The Password" && term_keys -l "sécret pw" && term_keys Enter
status=$(terminal_status)
expect_status "typed password sécret pw" "$status" 0
expect_no_text "typed password sécret pw" "incorrect password" <<<"$(term_screen)"
expect_tree "typed password sécret pw" "$work/secret" "$work/small"
term_stop

# Backspace takes back one character of it, not one byte.
rm -rf "$work/secret" && mkdir "$work/secret"
in_terminal secret2 "$work/secret" ../secret-installer
term_wait "Enter The Password" && term_keys -l "sécret pwé" && term_keys BSpace Enter
status=$(terminal_status)
expect_status "typed password, backspace over é" "$status" 0
expect_tree "typed password, backspace over é" "$work/secret" "$work/small"
term_stop

# The same in a terminal where no locale is set up (C): still UTF-8.
rm -rf "$work/secret" && mkdir "$work/secret"
in_terminal secret3 "$work/secret" "LC_ALL=C ../secret-installer"
term_wait "Enter The Password" && term_keys -l "sécret pw" && term_keys Enter
status=$(terminal_status)
expect_status "typed password, C locale" "$status" 0
expect_tree "typed password, C locale" "$work/secret" "$work/small"
term_stop

# --- A target beyond ASCII, typed over the proposed one ---------------------
"$MKSFX" --ask-dir -o "$work/target-installer" "$work/small" >/dev/null
mkdir "$work/target"
in_terminal target "$work/target" ../target-installer
term_wait "Enter Target Path" && term_keys -l "$work/target/cible-é" && term_keys Enter
term_wait "Create it?" && term_keys Enter
status=$(terminal_status)
expect_status "typed target cible-é" "$status" 0
expect_tree "typed target cible-é" "$work/target/cible-é" "$work/small"
# The folder's name on disk is the UTF-8 of what was typed.
if [ "$(ls "$work/target" | od -An -tx1 | tr -d ' \n')" = "$(printf 'cible-\xc3\xa9\n' | od -An -tx1 | tr -d ' \n')" ]; then
    ok "typed target cible-é: the folder's name is cible-é in UTF-8"
else
    fail "typed target cible-é: the folder is named [$(ls "$work/target")]"
fi
term_stop

# --- The same texts through a pipe: line mode passes their bytes on -------
printf 's\xc3\xa9cret pw\n' | "$MKSFX" --password-stdin --ask-dir -o "$work/both-installer" "$work/small" >/dev/null 2>&1
mkdir "$work/pipe"
(cd "$work/pipe" && printf 's\xc3\xa9cret pw\ncible-\xc3\xa9\ny\n' | ../both-installer >../pipe.out 2>&1)
expect_status "password and target through a pipe" "$?" 0
expect_tree "password and target through a pipe" "$work/pipe/cible-é" "$work/small"

journey_end
