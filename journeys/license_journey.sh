#!/usr/bin/env bash
# A licence to accept (mksfx --license), as a person meets it: in a terminal
# it comes first, scrolls with the keys and the mouse wheel (xterm reports
# sent as the terminal sends them), Enter alone does not accept, Tab reaches
# "I Agree"; Cancel and Escape end with status 6 and nothing written.
# Through a pipe the text is printed and y, N or no answer decide; --yes
# does not accept it, --accept does; --list prints it; mksfx refuses what is
# no licence, and the extractor an archive whose licence is missing or
# damaged.
source "$(dirname "$0")/lib.sh"

export LC_ALL=C.UTF-8

mkdir -p "$work/tree/docs"
printf 'read me\n' >"$work/tree/readme.txt"
printf 'caf\xc3\xa9\n' >"$work/tree/docs/notes.txt"
# Sixty numbered clauses after a paragraph the box must wrap, and a
# terminal sequence that must never reach the terminal raw.
{
    printf 'Licence of the sample tools\n\n'
    printf 'This paragraph is long enough to be wrapped by the text box, word by word, at the blanks between its words and never inside one of them.\n\n'
    printf 'Title \033]0;pwned\007 stays.\n'
    for i in $(seq 1 60); do printf 'Clause %d. You may do thing %d.\n' "$i" "$i"; done
} >"$work/terms.txt"
"$MKSFX" -q --license "$work/terms.txt" --confirm --description "Sample tools" -o "$work/installer" "$work/tree" \
    >/dev/null
expect_status "mksfx --license" "$?" 0

# fresh NAME: an empty folder to run in.
fresh() {
    rm -rf "${work:?}/$1"
    mkdir "$work/$1"
}
expect_empty() {
    if [ -z "$(ls -A "$2")" ]; then ok "$1: nothing written"; else fail "$1: wrote $(ls -A "$2" | tr '\n' ' ')"; fi
}
# The clause at the top of the text box: the first "Clause N." on the screen.
top_clause() { term_screen | grep -o 'Clause [0-9]*\.' | head -n 1; }
# wait_top NAME CLAUSE: until the box shows CLAUSE as its first clause.
wait_top() {
    local i
    for i in $(seq 200); do
        [ "$(top_clause)" = "$2" ] && { ok "$1: the box starts at $2"; return; }
        sleep 0.05
    done
    fail "$1: the box starts at $(top_clause), not $2"
    term_screen | sed 's/^/    | /' >&2
}
# wheel BUTTON: a wheel report over the text box, in SGR form (64 up, 65 down).
sgr_wheel() { term_keys -H $(printf '\033[<%d;20;10M' "$1" | od -An -tx1); }
# The same in the old form: ESC [ M, then 32 + button, column, row.
old_wheel() { term_keys -H $(printf '\033[M%b**' "\\0$(printf '%o' $((32 + $1)))" | od -An -tx1); }

# --- In a terminal: read, scroll, Enter does nothing, Tab to I Agree -------
fresh agree
in_terminal agree "$work/agree" ../installer
term_wait "Licence Agreement"
screen=$(term_screen)
expect_text "licence first" "Licence of the sample tools" <<<"$screen"
expect_no_text "licence first" "Would you like to proceed" <<<"$screen"
expect_text "licence first" "Accept the licence?" <<<"$screen"
expect_text "licence first" "I Agree" <<<"$screen"
# The paragraph's rows joined again are the paragraph: each row ends
# between words.
printf '%s\n' "$screen" >"$work/screen.txt"
python3 - "$work/terms.txt" "$work/screen.txt" <<'PY' && ok "the paragraph is wrapped between words" || fail "the paragraph is cut inside a word"
import sys
paragraph = open(sys.argv[1], encoding="utf-8").read().split("\n")[2]
rows = [line.strip(" │║▲▼░█") for line in open(sys.argv[2], encoding="utf-8").read().split("\n")]
start = next(i for i, r in enumerate(rows) if r.startswith("This paragraph"))
end = next(i for i, r in enumerate(rows) if r.startswith("Title"))
parts = [r.strip() for r in rows[start:end] if r.strip()]
sys.exit(0 if len(parts) > 1 and " ".join(parts) == paragraph else 1)
PY
expect_text "the terminal sequence is marked" "Title �]0;pwned� stays." <<<"$screen"
# Six rows of title, paragraph and blanks before the clauses; 13 rows shown.
term_keys Down Down Down Down Down Down
wait_top "six lines down" "Clause 1."
term_keys Down Down Down
wait_top "nine lines down" "Clause 4."
sgr_wheel 65
wait_top "the wheel down, three lines (SGR report)" "Clause 7."
old_wheel 64
wait_top "the wheel up, three lines (old report)" "Clause 4."
term_keys NPage
wait_top "Page Down: a page less one line" "Clause 16."
term_keys PPage
wait_top "Page Up" "Clause 4."
term_keys End
term_wait "Clause 60." 5 && ok "End: the last clause in view"
expect_no_text "End" "Clause 47." <<<"$(term_screen)"
term_keys Home
term_wait "Licence of the sample tools" 5 && ok "Home: the first line in view"
# Enter in the text does nothing: the Downs after it still scroll the box.
term_keys Enter Down Down Down Down Down Down
wait_top "Enter did not accept" "Clause 1."
expect_no_text "Enter did not accept" "Licence of the sample tools" <<<"$(term_screen)"
term_keys Tab Enter
term_wait "Would you like to proceed" && term_keys Enter
status=$(terminal_status)
expect_status "I Agree" "$status" 0
expect_tree "I Agree" "$work/agree" "$work/tree"
term_stop

# --- Cancel, Escape: status 6, nothing written --------------------------------
for way in cancel escape; do
    fresh "$way"
    in_terminal "$way" "$work/$way" ../installer
    term_wait "Licence Agreement"
    if [ "$way" = cancel ]; then term_keys Tab Tab Enter; else term_keys Escape; fi
    term_wait "User aborted." && term_keys Enter
    status=$(terminal_status)
    expect_status "licence $way" "$status" 6
    expect_empty "licence $way" "$work/$way"
    term_stop
done

# --- Through a pipe: the text, then the question -----------------------------
fresh pipe-yes
(cd "$work/pipe-yes" && printf 'y\ny\n' | ../installer >../pipe-yes.out 2>&1)
expect_status "pipe, y" "$?" 0
expect_tree "pipe, y" "$work/pipe-yes" "$work/tree"
expect_text "pipe, y" "Clause 60. You may do thing 60." "$work/pipe-yes.out"
expect_text "pipe, y" "Accept the licence? [y/N]" "$work/pipe-yes.out"
if grep -q $'\033' "$work/pipe-yes.out"; then fail "pipe: an ESC byte went out"; else ok "pipe: no ESC byte went out"; fi
# The licence is asked before the opening question.
if [ "$(grep -n 'Accept the licence' "$work/pipe-yes.out" | cut -d: -f1)" -lt \
     "$(grep -n 'Would you like to proceed' "$work/pipe-yes.out" | cut -d: -f1)" ]; then
    ok "pipe: the licence comes before the opening question"
else
    fail "pipe: the opening question came first"
fi
for answer in N empty none; do
    fresh "pipe-$answer"
    case $answer in
        N) input='N\ny\n' ;;
        empty) input='\ny\n' ;;
        none) input='' ;;
    esac
    (cd "$work/pipe-$answer" && printf "$input" | ../installer >../pipe.out 2>&1)
    expect_status "pipe, $answer" "$?" 6
    expect_empty "pipe, $answer" "$work/pipe-$answer"
    expect_no_text "pipe, $answer" "Would you like to proceed" "$work/pipe.out"
done

# --- Unattended: --yes does not accept, --accept does -------------------------
fresh yes
(cd "$work/yes" && ../installer --yes </dev/null >../yes.out 2>../yes.err)
expect_status "--yes" "$?" 6
expect_empty "--yes" "$work/yes"
expect_text "--yes" "licence is not accepted by --yes" "$work/yes.err"
if [ "$(wc -l <"$work/yes.err")" -eq 1 ]; then ok "--yes: one line on standard error"; else fail "--yes: $(wc -l <"$work/yes.err") lines"; fi
expect_no_text "--yes" "Clause 1." "$work/yes.out"
for options in "--yes --accept" "--accept"; do
    fresh accept
    (cd "$work/accept" && printf 'y\n' | ../installer $options >../accept.out 2>&1)
    expect_status "$options" "$?" 0
    expect_tree "$options" "$work/accept" "$work/tree"
    expect_no_text "$options" "Accept the licence?" "$work/accept.out"
done

# --- --list prints it -----------------------------------------------------------
"$work/installer" --list >"$work/list.out" 2>&1
expect_status "--list" "$?" 0
expect_text "--list" "Asks:           to accept the licence, whether to go on" "$work/list.out"
expect_text "--list" "Clause 60. You may do thing 60." "$work/list.out"
expect_text "--list" "Title �]0;pwned� stays." "$work/list.out"

# --- mksfx refuses what is no licence; nothing is written ----------------------
printf 'Caf\xe9\n' >"$work/latin1.txt"
head -c 65537 /dev/zero | tr '\0' 'a' >"$work/big.txt"
head -c 65536 /dev/zero | tr '\0' 'a' >"$work/largest.txt"
: >"$work/empty.txt"
for bad in latin1:"is not UTF-8 text" big:"is larger than 65,536 bytes" empty:"is empty"; do
    name=${bad%%:*}
    "$MKSFX" -q --license "$work/$name.txt" -o "$work/refused" "$work/tree" 2>"$work/mksfx.err"
    expect_status "mksfx --license $name" "$?" 2
    expect_text "mksfx --license $name" "${bad#*:}" "$work/mksfx.err"
    expect_absent "mksfx --license $name" "$work/refused"
done
"$MKSFX" -q --license "$work/largest.txt" -o "$work/largest" "$work/tree"
expect_status "mksfx --license of 65,536 bytes" "$?" 0
"$MKSFX" --list "$work/largest" | grep -q "^Options: license" && ok "mksfx --list: the licence option"

# --- An archive whose licence is missing or damaged ------------------------------
"$SFX_RESOURCES" extract "$work/installer" ZIPRESOURCE ZIPDATA "$work/archive.res" >/dev/null
"$SFX_RESOURCES" append-archive "$SFX" "$work/no-licence" "$work/archive.res" >/dev/null
"$SFX_RESOURCES" append "$SFX" "$work/big-licence" ZIPRESOURCE LICENSE "$work/big.txt" \
    ZIPRESOURCE ZIPDATA "$work/archive.res" >/dev/null
"$SFX_RESOURCES" append "$SFX" "$work/latin1-licence" ZIPRESOURCE LICENSE "$work/latin1.txt" \
    ZIPRESOURCE ZIPDATA "$work/archive.res" >/dev/null
for damaged in no-licence big-licence latin1-licence; do
    fresh "$damaged-run"
    (cd "$work/$damaged-run" && ../"$damaged" --accept </dev/null >../damaged.out 2>&1)
    expect_status "$damaged" "$?" 4
    expect_text "$damaged" "The licence this archive carries is missing or damaged." "$work/damaged.out"
    expect_empty "$damaged" "$work/$damaged-run"
done
fresh damaged-terminal
in_terminal damaged "$work/damaged-terminal" ../no-licence
term_wait "missing or damaged" && term_keys Enter
status=$(terminal_status)
expect_status "no licence, in a terminal" "$status" 4
expect_empty "no licence, in a terminal" "$work/damaged-terminal"
term_stop

journey_end
