# What the Wine journeys source after lib.sh: a Wine session of the
# journey's own (made from the one scripts/test.sh starts for the wine label,
# or a fresh one), and sfx.exe run and answered by the box driver ($SFX_EXE,
# $BOX_DRIVER).
source "$journey_root/platform/win32/wine_session.sh"
trap 'wine_session_stop; journey_cleanup' EXIT
wine_session_own || exit 1

SFX_EXE=$(realpath "$SFX_EXE")
BOX_DRIVER=$(realpath "$BOX_DRIVER")

# wine_start DIR PROGRAM ARGUMENT...: runs the program from DIR in the
# background; what it prints goes to $work/program.log.
wine_start() {
    local dir=$1
    shift
    (cd "$dir" && exec timeout 120 wine "$@" >"$work/program.log" 2>&1) &
    wine_running=$!
}
# wine_finish: waits for the program; its exit status lands in wine_status.
wine_finish() {
    wine_status=0
    wait "$wine_running" || wine_status=$?
}
# wine_drive PROGRAM STEP...: the box driver answers the boxes of PROGRAM
# (a Linux path); what it reads goes to $work/driver.log. On a failure the
# program is ended.
wine_drive() {
    local program=$1
    shift
    if timeout 150 wine "$BOX_DRIVER" program "$(dos "$program")" "$@" >"$work/driver.log" 2>&1; then return 0; fi
    sed 's/^/    /' "$work/driver.log" >&2
    kill "$wine_running" 2>/dev/null || true
    return 1
}
# wine_run DIR PROGRAM ARGUMENT...: runs it to its end, no boxes expected;
# its exit status lands in wine_status.
wine_run() {
    wine_start "$@"
    wine_finish
}
