#!/usr/bin/env bash
# The terminal front-end in tmux (80 x 24): the question box, the input box,
# dialog 101 with both bars, Ctrl-C as Cancel, and the terminal given back
# after a normal end and after SIGTERM. With SFX_CAPTURE set, the coloured
# capture of dialog 101 is written there (for the screenshot).
set -u
demo="$1"
command -v tmux >/dev/null || { echo "tmux missing"; exit 1; }
work=$(mktemp -d)
socket="sfxtest$$"
t() { tmux -L "$socket" "$@"; }
cleanup() { t kill-server 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail=0
screen() { t capture-pane -p -t demo; }
# A tmux server can fail to come up on a busy machine: try again.
start() {
    for _ in 1 2 3; do
        t new-session "$@" && return 0
        sleep 1
    done
    echo "FAIL: tmux did not start"; exit 1
}
wait_for() {  # text; up to 30 seconds (a loaded machine is slow)
    for _ in $(seq 300); do
        screen | grep -qF -- "$1" && return 0
        sleep 0.1
    done
    echo "FAIL: never saw [$1]"; screen; fail=1; return 1
}

start -d -s demo -x 80 -y 24 \
    "TERM=tmux-256color; export TERM; stty -g >$work/before; $demo hold 2>$work/out; stty -g >$work/after; echo EXITED; sleep 60"
wait_for "Do you want to continue?"
screen | grep -qF "<  Yes   >" || { echo "FAIL: no Yes button"; fail=1; }
t send-keys -t demo Enter
wait_for "Extract the files to:"
wait_for "/SFXDEMO"
t send-keys -t demo End 'X' Enter
wait_for "Percent Complete"
wait_for "35%"
wait_for "60%"
screen | grep -qF "/SFXDEMO/" || { echo "FAIL: no path"; fail=1; }
capture=$(t capture-pane -e -p -t demo)
# Colours: the bars' blue and the figures' yellow are there.
grep -q $'\e\[[0-9;]*44m\|48;5;21m\|48;2;0;0;255m' <<<"$capture" || { echo "FAIL: no blue bar in capture"; fail=1; }
if [ -n "${SFX_CAPTURE:-}" ]; then printf '%s\n' "$capture" >"$SFX_CAPTURE"; fi
t send-keys -t demo C-c
wait_for "User aborted. Cannot continue."
t send-keys -t demo Enter
wait_for "EXITED"
grep -qF "question=6 input=1 text=/SFXDEMOX dialog=2" "$work/out" || { echo "FAIL: result"; cat "$work/out"; fail=1; }
cmp -s "$work/before" "$work/after" || { echo "FAIL: terminal modes not restored"; fail=1; }
screen | grep -qF "Percent Complete" && { echo "FAIL: dialog left on the screen"; fail=1; }
t kill-session -t demo

# SIGTERM while the dialog is up: the terminal still comes back.
start -d -s demo -x 80 -y 24 \
    "TERM=tmux-256color; export TERM; stty -g >$work/before; sh -c 'echo \$\$ >$work/pid; exec $demo hold'; stty -g >$work/after; echo EXITED; sleep 60"
wait_for "Do you want to continue?"
t send-keys -t demo Enter
wait_for "Extract the files to:"
t send-keys -t demo Enter
wait_for "Percent Complete"
kill -TERM "$(cat "$work/pid")"
wait_for "EXITED"
cmp -s "$work/before" "$work/after" || { echo "FAIL: terminal modes not restored after SIGTERM"; fail=1; }
screen | grep -qF "Percent Complete" && { echo "FAIL: dialog left on the screen after SIGTERM"; fail=1; }
exit $fail
