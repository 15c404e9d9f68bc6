#!/usr/bin/env bash
# One payload for every reader, under Wine: sfx.exe refuses a program that
# carries a second ZIP after its own, or a second archive resource (one
# "Critical Error" box, nothing written), and runs the program as built.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wine_lib.sh"
source "$(dirname "$0")/fixtures.sh"

mkdir -p "$work/tree" "$work/other"
printf 'the payload everyone should see\n' >"$work/tree/readme.txt"
printf 'something else\n' >"$work/other/hidden.txt"
"$MKSFX" -q --windows -o "$work/good.exe" "$work/tree"
(cd "$work/other" && zip -q ../other.zip hidden.txt)
second_payloads "$work/good.exe" "$work/second-zip.exe" "$work/twice.exe" "$work/other.zip"

mkdir "$work/in-good"
wine_run "$work/in-good" "$work/good.exe" --yes
expect_status "the program as built" "$wine_status" 0
expect_tree "the program as built" "$work/in-good" "$work/tree"

# hostile NAME REPORT STATUS
hostile() {
    mkdir "$work/in-$1"
    wine_start "$work/in-$1" "$work/$1.exe"
    if wine_drive "$work/$1.exe" wait "Critical Error" text "$2 Cannot continue." press 1; then
        ok "$1: one Critical Error box: $2"
    else
        fail "$1: not the Critical Error box saying [$2]"
    fi
    wine_finish
    expect_status "$1" "$wine_status" "$3"
    if [ -z "$(ls -A "$work/in-$1")" ]; then ok "$1: nothing written"; else
        fail "$1: wrote $(ls -A "$work/in-$1" | tr '\n' ' ')"
    fi
}
hostile second-zip "Archive data (ECD) is corrupt!" 4
hostile twice "Invalid self-extracting archive." 1

journey_end
