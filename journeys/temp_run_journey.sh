#!/usr/bin/env bash
# An installer that runs from a temporary folder (`mksfx --temp --run
# setup.sh`), as a person meets it: in a terminal and through a pipe the
# program runs in a fresh private folder under $TMPDIR and the folder is gone
# afterwards, the exit status the program's; Cancel in the middle, Ctrl-C
# and SIGTERM while the program runs remove it too (the program has the
# signal first and ends before the folder goes); --keep says where and
# keeps it, --target DIR extracts to DIR and keeps it, --no-run is refused;
# a $TMPDIR mounted noexec is passed over for $XDG_RUNTIME_DIR, and with no
# place left the run says so with status 14.
source "$(dirname "$0")/lib.sh"

tmp=$work/tmp
mkdir "$tmp" "$work/src" "$work/here"
# The program: where it runs, its folder's mode, then the status it is given.
cat >"$work/src/setup.sh" <<'EOF'
#!/bin/sh
echo "setup.sh runs in $PWD"
echo "$PWD" >"$MARK"
stat -c %a . >>"$MARK"
cat data/part.txt >>"$MARK"
exit "${CODE:-0}"
EOF
# A program that waits to be stopped: its parent's process number (the
# installer's) for the signal, and whether its folder was still there when
# the signal came.
cat >"$work/src/wait.sh" <<'EOF'
#!/bin/sh
echo "$PPID" >"$MARK.pid"
trap '[ -f "$PWD/wait.sh" ] && echo "folder there" >>"$MARK"; exit 3' TERM
trap '[ -f "$PWD/wait.sh" ] && echo "interrupted, folder there" >>"$MARK"; exit 4' INT
echo "$PWD" >"$MARK"
echo "wait.sh is waiting"
while :; do sleep 0.1; done
EOF
chmod 755 "$work/src/setup.sh" "$work/src/wait.sh"
mkdir "$work/src/data"
echo "the part" >"$work/src/data/part.txt"
"$MKSFX" -q --temp --run setup.sh -o "$work/installer" "$work/src"
"$MKSFX" -q --temp --run wait.sh -o "$work/waiter" "$work/src"

# gone NAME: nothing is left under $TMPDIR.
gone() {
    if [ -z "$(ls -A "$tmp")" ]; then ok "$1: the temporary folder is gone"; else
        fail "$1: left in \$TMPDIR: $(ls -A "$tmp")"
    fi
}
# ran_in NAME: setup.sh ran in a folder sfx-* of $TMPDIR, mode 700, with the
# archive's files beside it.
ran_in() {
    local dir mode part
    { read -r dir; read -r mode; read -r part; } <"$work/mark"
    case $dir in
        "$tmp"/sfx-??????) ok "$1: ran in $dir" ;;
        *) fail "$1: ran in [$dir], not in a fresh folder of \$TMPDIR" ;;
    esac
    [ "$mode" = 700 ] && ok "$1: the folder was private (700)" || fail "$1: the folder's mode was $mode"
    [ "$part" = "the part" ] && ok "$1: beside its files" || fail "$1: data/part.txt was [$part]"
    ran_dir=$dir
}
env_vars="TMPDIR='$tmp' MARK='$work/mark'"

# 1. In a terminal: nothing asked, the program's output and status.
in_terminal temp "$work/here" "$env_vars CODE=7 ../installer"
status=$(terminal_status)
screen=$(term_screen)
expect_status "terminal" "$status" 7
expect_text "terminal" "setup.sh runs in $tmp/sfx-" <<<"$screen"
ran_in "terminal"
gone "terminal"
expect_absent "terminal" "$work/here/setup.sh"
term_stop

# 2. Through a pipe.
rm -f "$work/mark"
status=0
(cd "$work/here" && TMPDIR=$tmp MARK=$work/mark CODE=0 ../installer </dev/null 2>&1 | cat >"$work/pipe.txt"
    exit "${PIPESTATUS[0]}") || status=$?
expect_status "pipe" "$status" 0
expect_text "pipe" "setup.sh runs in $tmp/sfx-" "$work/pipe.txt"
ran_in "pipe"
gone "pipe"

# 3. Cancel in the middle: an entry that would leave the folder ("Unsafe
#    File Name", OK or Cancel) comes before the program; Cancel ends the run.
python3 - "$work" "$journey_root/testing" <<'PY'
import sys
work = sys.argv[1]
sys.path.insert(0, sys.argv[2])
from hand_zip import *
TEMP = 0x80
entries = [f(b"first.txt"), f(b"../evil.txt"), unix_file(b"setup.sh", b"#!/bin/sh\necho ran >\"$MARK\"\n", 0o100755)]
write_cases(work, {"cancel": (entries, TEMP | PREFIX, b"setup.sh")})
PY
"$SFX_RESOURCES" append-archive "$SFX" "$work/cancelled" "$work/cancel.res" >/dev/null || fail "sfx_resources"
chmod +x "$work/cancelled"
rm -f "$work/mark"
in_terminal cancel "$work/here" "$env_vars ../cancelled"
if term_wait "Unsafe File Name"; then
    # The folder is there while the box asks, with the first entry in it.
    [ -f "$(echo "$tmp"/sfx-*/first.txt)" ] && ok "cancel: the folder holds the first entry meanwhile" ||
        fail "cancel: no folder with first.txt under \$TMPDIR while the box asks"
    term_keys Escape
    term_wait "User aborted" && term_keys Enter
fi
status=$(terminal_status)
expect_status "cancel" "$status" 6
expect_absent "cancel" "$work/mark"
expect_absent "cancel" "$work/evil.txt"
gone "cancel"
term_stop

# 4. SIGTERM to the installer while its program runs: the program has it
#    first (its folder still there), ends with its own status, then the
#    folder goes.
rm -f "$work/mark" "$work/mark.pid"
in_terminal term "$work/here" "$env_vars ../waiter"
if term_wait "wait.sh is waiting"; then
    kill -TERM "$(cat "$work/mark.pid")"
fi
status=$(terminal_status)
expect_status "SIGTERM" "$status" 3
expect_text "SIGTERM" "folder there" "$work/mark"
gone "SIGTERM"
term_stop

# 5. Ctrl-C while the program runs: the program's to handle, then the same.
rm -f "$work/mark" "$work/mark.pid"
in_terminal interrupt "$work/here" "$env_vars ../waiter"
if term_wait "wait.sh is waiting"; then
    term_keys C-c
fi
status=$(terminal_status)
expect_status "Ctrl-C" "$status" 4
expect_text "Ctrl-C" "interrupted, folder there" "$work/mark"
gone "Ctrl-C"
term_stop

# 6. SIGTERM through a pipe, the program started without a terminal.
rm -f "$work/mark" "$work/mark.pid"
(cd "$work/here" && TMPDIR=$tmp MARK=$work/mark ../waiter </dev/null >"$work/pipe-term.txt" 2>&1) &
waiter=$!
for _ in $(seq 300); do [ -s "$work/mark.pid" ] && break; sleep 0.1; done
[ -s "$work/mark.pid" ] && kill -TERM "$(cat "$work/mark.pid")"
status=0
wait "$waiter" || status=$?
expect_status "pipe, SIGTERM" "$status" 3
gone "pipe, SIGTERM"

# 7. --keep: says where, and the folder stays with the files.
status=0
(cd "$work/here" && TMPDIR=$tmp MARK=$work/mark ../installer --keep </dev/null >"$work/keep.txt" 2>&1) || status=$?
expect_status "--keep" "$status" 0
kept=$(sed -n 's/^The temporary folder is kept after the run (--keep): //p' "$work/keep.txt")
ran_in "--keep"
if [ -n "$kept" ] && [ "$kept" = "$ran_dir" ] && [ -f "$kept/data/part.txt" ]; then
    ok "--keep: said $kept, which stays with the files"
else
    fail "--keep: said [$kept]; ran in $ran_dir"
fi
rm -rf "$kept"

# 8. --target DIR: extracted and run there, and kept.
status=0
(cd "$work/here" && TMPDIR=$tmp MARK=$work/mark ../installer --target "$work/chosen" </dev/null >/dev/null 2>&1) ||
    status=$?
expect_status "--target" "$status" 0
[ "$(head -1 "$work/mark")" = "$work/chosen" ] && ok "--target: ran in the folder given" ||
    fail "--target: ran in $(head -1 "$work/mark")"
expect_same "--target" "$work/chosen/data/part.txt" "$work/src/data/part.txt"
gone "--target"

# 9. --no-run: refused, one line, nothing made.
status=0
(cd "$work/here" && TMPDIR=$tmp ../installer --no-run </dev/null >"$work/norun.txt" 2>&1) || status=$?
expect_status "--no-run" "$status" 64
expect_text "--no-run" "--no-run cannot be given for this archive: it runs its program from a temporary folder" \
    "$work/norun.txt"
gone "--no-run"

# 10. --list, the stub's and mksfx's.
"$work/installer" --list </dev/null >"$work/list.txt" 2>&1
expect_text "--list" "setup.sh, runs from a temporary folder, removed afterwards" "$work/list.txt"
"$MKSFX" --list "$work/installer" >"$work/mksfx-list.txt"
expect_text "mksfx --list" "Options: run-in-target temp overwrite=ask" "$work/mksfx-list.txt"

# 11. mksfx --temp without --run: a usage error.
status=0
"$MKSFX" -q --temp -o "$work/no-command" "$work/src" >"$work/mksfx.txt" 2>&1 || status=$?
expect_status "mksfx --temp without --run" "$status" 1
expect_text "mksfx --temp without --run" "--temp needs --run CMD" "$work/mksfx.txt"
expect_absent "mksfx --temp without --run" "$work/no-command"

# 12. noexec: $TMPDIR on a file system mounted noexec is passed over for
#     $XDG_RUNTIME_DIR; with the installer's own folder read-only as well,
#     no place serves: one line, status 14, nothing extracted. (A mount
#     namespace of its own, where the machine allows one.)
if unshare -rm true 2>/dev/null; then
    mkdir -p "$work/noexec" "$work/runtime" "$work/ro"
    cat >"$work/mounted.sh" <<EOF
set -e
mount -t tmpfs -o noexec tmpfs '$work/noexec'
mount -t tmpfs tmpfs '$work/ro'
cp '$work/installer' '$work/ro/installer'
mount -o remount,ro,bind '$work/ro'
cd '$work/here'
set +e
TMPDIR='$work/noexec' XDG_RUNTIME_DIR='$work/runtime' MARK='$work/mark' '$work/ro/installer' </dev/null >'$work/nx1.txt' 2>&1
echo \$? >'$work/nx1.status'
ls -A '$work/noexec' >'$work/nx1.left'
TMPDIR='$work/noexec' XDG_RUNTIME_DIR= MARK='$work/mark2' '$work/ro/installer' </dev/null >'$work/nx2.txt' 2>&1
echo \$? >'$work/nx2.status'
ls -A '$work/noexec' '$work/ro' >'$work/nx2.left'
EOF
    unshare -rm sh "$work/mounted.sh" || fail "noexec: the mounts could not be made"
    expect_status "noexec \$TMPDIR" "$(cat "$work/nx1.status")" 0
    case $(head -1 "$work/mark") in
        "$work/runtime"/sfx-??????) ok "noexec \$TMPDIR: ran from \$XDG_RUNTIME_DIR" ;;
        *) fail "noexec \$TMPDIR: ran in $(head -1 "$work/mark")" ;;
    esac
    [ -z "$(ls -A "$work/runtime")" ] && ok "noexec \$TMPDIR: the folder is gone" || fail "noexec: left $(ls -A "$work/runtime")"
    expect_status "no place" "$(cat "$work/nx2.status")" 14
    expect_text "no place" "No folder to run this installer's program from" "$work/nx2.txt"
    [ "$(grep -c . "$work/nx2.txt")" -le 4 ] && ok "no place: a short say" || fail "no place: $(cat "$work/nx2.txt")"
    expect_absent "no place" "$work/mark2"
    [ "$(cat "$work/nx2.left")" = "$(printf '%s:\n\n%s:\ninstaller' "$work/noexec" "$work/ro")" ] &&
        ok "no place: nothing extracted" || fail "no place: left $(cat "$work/nx2.left")"
else
    echo "skip: no mount namespace here for the noexec trial (the unit tests judge it)"
fi

journey_end
