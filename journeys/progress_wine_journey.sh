#!/usr/bin/env bash
# sfx.exe under Wine writes the progress records: to an inherited pipe
# handle (--progress-fd, the value of the handle the wrapper made), read by
# a wrapper as they come while the dialog runs and its question is answered
# by the box driver, read slowly, read only once the run has ended; to a
# file (--progress-file), with the skips of the never-overwrite policy;
# and a file name that is a Unix link, or a handle that is none, is wrong
# usage before anything is written.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/fixtures.sh"
source "$(dirname "$0")/wine_lib.sh"

READER=$(dirname "$BOX_DRIVER")/progress_reader.exe
[ -f "$READER" ] || die "no progress_reader.exe beside the box driver"

mkdir -p "$work/tree/docs"
printf 'read me\r\n' >"$work/tree/readme.txt"
printf 'two\r\n' >"$work/tree/two words.txt"
printf 'utf\r\n' >"$work/tree/café 日本.txt"
printf 'notes\r\n' >"$work/tree/docs/notes.txt"
head -c 150M /dev/urandom | base64 -w 76 >"$work/tree/docs/big.txt"
"$MKSFX" -q -1 --windows --confirm --description "Progress under Wine" -o "$work/installer.exe" "$work/tree" \
    >/dev/null || die "mksfx failed"
"$MKSFX" -q -1 --windows -o "$work/plain.exe" "$work/tree" >/dev/null || die "mksfx failed"

fresh() {
    rm -rf "${work:?}/$1"
    mkdir "$work/$1"
}

# --- The dialog, its question answered; a wrapper reads the pipe as it comes -
fresh dialog
wine_start "$work/dialog" "$READER" now "$(dos "$work/dialog.log")" "$(dos "$work/installer.exe")"
if wine_drive "$work/installer.exe" wait "$(dos "$work/installer.exe")" text "Would you like to proceed with the extraction?" \
    press 6 wait "Self-Extracting: *" capture "$work/dialog.bmp"; then
    ok "dialog: the question answered, the progress dialog shown"
else
    fail "dialog: the boxes were not as expected"
fi
wine_finish
expect_status "dialog through a handle" "$wine_status" 0
expect_tree "dialog through a handle" "$work/dialog" "$work/tree"
check_records "dialog through a handle" "$work/tree" "$work/dialog.log" 0 "all:$work/tree"
expect_text "dialog through a handle" "ended after everything was read" "$work/program.log"

# --- --quiet --yes, read slowly: the run ends with lines still unread --------
fresh slow
wine_run "$work/slow" "$READER" slow "$(dos "$work/slow.log")" "$(dos "$work/plain.exe")" -q -y
expect_status "slow reader" "$wine_status" 0
expect_tree "slow reader" "$work/slow" "$work/tree"
check_records "slow reader" "$work/tree" "$work/slow.log" 0 "all:$work/tree"
expect_text "slow reader" "ended while" "$work/program.log"

# --- Read only once the run has ended: it ends all the same -------------------
fresh late
wine_run "$work/late" "$READER" late "$(dos "$work/late.log")" "$(dos "$work/plain.exe")" -q -y
expect_status "reader after the run" "$wine_status" 0
check_records "reader after the run" "$work/tree" "$work/late.log" 0 "all:$work/tree"

# --- --progress-file, and the skips of the never-overwrite policy -------------
rm "$work/late/readme.txt"
printf 'mine\r\n' >"$work/late/two words.txt"
printf 'an older and longer file of records%.0s\r\n' $(seq 500) >"$work/never.log"
wine_run "$work/late" "$work/plain.exe" -q -y --overwrite never --progress-file "$(dos "$work/never.log")"
expect_status "never overwrite" "$wine_status" 0
expect_text "never overwrite" "mine" "$work/late/two words.txt"
expect_same "never overwrite" "$work/late/readme.txt" "$work/tree/readme.txt"
check_records "never overwrite" "$work/tree" "$work/never.log" 0 "file:readme.txt" "file:docs/" \
    "skip:two words.txt:exists" "skip:café 日本.txt:exists" "skip:docs/notes.txt:exists" "skip:docs/big.txt:exists"

# --- A progress file that is a Unix link, a handle that is none: exit 64 ------
fresh bad
printf 'precious\n' >"$work/precious"
ln -s "$work/precious" "$work/bad/link.log"
wine_run "$work/bad" "$work/plain.exe" -q -y --progress-file link.log
expect_status "--progress-file through a link" "$wine_status" 64
expect_text "--progress-file through a link" "cannot make the progress file 'link.log'" "$work/program.log"
expect_text "--progress-file through a link" "precious" "$work/precious"
expect_absent "--progress-file through a link" "$work/bad/readme.txt"
wine_run "$work/bad" "$work/plain.exe" -q -y --progress-fd 4660
expect_status "--progress-fd of no handle" "$wine_status" 64
expect_text "--progress-fd of no handle" "--progress-fd 4660 is no open handle for writing" "$work/program.log"
expect_absent "--progress-fd of no handle" "$work/bad/readme.txt"

journey_end
