#!/usr/bin/env bash
# Progress records for a program that wraps the installer: the dialog in a
# terminal while a reader takes the records from a FIFO, --quiet through a
# pipe, entries kept under the never-overwrite policy and a No to "File
# Exists" as skip lines, Ctrl-C inside a large file, a slow reader, one that
# reads only after the run, one that goes away, --progress-file, and handles
# or files that are none. The records are checked against the files written
# (names as the format escapes them, counts, the done status).
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/fixtures.sh"

# --- The archive: names with spaces, controls, beyond ASCII; a large file ----
mkdir -p "$work/tree/docs"
printf 'read me\n' >"$work/tree/readme.txt"
printf 'two\n' >"$work/tree/two words.txt"
printf 'tab\n' >"$work/tree/tab	name"
printf 'feed\n' >"$work/tree/line
feed"
printf 'utf\n' >"$work/tree/café 日本.txt"
printf 'notes\n' >"$work/tree/docs/notes.txt"
# Text that Deflate takes some time to decode: about a second of progress.
head -c 200M /dev/urandom | base64 -w 76 >"$work/tree/docs/big.txt"
"$MKSFX" -q -1 --confirm -o "$work/installer" "$work/tree" >/dev/null || die "mksfx failed"
"$MKSFX" -q -1 -o "$work/plain" "$work/tree" >/dev/null || die "mksfx failed"

fresh() {
    rm -rf "${work:?}/$1"
    mkdir "$work/$1"
}

# --- The dialog in a terminal, the records read from a FIFO as they come -----
# Each line is stamped with the time it was read: at most ten progress
# lines a second.
fresh dialog
mkfifo "$work/records.fifo"
(while IFS= read -r line; do printf '%s %s\n' "$(date +%s%3N)" "$line"; done <"$work/records.fifo" >"$work/stamped.log") &
reader=$!
in_terminal dialog "$work/dialog" "../installer --progress-fd 3 3>../records.fifo"
term_wait "Would you like to proceed with the extraction?" || fail "dialog: the opening question was not shown"
term_screen >"$work/dialog.screen"
expect_text "dialog" "Self-Extracting" "$work/dialog.screen"
term_keys Enter
status=$(terminal_status)
wait "$reader"
expect_status "dialog" "$status" 0
expect_tree "dialog" "$work/dialog" "$work/tree"
cut -d' ' -f2- "$work/stamped.log" >"$work/dialog.log"
check_records "dialog" "$work/tree" "$work/dialog.log" 0 "all:$work/tree"
python3 - "$work/stamped.log" <<'PY' && ok "dialog: at most ten progress lines a second" || fail "dialog: progress lines too often"
import sys
rows = [l.rstrip("\n").split(" ", 1) for l in open(sys.argv[1], encoding="utf-8")]
span = (int(rows[-1][0]) - int(rows[0][0])) / 1000.0
n = sum(1 for _, l in rows if l.startswith("progress "))
print("    %d progress lines in %.2f s" % (n, span))
sys.exit(0 if n <= span * 10 + 2 else 1)
PY
term_stop

# --- --quiet --yes through a pipe: the records on one pipe, the text on another
fresh quiet
(cd "$work/quiet" && { ../plain --quiet --yes --progress-fd 3 3>&1 >../quiet.out 2>../quiet.err; echo $? >../quiet.rc; } | cat >../quiet.log)
expect_status "--quiet through a pipe" "$(cat "$work/quiet.rc")" 0
expect_tree "--quiet through a pipe" "$work/quiet" "$work/tree"
check_records "--quiet through a pipe" "$work/tree" "$work/quiet.log" 0 "all:$work/tree"
expect_no_text "--quiet through a pipe" "start " "$work/quiet.out"

# --- Skips: the never-overwrite policy keeps what is there; readme.txt, which
# was removed, is written again ---------------------------------------------
rm "$work/quiet/readme.txt"
printf 'mine\n' >"$work/quiet/two words.txt"
rc=0
(cd "$work/quiet" && ../plain --yes --overwrite never --progress-file ../never.log </dev/null >/dev/null 2>&1) || rc=$?
expect_status "never overwrite" "$rc" 0
expect_text "never overwrite" "mine" "$work/quiet/two words.txt"
expect_same "never overwrite" "$work/quiet/readme.txt" "$work/tree/readme.txt"
check_records "never overwrite" "$work/tree" "$work/never.log" 0 "file:readme.txt" "file:docs/" \
    "skip:two words.txt:exists" "skip:tab	name:exists" "skip:line
feed:exists" "skip:café 日本.txt:exists" "skip:docs/notes.txt:exists" "skip:docs/big.txt:exists"

# A No to "File Exists" in line mode (ask), Yes to the rest.
rc=0
(cd "$work/quiet" && printf 'y\nn\ny\ny\ny\ny\ny\n' | ../plain --overwrite ask --progress-file ../ask.log >../ask.out 2>&1) || rc=$?
expect_status "No to File Exists" "$rc" 0
expect_text "No to File Exists" "already exists" "$work/ask.out"
no_to=$(python3 - "$work/ask.out" <<'PY'
import re, sys
# The second "File: '...' already exists" question is the one answered No.
names = re.findall(r"File: '(.*?)' already exists", open(sys.argv[1], encoding="utf-8").read(), re.S)
print(names[1])
PY
)
no_to=${no_to#$work/quiet/}
expect_text "No to File Exists" "skip ${no_to} exists" "$work/ask.log"
expect_text "No to File Exists" "done 0" "$work/ask.log"

# --- Ctrl-C in the terminal inside the large file: skip incomplete, done 6 ----
fresh cancel
rm -f "$work/records.fifo" && mkfifo "$work/records.fifo"
cat "$work/records.fifo" >"$work/cancel.log" &
reader=$!
in_terminal cancel "$work/cancel" "sh -c 'echo \$\$ >../cancel.pid; exec ../plain --progress-fd 3 3>../records.fifo'"
for _ in $(seq 300); do [ -s "$work/cancel.pid" ] && break; sleep 0.1; done
pid=$(cat "$work/cancel.pid")
until grep -q '^file docs/big.txt$' "$work/cancel.log" 2>/dev/null && [ -s "$work/cancel/docs/big.txt" ]; do
    kill -0 "$pid" 2>/dev/null || break
done
kill -STOP "$pid"
if [ "$(stat -c %s "$work/cancel/docs/big.txt" 2>/dev/null || echo 0)" -lt "$(stat -c %s "$work/tree/docs/big.txt")" ]; then
    ok "Ctrl-C: stopped inside big.txt"; else fail "Ctrl-C: big.txt was complete before the run could be stopped"; fi
term_keys C-c
kill -CONT "$pid"
term_wait "User aborted." && term_keys Enter
status=$(terminal_status)
wait "$reader"
expect_status "Ctrl-C inside a file" "$status" 6
expect_absent "Ctrl-C inside a file" "$work/cancel/docs/big.txt"
expect_text "Ctrl-C inside a file" "skip docs/big.txt incomplete" "$work/cancel.log"
if [ "$(tail -n 1 "$work/cancel.log")" = "done 6" ]; then ok "Ctrl-C inside a file: done 6 last"; else
    fail "Ctrl-C inside a file: last line $(tail -n 1 "$work/cancel.log")"; fi
term_stop

# --- A slow reader: the run ends while it still has lines to read ------------
fresh slow
(cd "$work/slow" && { ../plain -q -y --progress-fd 3 3>&1 >/dev/null 2>&1; echo $? >../slow.rc; } |
    while IFS= read -r line; do
        printf '%s %s\n' "$([ -e ../slow.rc ] && echo after || echo during)" "$line"
        sleep 0.2
    done >../slow.stamped)
expect_status "slow reader" "$(cat "$work/slow.rc")" 0
expect_tree "slow reader" "$work/slow" "$work/tree"
cut -d' ' -f2- "$work/slow.stamped" >"$work/slow.log"
check_records "slow reader" "$work/tree" "$work/slow.log" 0 "all:$work/tree"
after=$(grep -c '^after ' "$work/slow.stamped")
if [ "$after" -gt 0 ]; then ok "slow reader: the run ended with $after lines still unread"; else
    fail "slow reader: the run waited for every line to be read"; fi

# --- A reader that reads nothing until the run has ended ----------------------
fresh late
(cd "$work/late" && { timeout 120 ../plain -q -y --progress-fd 3 3>&1 >/dev/null 2>&1; echo $? >../late.rc; } |
    { for _ in $(seq 1200); do [ -e ../late.rc ] && break; sleep 0.1; done; cat >../late.log; })
expect_status "reader after the run" "$(cat "$work/late.rc")" 0
check_records "reader after the run" "$work/tree" "$work/late.log" 0 "all:$work/tree"

# --- A reader that goes away: the run goes on to its end ----------------------
fresh gone
(cd "$work/gone" && { ../plain -q -y --progress-fd 3 3>&1 >/dev/null 2>&1; echo $? >../gone.rc; } | true)
expect_status "reader gone" "$(cat "$work/gone.rc")" 0
expect_tree "reader gone" "$work/gone" "$work/tree"

# --- --progress-file: emptied, never through a link; --test -------------------
fresh file
printf 'old records that are longer than the new ones%.0s\n' $(seq 2000) >"$work/file.log"
rc=0
(cd "$work/file" && ../plain -q -y --test --progress-file ../file.log </dev/null >/dev/null 2>&1) || rc=$?
expect_status "--test with --progress-file" "$rc" 0
check_records "--test with --progress-file" "$work/tree" "$work/file.log" 0 "all:$work/tree"
printf 'precious\n' >"$work/precious"
ln -s ../precious "$work/file/link.log"
rc=0
(cd "$work/file" && ../plain -q -y --progress-file link.log </dev/null >../link.out 2>../link.err) || rc=$?
expect_status "--progress-file through a link" "$rc" 64
expect_text "--progress-file through a link" "cannot make the progress file 'link.log'" "$work/link.err"
expect_text "--progress-file through a link" "precious" "$work/precious"
expect_absent "--progress-file through a link" "$work/file/readme.txt"

# --- Handles that are none: wrong usage before anything is done ---------------
for case in "not open:--progress-fd 9" "read-only:--progress-fd 4 4<$work/precious" "no number:--progress-fd three"; do
    name=${case%%:*}
    fresh bad
    rc=0
    (cd "$work/bad" && eval "../plain -y ${case#*:}" </dev/null >../bad.out 2>../bad.err) || rc=$?
    expect_status "--progress-fd $name" "$rc" 64
    expect_text "--progress-fd $name" "(see --help)" "$work/bad.err"
    if [ -z "$(ls -A "$work/bad")" ]; then ok "--progress-fd $name: nothing written"; else fail "--progress-fd $name: wrote files"; fi
done

journey_end
