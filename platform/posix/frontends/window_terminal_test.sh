#!/usr/bin/env bash
# The terminal front-end in tmux (80 x 24): the question box, the input box,
# dialog 101 with both bars, Ctrl-C as Cancel, and the terminal given back
# after a normal end and after SIGTERM. With SFX_CAPTURE set, the coloured
# capture of dialog 101 is written there (for the screenshot).
set -u
demo="$1"
source "$(dirname "$0")/../../../scripts/lib.sh"
command -v tmux >/dev/null || { echo "tmux missing"; exit 1; }
work=$(mktemp -d)
cleanup() { term_cleanup; rm -rf "$work"; }
trap cleanup EXIT
start() { term_start demo 80 24 "$1" || exit 1; }

start "TERM=tmux-256color; export TERM; stty -g >$work/before; $demo hold 2>$work/out; stty -g >$work/after; echo EXITED"
term_wait "Do you want to continue?"
term_screen | grep -qF "<  Yes   >" || fail "no Yes button"
term_keys Enter
term_wait "Extract the files to:"
term_wait "/SFXDEMO"
term_keys End 'X' Enter
term_wait "Percent Complete"
term_wait "35%"
term_wait "60%"
term_screen | grep -qF "/SFXDEMO/" || fail "no path"
capture=$(term_screen -e)
# Colours: the bars' blue and the figures' yellow are there.
grep -q $'\e\[[0-9;]*44m\|48;5;21m\|48;2;0;0;255m' <<<"$capture" || fail "no blue bar in capture"
if [ -n "${SFX_CAPTURE:-}" ]; then printf '%s\n' "$capture" >"$SFX_CAPTURE"; fi
term_keys C-c
term_wait "User aborted. Cannot continue."
term_keys Enter
term_wait "EXITED"
grep -qF "question=6 input=1 text=/SFXDEMOX dialog=2" "$work/out" || { fail "result"; cat "$work/out"; }
cmp -s "$work/before" "$work/after" || fail "terminal modes not restored"
term_screen | grep -qF "Percent Complete" && fail "dialog left on the screen"
term_stop

# SIGTERM while the dialog is up: the terminal still comes back.
start "TERM=tmux-256color; export TERM; stty -g >$work/before; sh -c 'echo \$\$ >$work/pid; exec $demo hold'; stty -g >$work/after; echo EXITED"
term_wait "Do you want to continue?"
term_keys Enter
term_wait "Extract the files to:"
term_keys Enter
term_wait "Percent Complete"
kill -TERM "$(cat "$work/pid")"
term_wait "EXITED"
cmp -s "$work/before" "$work/after" || fail "terminal modes not restored after SIGTERM"
term_screen | grep -qF "Percent Complete" && fail "dialog left on the screen after SIGTERM"
[ "$failures" -eq 0 ]
