#!/usr/bin/env bash
# sfx.exe under Wine: the dialog manager's keys act while the files are being
# written, not only between dialogs. In the middle of a large file, Esc and
# Enter on the focused Cancel button each stop the run: "User aborted.",
# exit 6, no part of the file left, nothing after it written.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wine_lib.sh"

mkdir -p "$work/large"
echo first >"$work/large/a-first.txt"
head -c 300M /dev/urandom >"$work/large/big.bin"
echo after >"$work/large/z-after.txt"
"$MKSFX" -q --windows --store -o "$work/large.exe" "$work/large" >/dev/null || fail "mksfx could not make the installer"

# key: what is typed while the file bar is at most half filled: the other
# half of the file is the time the key has to arrive before the file ends.
for key in escape enter; do
    what="$key during extraction"
    rm -rf "$work/out"
    mkdir "$work/out"
    wine_start "$work/out" "$work/large.exe"
    if wine_drive "$work/large.exe" wait "Self-Extracting: *" focused 2 filled 1003 1 50 key "$key" \
        wait "Critical Error" text "User aborted." press 1; then
        ok "$what: the run stopped with its box"
    else
        fail "$what: the run did not stop"
    fi
    wine_finish
    expect_status "$what" "$wine_status" 6
    expect_absent "$what" "$work/out/big.bin"
    expect_same "$what" "$work/out/a-first.txt" "$work/large/a-first.txt"
    expect_absent "$what" "$work/out/z-after.txt"
done
rm -rf "$work/large" "$work/large.exe" "$work/out"

journey_end
