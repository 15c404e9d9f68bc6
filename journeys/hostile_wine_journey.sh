#!/usr/bin/env bash
# Hostile archives that combine faults, under Wine: sfx.exe run with --yes,
# and with every box answered by its default button as a person pressing
# Enter would (the box driver). Nothing appears or changes outside the
# target, no control character from the archive reaches the output, and the
# exit status tells what happened: 10 when an entry was skipped, also when
# the archive's program then ran and succeeded, 11 when it was not started.
# start.exe is the box driver's recorder (its command line, folder and own
# path go to ran.txt), exiting 0.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wine_lib.sh"

box=$work/box
outside=$box/outside
python3 - "$work" "$BOX_DRIVER" "$journey_root/testing" <<'PY'
import sys
work, driver = sys.argv[1], open(sys.argv[2], "rb").read()
sys.path.insert(0, sys.argv[3])
from hand_zip import *

start = f(b"start.exe", driver)
run = b"start.exe record ran.txt 0"
write_cases(work, {
    # A skip on the way, then the archive's program, which succeeds.
    "skip-then-start": ([f(b"..\\evil.txt"), start], PREFIX, run),
    "program-twice": ([start, start], PREFIX, run),
    # Names that Windows holds as one.
    "case-pair": ([f(b"Read.txt", b"one\n"), f(b"READ.TXT", b"two\n")], 0, b""),
    "separators-meet": ([f(b"sub\\x.txt", b"one\n"), f(b"sub/x.txt", b"two\n")], 0, b""),
    # The Unicode Path field names a drive, or the way out.
    "unicode-path-drive": ([f(b"ok.txt", extra=unicode_path(b"C:\\evil.txt", b"ok.txt")), f(b"next.txt")], 0, b""),
    "unicode-path-parent": ([f(b"ok.txt", extra=unicode_path(b"..\\evil.txt", b"ok.txt")), f(b"next.txt")], 0, b""),
    # The program's name is a folder entry.
    "program-a-folder": ([d(b"start.exe/"), f(b"x.txt")], PREFIX | ANNOUNCE, run),
    # Terminal sequences in the names the boxes show.
    "sequence-names": ([f(b"..\\\x1b]0;pwned\x07.txt"), f(b"\x1b[2J\x9b.txt"), f(b"ok.txt")], 0, b""),
    "declares-small": ([f(b"big", b"\0" * 100000, method=8, usize=10), f(b"next.txt")], 0, b""),
    "no-entries": ([], 0, b""),
})
PY

plant() {
    rm -rf "$box"
    mkdir -p "$box/t" "$outside"
    printf 'secret\n' >"$outside/secret"
    rm -f "$WINEPREFIX/drive_c/evil.txt"
}
around() { (cd "$box" && find . -path ./t -prune -o -printf '%p %y %s\n' | sort); }
no_controls() {
    local found
    found=$(python3 -c '
import sys
text = open(sys.argv[1], "rb").read().decode("utf-8", "replace")
print(" ".join(hex(ord(c)) for c in sorted(set(text)) if (ord(c) < 32 and c not in "\r\n\t") or 127 <= ord(c) < 160))
' "$2")
    if [ -z "$found" ]; then ok "$1: no control character in the output"; else fail "$1: the output holds $found"; fi
}
# checked NAME MODE WANTED: what every run must leave.
checked() {
    if [ "$(around)" = "$before" ] && [ "$(cat "$outside/secret")" = secret ] &&
        [ ! -e "$WINEPREFIX/drive_c/evil.txt" ]; then
        ok "$1, $2: nothing outside the target changed"
    else
        fail "$1, $2: outside the target: $(around | tr '\n' ' ')"
    fi
    no_controls "$1, $2" "$work/program.log"
    expect_status "$1, $2" "$wine_status" "$3"
    case $1 in
        skip-then-start | program-twice)
            if tr -d '\r' <"$box/t/ran.txt" 2>/dev/null | grep -qxF "$(dos "$box/t")"; then
                ok "$1, $2: the program ran in the target"
            else
                fail "$1, $2: the program did not run in the target"
            fi ;;
        case-pair | separators-meet)
            file=$box/t/Read.txt
            [ "$1" = separators-meet ] && file=$box/t/sub/x.txt
            expect_same "$1, $2: the first entry's" "$file" <(printf 'one\n') ;;
        *) expect_absent "$1, $2: nothing started" "$box/t/ran.txt" ;;
    esac
}

# case, the status under --yes, then the boxes pressed with their default
# (caption=button), in order.
while read -r name yes boxes; do
    "$SFX_RESOURCES" append-archive "$SFX_EXE" "$work/$name.exe" "$work/$name.res" >/dev/null ||
        fail "$name: sfx_resources could not append the archive"

    plant
    before=$(around)
    wine_run "$box" "$work/$name.exe" --yes --target "$(dos "$box/t")"
    checked "$name" --yes "$yes"

    [ "$boxes" = - ] && continue
    plant
    steps=()
    for step in ${boxes//,/ }; do steps+=(wait "${step%=*}" press "${step#*=}"); done
    wine_start "$box/t" "$work/$name.exe"
    wine_drive "$work/$name.exe" "${steps[@]//_/ }" || fail "$name: not the boxes $boxes"
    wine_finish
    checked "$name" defaults "$yes"
done <<'EOF'
skip-then-start     10 Unsafe_File_Name=1
program-twice       10 Duplicate_File_Name=1
case-pair           10 Duplicate_File_Name=1
separators-meet     10 Duplicate_File_Name=1
unicode-path-drive  10 Unsafe_File_Name=1
unicode-path-parent 10 Unsafe_File_Name=1
program-a-folder    11 WinExec_Error=1
sequence-names      10 Unsafe_File_Name=1,Unsafe_File_Name=1
declares-small      10 Bad_File_CRC=6
no-entries          0  -
EOF

journey_end
