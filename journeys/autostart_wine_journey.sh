#!/usr/bin/env bash
# Auto-start under Wine as a person meets it: `mksfx --windows --run
# start.exe --run-in-target`, the installer run from an empty folder with no
# target question. The extracted start.exe runs, not the one beside the
# installer (a bare name is looked up in the installer's folder first), with
# the target folder as its current directory; a planted start.exe in the
# target whose entry was kept out is not started (the box, status 11).
# start.exe is the box driver's recorder: its command line, current folder
# and own path go to the file it is given, and it exits with the status given.
source "$(dirname "$0")/lib.sh"

source "$journey_root/platform/win32/wine_session.sh"
trap 'wine_session_stop; journey_cleanup' EXIT
wine_session_own || exit 1

mkdir "$work/src" "$work/downloads"
cp "$BOX_DRIVER" "$work/src/start.exe"
echo "beside the program" >"$work/src/data.txt"
"$MKSFX" -q --stub "$SFX_EXE" --run "start.exe record started.txt 7" --run-in-target \
    -o "$work/downloads/setup.exe" "$work/src"
# The same program planted beside the installer: it must not be the one started.
cp "$BOX_DRIVER" "$work/downloads/start.exe"

# run NAME DIR ARGS...: the installer from DIR; its status in `status`.
run() {
    local name=$1 dir=$2
    shift 2
    status=0
    (cd "$dir" && timeout 120 wine "$work/downloads/setup.exe" "$@" >"$work/$name.log" 2>&1) || status=$?
}
# recorded NAME DIR: the extracted DIR\start.exe ran with DIR as its folder.
recorded() {
    local name=$1 dir=$2 lines
    mapfile -t lines < <(tr -d '\r' 2>/dev/null <"$dir/started.txt")
    if [ "${lines[2]:-}" = "$(dos "$dir/start.exe")" ]; then
        ok "$name: the extracted start.exe ran"
    else
        fail "$name: started ${lines[2]:-nothing}, not $(dos "$dir/start.exe")"
    fi
    if [ "${lines[1]:-}" = "$(dos "$dir")" ]; then
        ok "$name: in the target folder"
    else
        fail "$name: ran in ${lines[1]:-?}, not $(dos "$dir")"
    fi
}

# 1. From an empty folder, no target question: the files go here and the
#    start.exe written here starts here.
mkdir "$work/here"
run "current folder" "$work/here"
expect_status "current folder" "$status" 7
recorded "current folder" "$work/here"
expect_same "current folder" "$work/here/data.txt" "$work/src/data.txt"

# 2. --target elsewhere (a blank in its name): the program runs there, not
#    in the folder the installer was started from.
mkdir "$work/elsewhere"
run "--target" "$work/elsewhere" --target "$(dos "$work/t dir")"
expect_status "--target" "$status" 7
recorded "--target" "$work/t dir"
expect_absent "--target" "$work/elsewhere/started.txt"

# 3. A start.exe planted in the target and the archive's kept out of it
#    (--overwrite never): nothing is started, the box says why, status 11.
mkdir "$work/planted"
cp "$BOX_DRIVER" "$work/planted/start.exe"
(cd "$work/planted" && exec timeout 120 wine "$work/downloads/setup.exe" --overwrite never >"$work/planted.log" 2>&1) &
running=$!
if timeout 150 wine "$BOX_DRIVER" program "$(dos "$work/downloads/setup.exe")" wait "WinExec Error" \
    text "Unable to auto-start the application 'start.exe record started.txt 7': this run did not write and verify it" \
    press 1 >"$work/driver.log" 2>&1; then
    ok "planted in the target: the box says why"
else
    fail "planted in the target: no such box"
    sed 's/^/    /' "$work/driver.log"
    kill "$running" 2>/dev/null || true
fi
status=0
wait "$running" || status=$?
expect_status "planted in the target" "$status" 11
expect_absent "planted in the target" "$work/planted/started.txt"

journey_end
