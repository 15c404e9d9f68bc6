#!/usr/bin/env bash
# One payload for every reader. A program that carries a second ZIP after
# its own (in another resource, or as a second archive resource) shows
# unzip another archive than the one the stub would extract: the stub
# refuses it and writes nothing, and mksfx --list and --test refuse it too.
# A ZIP with data put in front of it and its offsets left as they were
# (cat prefix a.zip) is carried by mksfx with its offsets adjusted, and
# comes out of the stub byte for byte through a pipe.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/fixtures.sh"

mkdir -p "$work/tree/docs" "$work/other"
printf 'the payload everyone should see\n' >"$work/tree/readme.txt"
head -c 70000 /dev/urandom >"$work/tree/docs/blob.bin"
printf 'something else\n' >"$work/other/hidden.txt"
"$MKSFX" -q -o "$work/good" "$work/tree" >/dev/null
(cd "$work/other" && zip -q ../other.zip hidden.txt)
second_payloads "$work/good" "$work/second-zip" "$work/twice" "$work/other.zip"

# What another reader makes of them: the hidden ZIP.
for name in second-zip twice; do
    if unzip -Z1 "$work/$name" 2>/dev/null | grep -qx hidden.txt; then
        ok "$name: unzip shows the hidden ZIP's hidden.txt"
    else
        fail "$name: unzip does not show hidden.txt (the case tests nothing)"
    fi
done

# run NAME PROGRAM: through a pipe from an empty folder; sets $status and
# leaves the output in $work/NAME.out.
run() {
    rm -rf "${work:?}/in-$1"
    mkdir "$work/in-$1"
    (cd "$work/in-$1" && "$2" </dev/null 2>&1 | cat >"$work/$1.out"; exit "${PIPESTATUS[0]}")
    status=$?
}
expect_nothing_written() {
    if [ -z "$(ls -A "$work/in-$1")" ]; then ok "$1: nothing written"; else
        fail "$1: wrote $(ls -A "$work/in-$1" | tr '\n' ' ')"
    fi
}

run good "$work/good"
expect_status "the program as built" "$status" 0
expect_tree "the program as built" "$work/in-good" "$work/tree"

run second-zip "$work/second-zip"
expect_status "a ZIP after the archive" "$status" 4
expect_text "a ZIP after the archive" "Archive data (ECD) is corrupt!" "$work/second-zip.out"
expect_nothing_written second-zip

run twice "$work/twice"
expect_status "two archive resources" "$status" 1
expect_text "two archive resources" "Invalid self-extracting archive." "$work/twice.out"
expect_nothing_written twice

# The stub's own look inside refuses it as a run does.
(cd "$work/in-second-zip" && "$work/second-zip" --list >"$work/stub-list.out" 2>&1)
expect_status "the stub's --list of a ZIP after the archive" "$?" 4
expect_no_text "the stub's --list of a ZIP after the archive" "readme.txt" "$work/stub-list.out"
"$SFX_RESOURCES" list "$work/twice" >"$work/resources-list.out" 2>&1
expect_status "sfx_resources list of two archive resources" "$?" 1
expect_text "sfx_resources list of two archive resources" "names a resource twice" "$work/resources-list.out"

for name in second-zip twice; do
    for command in --list --test; do
        "$MKSFX" "$command" "$work/$name" >"$work/$name$command.out" 2>&1
        expect_status "mksfx $command $name" "$?" 2
        expect_no_text "mksfx $command $name" "hidden.txt" "$work/$name$command.out"
    done
done
expect_text "mksfx --list second-zip" "another ZIP end record follows the archive's" "$work/second-zip--list.out"
expect_text "mksfx --test twice" "the resource directory names a resource twice" "$work/twice--test.out"

# A ZIP with data in front of it, its offsets not adjusted.
(cd "$work/tree" && zip -q -r ../plain.zip .)
{ printf 'a few bytes of something else in front\n'; cat "$work/plain.zip"; } >"$work/prefixed.zip"
"$MKSFX" -q -o "$work/prefixed" "$work/prefixed.zip" 2>"$work/prefixed.err"
expect_status "a ZIP with data in front" "$?" 0
expect_text "a ZIP with data in front" "bytes in front of the entries" "$work/prefixed.err"
run prefixed "$work/prefixed"
expect_status "a ZIP with data in front, run through a pipe" "$status" 0
expect_no_text "a ZIP with data in front, run through a pipe" "corrupt" "$work/prefixed.out"
expect_tree "a ZIP with data in front, run through a pipe" "$work/in-prefixed" "$work/tree"

journey_end
