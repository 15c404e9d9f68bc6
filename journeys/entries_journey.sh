#!/usr/bin/env bash
# What happens to each entry, and exit statuses that tell the truth: a run
# cancelled or ended inside a file leaves no cut file under its name; a
# target nothing can be written to, and entries skipped on the way, never
# end with 0; nameless and duplicate entries are skipped and marked; --test
# and --list judge names as a run does.
source "$(dirname "$0")/lib.sh"

# --- An archive with a large file between two small ones -------------------
mkdir -p "$work/large"
echo first >"$work/large/a-first.txt"
head -c 300M /dev/urandom >"$work/large/big.bin"
echo after >"$work/large/z-after.txt"
"$MKSFX" --store -o "$work/large-installer" "$work/large" >/dev/null

# wait_then_stop PID FILE: once FILE has its first bytes (the run is inside
# it), stops the process so that what follows meets it there.
wait_then_stop() {
    local pid=$1 file=$2
    until [ -s "$file" ]; do
        kill -0 "$pid" 2>/dev/null || return 1
    done
    kill -STOP "$pid"
    local size
    size=$(stat -c %s "$file")
    if [ "$size" -lt "$(stat -c %s "$work/large/big.bin")" ]; then
        ok "stopped inside big.bin at $size bytes"
    else
        fail "big.bin was complete before the run could be stopped"
    fi
}

# Ctrl-C in the terminal in the middle of big.bin.
mkdir "$work/cancel"
in_terminal cancel "$work/cancel" "sh -c 'echo \$\$ >../cancel.pid; exec ../large-installer'"
until [ -s "$work/cancel.pid" ]; do :; done
wait_then_stop "$(cat "$work/cancel.pid")" "$work/cancel/big.bin"
term_keys C-c
kill -CONT "$(cat "$work/cancel.pid")"
term_wait "User aborted." && term_keys Enter
status=$(terminal_status)
expect_status "Ctrl-C inside a file" "$status" 6
expect_absent "Ctrl-C inside a file" "$work/cancel/big.bin"
expect_same "Ctrl-C inside a file" "$work/cancel/a-first.txt" "$work/large/a-first.txt"
expect_absent "Ctrl-C inside a file" "$work/cancel/z-after.txt"
term_stop

# The same through a pipe: an interrupt inside the file, and a write that
# comes up short (a file-size limit stands for a full disk).
mkdir "$work/pipe"
(cd "$work/pipe" && exec ../large-installer --yes </dev/null >../pipe.out 2>&1) &
pid=$!
wait_then_stop "$pid" "$work/pipe/big.bin"
kill -INT "$pid"
kill -CONT "$pid"
wait "$pid"
expect_status "interrupt through a pipe" "$?" 6
expect_text "interrupt through a pipe" "User aborted." "$work/pipe.out"
expect_absent "interrupt through a pipe" "$work/pipe/big.bin"
expect_same "interrupt through a pipe" "$work/pipe/a-first.txt" "$work/large/a-first.txt"

rm -rf "$work/pipe"
mkdir "$work/pipe"
(cd "$work/pipe" && trap '' XFSZ && ulimit -f 10240 && exec ../large-installer --yes </dev/null >../pipe.out 2>&1)
expect_status "disk full through a pipe" "$?" 8
expect_text "disk full through a pipe" "Out of disk space writing file:" "$work/pipe.out"
expect_absent "disk full through a pipe" "$work/pipe/big.bin"
expect_same "disk full through a pipe" "$work/pipe/a-first.txt" "$work/large/a-first.txt"
rm -rf "$work/pipe" "$work/cancel" "$work/large-installer" "$work/large/big.bin"

journey_end
