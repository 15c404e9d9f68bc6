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

source "$(dirname "$0")/../scripts/lib.sh"
work=$(mktemp -d)
trap 'term_cleanup; rm -rf "$work"' EXIT

cd "$work"
"$make_program" "$sfx" ./demo
dos_work="C:$(printf '%s' "$work" | tr '/' '\\')"

# A bare stub: the one report, status 1.
set +e
bare=$(printf '\n' | "$sfx" 2>&1)
rc=$?
set -e
[ "$rc" -eq 1 ] || die "bare stub exit $rc"
grep -q "Invalid self-extracting archive. Cannot continue." <<<"$bare" || die "bare stub: $bare"

# --- Line mode: the answers through a pipe.
mkdir lines
out=$(printf 'y\n%s\n%s\\lines\n' "$password" "$dos_work" | ./demo 2>&1 | cat)
[ -f lines/README.TXT ] || die "line mode: README.TXT not extracted"$'\n'"$out"
[ "$(cat lines/SECRET.TXT)" = "The secret words." ] || die "line mode: SECRET.TXT wrong"
grep -q "Would you like to proceed with the extraction?" <<<"$out" || die "line mode: no question"
grep -q "Enter The Password" <<<"$out" || die "line mode: no password prompt"
grep -q "Enter Target Path" <<<"$out" || die "line mode: no target prompt"
if grep -q "$password" <<<"$out"; then die "line mode shows the password"; fi

# --- Terminal: tmux, 80 x 24.
mkdir term
captures="$work/captures.txt"
: >"$captures"
term_start stub 80 24 "cd '$work' && ./demo; echo \$? > '$work/rc'" || die "terminal: tmux did not start"
screen() { term_screen; }
# Waits until the screen shows the text; keeps every capture.
wait_for() {
  for _ in $(seq 1 300); do
    s=$(screen)
    printf '%s\n' "$s" >>"$captures"
    if grep -qF -- "$1" <<<"$s"; then return 0; fi
    sleep 0.1
  done
  screen >&2
  die "terminal: never showed '$1'"
}
wait_for "Would you like to proceed with the extraction?"
wait_for "Spine demo archive"
term_keys Enter
wait_for "Enter The Password"
term_keys "$password"
wait_for "******"
term_keys Enter
wait_for "Enter Target Path"
wait_for "$work  "  # proposed in the host's form; a typed DOS path is taken too
term_keys "${dos_work}\\term\\" Enter
for _ in $(seq 1 300); do
  [ -s rc ] && break
  screen >>"$captures"
  sleep 0.1
done
[ -s rc ] || die "terminal: the run did not end"
[ "$(cat rc)" = 0 ] || die "terminal: exit $(cat rc)"
[ "$(cat term/SECRET.TXT)" = "The secret words." ] || die "terminal: SECRET.TXT wrong"
if grep -q "$password" "$captures"; then die "terminal shows the password"; fi
echo "sfx stub: line mode and terminal runs passed"
