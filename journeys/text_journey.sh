#!/usr/bin/env bash
# What the installer shows, as a person meets it: an archive whose names and
# description carry terminal sequences (a title, a clear screen) run through
# a pipe, listed, tested and run in a terminal. No byte of those sequences
# reaches the output, the names on disk stay the archive's own, UTF-8 names
# read as they are written, each box is told once, and paths are Linux paths.
source "$(dirname "$0")/lib.sh"

esc=$'\e'
evil_name=$'\e]0;pwned\a.txt'
src=$work/src
mkdir -p "$src/t5/deep/new"
printf 'title\n' >"$src/$evil_name"
printf 'cafe\n' >"$src/café.txt"
printf 'deep\n' >"$src/t5/deep/new/café.txt"
description=$'Hostile \e[2J\e]0;pwned\a tools\nInstalls to C:\\Program Files\\x'
"$MKSFX" --description "$description" -o "$work/inst" "$src" >/dev/null

# no_escape NAME FILE: not one ESC byte in the output.
no_escape() {
    if grep -q "$esc" "$2"; then
        fail "$1: ESC reaches the output:"
        grep -n "$esc" "$2" | od -c | head -5 | sed 's/^/    /' >&2
    else
        ok "$1: no ESC in $(wc -c <"$2") bytes"
    fi
}

# --- Through a pipe: the run told as lines --------------------------------------
mkdir "$work/pipe"
(cd "$work/pipe" && ../inst </dev/null 2>&1 | cat >"$work/pipe.txt"; echo "${PIPESTATUS[0]}" >"$work/pipe.rc")
expect_status "pipe" "$(cat "$work/pipe.rc")" 0
no_escape "pipe" "$work/pipe.txt"
expect_text "pipe" "== Self-Extracting: $work/inst ==" "$work/pipe.txt"
expect_text "pipe" "Processing File: t5/deep/new/café.txt" "$work/pipe.txt"
expect_text "pipe: the description's own backslashes" 'Installs to C:\Program Files\x' "$work/pipe.txt"
expect_text "pipe: the sequences shown marked" "Hostile �[2J�]0;pwned� tools" "$work/pipe.txt"
expect_same "pipe: the name on disk is the archive's bytes" "$work/pipe/$evil_name" "$src/$evil_name"
expect_tree "pipe" "$work/pipe" "$src"

# --- --list and --test --------------------------------------------------------
(cd "$work/pipe" && ../inst --list >"$work/list.txt" 2>&1)
expect_status "--list" "$?" 0
no_escape "--list" "$work/list.txt"
expect_text "--list" "  café.txt" "$work/list.txt"
expect_text "--list" "  t5/deep/new/café.txt" "$work/list.txt"
expect_text "--list" "  �]0;pwned�.txt" "$work/list.txt"
(cd "$work/pipe" && ../inst --test >"$work/test.txt" 2>&1)
expect_status "--test" "$?" 0
no_escape "--test" "$work/test.txt"
expect_text "--test" "Tested 6 entries: no faults." "$work/test.txt"

# mksfx looks into the same archive: its listing and test show the names too.
"$MKSFX" --list "$work/inst" >"$work/mksfx-list.txt" 2>&1
expect_status "mksfx --list" "$?" 0
no_escape "mksfx --list" "$work/mksfx-list.txt"
expect_text "mksfx --list" "  �]0;pwned�.txt" "$work/mksfx-list.txt"
"$MKSFX" --test "$work/inst" >"$work/mksfx-test.txt" 2>&1
expect_status "mksfx --test" "$?" 0
no_escape "mksfx --test" "$work/mksfx-test.txt"

# --- An error box through a pipe with 2>&1: told once ------------------------
# The files are there: "File Exists", cancelled by the end of input, then
# the "Critical Error" box.
(cd "$work/pipe" && ../inst </dev/null >"$work/twice.txt" 2>&1)
expect_status "box once" "$?" 6
no_escape "box once" "$work/twice.txt"
count=$(grep -c "User aborted. Cannot continue." "$work/twice.txt")
prompts=$(grep -o "\[OK\]? " "$work/twice.txt" | wc -l)
if [ "$count" = 1 ] && [ "$prompts" = 1 ]; then ok "box once: the report and its [OK]? once each"; else
    fail "box once: the report $count times, [OK]? $prompts times"
    sed 's/^/    | /' "$work/twice.txt" >&2
fi
expect_text "box once: the path in the box" "already exists." "$work/twice.txt"
expect_no_text "box once: no drive form" 'C:\t5' "$work/twice.txt"

# --- In a terminal: the title stays, the dialog shows Linux paths -------------
mkdir "$work/term"
in_terminal list "$work/term" "printf '\\033]2;journey\\033\\\\'; ../inst --list"
status=$(terminal_status)
expect_status "terminal --list" "$status" 0
title=$(term display -p -t "$term_session" '#{pane_title}')
if [ "$title" = journey ]; then ok "terminal --list: the title is still [$title]"; else
    fail "terminal --list: the title became [$title]"
fi
expect_text "terminal --list" "café.txt" <<<"$(term_screen)"
term_stop

mkdir -p "$work/term/t5/deep/new"
printf 'old\n' >"$work/term/t5/deep/new/café.txt"
in_terminal run "$work/term" "printf '\\033]2;journey\\033\\\\'; ../inst"
term_wait "already exists"
screen=$(term_screen)
expect_text "terminal" "Self-Extracting: $work/inst" <<<"$screen"
expect_text "terminal" "File: 't5/deep/new/café.txt' already" <<<"$screen"
expect_no_text "terminal: no drive form" 'C:\t' <<<"$screen"
expect_no_text "terminal: no backslashed path" 't5\deep' <<<"$screen"
term_keys Enter
status=$(terminal_status)
expect_status "terminal" "$status" 0
title=$(term display -p -t "$term_session" '#{pane_title}')
if [ "$title" = journey ]; then ok "terminal: the title is still [$title]"; else
    fail "terminal: the title became [$title]"
fi
expect_tree "terminal" "$work/term" "$src"
term_stop

# The file being written, behind the box that says the run is done (it
# covers all but the path's start).
"$MKSFX" --announce --description "$description" -o "$work/inst-done" "$src" >/dev/null
mkdir "$work/done"
in_terminal done "$work/done" "../inst-done"
term_wait "Click OK to exit."
screen=$(term_screen)
expect_text "terminal, done" "Processing File:│t5/de" <<<"$screen"
expect_no_text "terminal, done: no drive form" 'C:	' <<<"$screen"
term_keys Enter
expect_status "terminal, done" "$(terminal_status)" 0
expect_tree "terminal, done" "$work/done" "$src"
term_stop

journey_end
