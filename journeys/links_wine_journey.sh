#!/usr/bin/env bash
# sfx.exe under Wine with links planted in its target (Unix links, which
# Wine shows as the files and folders they lead to), with every overwrite
# policy and --yes: nothing outside the target changes or appears. A file
# with a second name is replaced; a link to a file, a link to nothing and
# what lies behind a linked folder are refused with the creation box
# (deleting such a link under Wine would delete what it leads to).
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/fixtures.sh"
source "$(dirname "$0")/wine_lib.sh"

python3 - "$work/files.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for name in ["f.txt", "dangle.txt", "hard.txt", "a/victim.txt", "ok.txt"]:
        z.writestr(zipfile.ZipInfo(name, (2024, 1, 2, 3, 4, 6)), "archive " + name + "\n")
PY
"$MKSFX" -q --windows -o "$work/files.exe" "$work/files.zip" >/dev/null


for policy in in-place replace ask never; do
    plant_links
    wine_run "$work" "$work/files.exe" --yes --overwrite "$policy" --target "$(dos "$work/t")"
    expect_outside_untouched "$policy"
    for name in f.txt dangle.txt a; do
        if [ -L "$work/t/$name" ]; then ok "$policy: $name left as it was"; else fail "$policy: $name is no longer the link"; fi
    done
    if [ "$policy" = never ]; then
        want_links=2 want_text=other
    else
        want_links=1 want_text="archive hard.txt"
    fi
    if [ "$(stat -c %h "$work/t/hard.txt")" = "$want_links" ] && [ "$(cat "$work/t/hard.txt")" = "$want_text" ]; then
        ok "$policy: hard.txt as the policy says"
    else
        fail "$policy: hard.txt has $(stat -c %h "$work/t/hard.txt") names and holds $(cat "$work/t/hard.txt")"
    fi
    if [ "$(cat "$work/t/ok.txt")" = "archive ok.txt" ]; then ok "$policy: ok.txt came out"; else fail "$policy: no ok.txt"; fi
    expect_status "$policy" "$wine_status" 10
done

# A folder entry whose name is a link: the folder cannot be made (7), as
# on Linux.
python3 - "$work/folder.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr(zipfile.ZipInfo("a/", (2024, 1, 2, 3, 4, 6)), "")
    z.writestr(zipfile.ZipInfo("a/victim.txt", (2024, 1, 2, 3, 4, 6)), "archive a/victim.txt\n")
PY
"$MKSFX" -q --windows -o "$work/folder.exe" "$work/folder.zip" >/dev/null
plant_links
wine_run "$work" "$work/folder.exe" --yes --target "$(dos "$work/t")"
names=$(cd "$work/outside" && ls -A | tr '\n' ' ')
if [ "$names" = "hard-other secret " ]; then ok "folder entry: nothing new outside"; else fail "folder entry: outside holds $names"; fi
if [ -L "$work/t/a" ]; then ok "folder entry: a left as it was"; else fail "folder entry: a is no longer the link"; fi
expect_status "folder entry" "$wine_status" 7

journey_end
