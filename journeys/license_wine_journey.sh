#!/usr/bin/env bash
# sfx.exe under Wine with a licence (mksfx --windows --license): the real
# dialog comes before the opening question; its multi-line edit control
# scrolls with the keys and the wheel; Enter in the text does not accept;
# Tab to "I Agree" and Enter does. Cancel, Escape and the close button end
# with status 6 and nothing written; --yes refuses (6), --accept accepts; a
# missing licence is refused as damaged (4).
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wine_lib.sh"

mkdir -p "$work/tree/docs"
printf 'read me\r\n' >"$work/tree/readme.txt"
printf 'caf\xc3\xa9\r\n' >"$work/tree/docs/notes.txt"
{
    printf 'Licence of the sample tools\n\n'
    for i in $(seq 1 80); do printf 'Clause %d. You may do thing %d.\n' "$i" "$i"; done
} >"$work/terms.txt"
"$MKSFX" -q --windows --license "$work/terms.txt" --confirm --description "Sample tools" -o "$work/setup.exe" \
    "$work/tree" >/dev/null || fail "mksfx could not make the installer"
question=$(dos "$work/setup.exe")

fresh() {
    rm -rf "${work:?}/$1"
    mkdir "$work/$1"
}
expect_empty() {
    if [ -z "$(ls -A "$2")" ]; then ok "$1: nothing written"; else fail "$1: wrote $(ls -A "$2" | tr '\n' ' ')"; fi
}

# --- Read, scroll, Enter does nothing, Tab to I Agree ------------------------
fresh agree
wine_start "$work/agree" "$work/setup.exe"
# The text has the focus and starts at its first line; Down, the wheel
# (three lines a notch), Page Down and Up, End and Home scroll it as a text
# viewer does. Enter in the text does nothing: the Down after it still
# scrolls the text.
if wine_drive "$work/setup.exe" wait "Licence Agreement" text "Clause 80. You may do thing 80." \
    disabled "Self-Extracting: $question" focused 1030 line 1030 0 0 \
    key down line 1030 1 1 wheel 1030 1 line 1030 4 4 wheel 1030 -1 line 1030 1 1 \
    key pagedown line 1030 6 40 key pageup line 1030 0 1 key end line 1030 50 82 key home line 1030 0 0 \
    key enter key down line 1030 1 1 focused 1030 \
    key tab focused 1032 key enter \
    wait "$question" text "Would you like to proceed" press 6; then
    ok "licence: scrolled, Enter in the text did nothing, I Agree went on to the question"
else
    fail "licence: the dialog did not behave"
fi
wine_finish
expect_status "I Agree" "$wine_status" 0
expect_same "I Agree" "$work/agree/readme.txt" "$work/tree/readme.txt"
expect_same "I Agree" "$work/agree/docs/notes.txt" "$work/tree/docs/notes.txt"

# --- Cancel, Escape, the close button -------------------------------------------------------------
for way in cancel escape close; do
    fresh "$way"
    wine_start "$work/$way" "$work/setup.exe"
    case $way in
        cancel) steps=(press 2) ;;
        escape) steps=(focused 1030 key escape) ;;
        close) steps=(close) ;;
    esac
    if wine_drive "$work/setup.exe" wait "Licence Agreement" "${steps[@]}" \
        wait "Critical Error" text "User aborted." press 1; then
        ok "licence $way: User aborted."
    else
        fail "licence $way: no abort"
    fi
    wine_finish
    expect_status "licence $way" "$wine_status" 6
    expect_empty "licence $way" "$work/$way"
done

# --- Unattended -------------------------------------------------------------------
fresh yes
wine_run "$work/yes" "$work/setup.exe" --yes
expect_status "--yes" "$wine_status" 6
expect_empty "--yes" "$work/yes"
expect_text "--yes" "licence is not accepted by --yes" "$work/program.log"
fresh accept
wine_run "$work/accept" "$work/setup.exe" --yes --accept
expect_status "--yes --accept" "$wine_status" 0
expect_same "--yes --accept" "$work/accept/readme.txt" "$work/tree/readme.txt"

# --- A licence bit without a licence ---------------------------------------------
"$SFX_RESOURCES" extract "$work/setup.exe" ZIPRESOURCE ZIPDATA "$work/archive.res" >/dev/null
"$SFX_RESOURCES" append-archive "$SFX_EXE" "$work/damaged.exe" "$work/archive.res" >/dev/null
fresh damaged
wine_start "$work/damaged" "$work/damaged.exe"
if wine_drive "$work/damaged.exe" wait "Critical Error" text "The licence this archive carries is missing or damaged." \
    press 1; then
    ok "no licence: refused as damaged"
else
    fail "no licence: not refused"
fi
wine_finish
expect_status "no licence" "$wine_status" 4
expect_empty "no licence" "$work/damaged"

journey_end
