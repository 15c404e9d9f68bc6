#!/usr/bin/env bash
# The temporary-folder installer under Wine (`mksfx --windows --temp --run
# start.exe`): sfx.exe extracts into a fresh folder under %TEMP%, starts the
# program there (its current folder), waits for it and removes the folder,
# ending with the program's status; Cancel in the middle removes it too;
# Unix links planted in it while the program runs are never followed (Wine
# shows them as what they lead to: they are left and named); --keep says where and keeps it; a program that leaves a child
# running in the folder gets the warning that names what stayed (status 10);
# --no-run is refused. Each folder's name is "sfx-" and 16 hex digits of
# the system's random source: two runs' differ.
# start.exe is the box driver: its recorder mode writes its command line,
# current folder and own path to a file, and its wait mode waits for a box
# that never comes (SFX_DRIVER_TIMEOUT seconds).
source "$(dirname "$0")/lib.sh"
source "$journey_root/journeys/wine_lib.sh"

temp_dos=$(wine cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')
temp=$(unix_path "$temp_dos")
[ -d "$temp" ] || die "no %TEMP% folder under Wine ($temp_dos)"
# The run's folders under %TEMP%: sfx- and 16 hex digits.
glob='sfx-????????????????'
random_form() { [[ $1 =~ ^sfx-[0-9a-f]{16}$ ]]; }
made() { find "$temp" -maxdepth 1 -name "$glob" -type d; }
gone() {
    if [ -z "$(made)" ]; then ok "$1: the temporary folder is gone"; else fail "$1: left $(made)"; fi
}
rm -rf "$temp"/$glob

mkdir "$work/src" "$work/here" "$work/outside"
cp "$BOX_DRIVER" "$work/src/start.exe"
echo "beside the program" >"$work/src/data.txt"
record=$work/record.txt
"$MKSFX" -q --windows --temp --run "start.exe record $(dos "$record") 7" -o "$work/setup.exe" "$work/src"

# 1. A run: the program records where it ran; the folder goes after it.
wine_run "$work/here" "$work/setup.exe"
expect_status "run" "$wine_status" 7
mapfile -t lines < <(tr -d '\r' <"$record" 2>/dev/null)
ran=${lines[1]:-}
case $ran in
    "$temp_dos"\\sfx-*) random_form "${ran##*\\}" && ok "run: ran in a fresh folder of %TEMP% ($ran)" ||
        fail "run: ran in [$ran], not of the random form" ;;
    *) fail "run: ran in [$ran], not in a folder of $temp_dos" ;;
esac
[ "${lines[2]:-}" = "$ran\\start.exe" ] && ok "run: the extracted start.exe ran" ||
    fail "run: started ${lines[2]:-nothing}"
expect_absent "run" "$(unix_path "$ran")"
expect_absent "run" "$work/here/start.exe"
gone "run"

# 2. Cancel in the middle: "Unsafe File Name" for an entry that would leave
#    the folder, Cancel, the report, status 6; nothing started.
python3 - "$work" "$journey_root/testing" <<'PY'
import sys
work = sys.argv[1]
sys.path.insert(0, sys.argv[2])
from hand_zip import *
entries = [f(b"first.txt"), f(b"../evil.txt"), f(b"start.exe", open(work + "/src/start.exe", "rb").read())]
write_cases(work, {"cancel": (entries, 0x80 | PREFIX, b"start.exe record cancel.txt 0")})
PY
"$SFX_RESOURCES" append-archive "$SFX_EXE" "$work/cancel.exe" "$work/cancel.res" >/dev/null || fail "sfx_resources"
wine_start "$work/here" "$work/cancel.exe"
if wine_drive "$work/cancel.exe" wait "Unsafe File Name" press 2 wait "Critical Error" text "User aborted." press 1; then
    ok "cancel: the box, Cancel, the report"
fi
wine_finish
expect_status "cancel" "$wine_status" 6
expect_absent "cancel" "$work/evil.txt"
gone "cancel"

# 3. Unix links planted in the folder while the program runs (it waits for
#    a box that never comes): what they lead to stays.
echo "secret" >"$work/outside/secret"
"$MKSFX" -q --windows --temp --run "start.exe wait NO-SUCH-BOX" -o "$work/waits.exe" "$work/src"
SFX_DRIVER_TIMEOUT=8 wine_start "$work/here" "$work/waits.exe"
for _ in $(seq 300); do [ -n "$(made)" ] && [ -f "$(made)/start.exe" ] && break; sleep 0.1; done
folder=$(made)
if [ -n "$folder" ]; then
    ln -s "$work/outside" "$folder/to-folder"
    ln -s "$work/outside/secret" "$folder/to-file"
    mkdir "$folder/sub"
    ln -s ../../.. "$folder/sub/up"
    ok "links: planted in $(basename "$folder")"
else
    fail "links: no folder appeared under %TEMP%"
fi
wine_finish
[ "$(cat "$work/outside/secret")" = secret ] && [ "$(ls "$work/outside")" = secret ] &&
    ok "links: what they lead to is untouched" || fail "links: the outside folder changed: $(ls -la "$work/outside")"
[ -f "$work/src/data.txt" ] && ok "links: the folders above are untouched" || fail "links: the source went"
# Wine shows a Unix link as what it leads to, and deleting it there would
# delete that: the links are left, named in the warning, and nothing else.
log=$(tr -d '\r' <"$work/program.log")
expect_text "links" "Warning: these could not be removed from the temporary folder" <<<"$log"
for name in to-folder to-file 'sub\up'; do expect_text "links" "$(basename "$folder")\\$name" <<<"$log"; done
left=$(cd "$folder" 2>/dev/null && find . | sort | tr '\n' ' ')
[ "$left" = ". ./sub ./sub/up ./to-file ./to-folder " ] && ok "links: only the links stay" ||
    fail "links: left [$left]"
expect_status "links" "$wine_status" 1  # the program's own: its wait ended unanswered
rm -rf "$folder"

# 4. --keep: one line says where; the folder stays with the files. Twice:
#    the two folders' names are random, and differ.
kept_names=()
for round in 1 2; do
    wine_run "$work/here" "$work/setup.exe" --keep
    expect_status "--keep $round" "$wine_status" 7
    kept=$(tr -d '\r' <"$work/program.log" | sed -n 's/^The temporary folder is kept after the run (--keep): //p')
    kept_unix=$(unix_path "$kept")
    if [ -n "$kept" ] && [ -f "$kept_unix/data.txt" ]; then ok "--keep $round: said $kept, kept with the files"; else
        fail "--keep $round: said [$kept]; $(cat "$work/program.log")"
    fi
    kept_names+=("${kept##*\\}")
    [ -n "$kept_unix" ] && rm -rf "$kept_unix"
done
if random_form "${kept_names[0]}" && random_form "${kept_names[1]}" && [ "${kept_names[0]}" != "${kept_names[1]}" ]; then
    ok "--keep: two random names (${kept_names[*]})"
else
    fail "--keep: names [${kept_names[*]}]"
fi

# 5. A program that leaves a child running in the folder (its current
#    folder is held): tried again, then named in a warning, status 10.
mkdir "$work/leaves"
printf '@echo off\r\nstart "" /b cmd /c "ping -n 6 127.0.0.1 > held.log"\r\nexit /b 0\r\n' >"$work/leaves/setup.bat"
"$MKSFX" -q --windows --temp --run setup.bat -o "$work/leaves.exe" "$work/leaves"
wine_run "$work/here" "$work/leaves.exe"
expect_status "child left running" "$wine_status" 10
log=$(tr -d '\r' <"$work/program.log")
expect_text "child left running" "Warning: these could not be removed from the temporary folder (still in use" <<<"$log"
expect_text "child left running" "$temp_dos\\sfx-" <<<"$log"

rm -rf "$temp"/$glob

# 6. --no-run: refused.
wine_run "$work/here" "$work/setup.exe" --no-run
expect_status "--no-run" "$wine_status" 64
expect_text "--no-run" "--no-run cannot be given for this archive" "$work/program.log"
gone "--no-run"

journey_end
