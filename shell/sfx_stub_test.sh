#!/usr/bin/env bash
# The real extractor stub on its two front-ends: in a terminal (tmux, 80 x 24)
# and with its answers piped in (line mode). The archive asks for
# confirmation, the password and the target directory; the typed password
# must never be visible.
# Usage: sfx_stub_test.sh SFX MAKE_TEST_PROGRAM
set -euo pipefail
sfx=$1
make_program=$2
password=Tiger7

work=$(mktemp -d)
socket="sfxstub$$"
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cd "$work"
"$make_program" "$sfx" ./demo
dos_work="C:$(printf '%s' "$work" | tr '/' '\\')"

# A bare stub: the one report, status 1.
set +e
bare=$(printf '\n' | "$sfx" 2>&1)
rc=$?
set -e
[ "$rc" -eq 1 ] || fail "bare stub exit $rc"
grep -q "Invalid self-extracting archive. Cannot continue." <<<"$bare" || fail "bare stub: $bare"

# --- Line mode: the answers through a pipe.
mkdir lines
out=$(printf 'y\n%s\n%s\\lines\n' "$password" "$dos_work" | ./demo 2>&1 | cat)
[ -f lines/README.TXT ] || fail "line mode: README.TXT not extracted"$'\n'"$out"
[ "$(cat lines/SECRET.TXT)" = "The secret words." ] || fail "line mode: SECRET.TXT wrong"
grep -q "Would you like to proceed with the extraction?" <<<"$out" || fail "line mode: no question"
grep -q "Enter The Password" <<<"$out" || fail "line mode: no password prompt"
grep -q "Enter Target Path" <<<"$out" || fail "line mode: no target prompt"
if grep -q "$password" <<<"$out"; then fail "line mode shows the password"; fi

# --- Terminal: tmux, 80 x 24.
mkdir term
captures="$work/captures.txt"
: >"$captures"
# A tmux server can fail to come up on a busy machine: try again.
for try in 1 2 3; do
  tmux -L "$socket" new-session -d -x 80 -y 24 -s stub "cd '$work' && ./demo; echo \$? > '$work/rc'; sleep 60" && break
  [ "$try" = 3 ] && fail "terminal: tmux did not start"
  sleep 1
done
screen() { tmux -L "$socket" capture-pane -p -t stub; }
# Waits until the screen shows the text; keeps every capture.
wait_for() {
  for _ in $(seq 1 300); do
    s=$(screen)
    printf '%s\n' "$s" >>"$captures"
    if grep -qF -- "$1" <<<"$s"; then return 0; fi
    sleep 0.1
  done
  screen >&2
  fail "terminal: never showed '$1'"
}
wait_for "Would you like to proceed with the extraction?"
wait_for "Spine demo archive"
tmux -L "$socket" send-keys -t stub Enter
wait_for "Enter The Password"
tmux -L "$socket" send-keys -t stub "$password"
wait_for "******"
tmux -L "$socket" send-keys -t stub Enter
wait_for "Enter Target Path"
wait_for "$work  "  # proposed in the host's form; a typed DOS path is taken too
tmux -L "$socket" send-keys -t stub "${dos_work}\\term\\" Enter
for _ in $(seq 1 300); do
  [ -s rc ] && break
  screen >>"$captures"
  sleep 0.1
done
[ -s rc ] || fail "terminal: the run did not end"
[ "$(cat rc)" = 0 ] || fail "terminal: exit $(cat rc)"
[ "$(cat term/SECRET.TXT)" = "The secret words." ] || fail "terminal: SECRET.TXT wrong"
if grep -q "$password" "$captures"; then fail "terminal shows the password"; fi
echo "sfx stub: line mode and terminal runs passed"
