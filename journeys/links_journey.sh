#!/usr/bin/env bash
# A target folder with links planted in it, extracted with every overwrite
# policy through a pipe (--yes --target): nothing outside the target changes
# or appears. A link where a file comes out is replaced by the file (kept,
# as any existing name, under "never"); a link where a folder is needed
# refuses what lies behind it.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/fixtures.sh"

# Files only, no folder entries: a/victim.txt needs the folder a.
python3 - "$work/files.zip" <<'EOF'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for name in ["f.txt", "dangle.txt", "hard.txt", "a/victim.txt", "ok.txt"]:
        info = zipfile.ZipInfo(name, (2024, 1, 2, 3, 4, 6))
        info.external_attr = 0o644 << 16
        info.create_system = 3
        z.writestr(info, "archive " + name + "\n")
EOF
# The folder a as an entry of its own, then a file in it.
python3 - "$work/folder.zip" <<'EOF'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr(zipfile.ZipInfo("a/", (2024, 1, 2, 3, 4, 6)), "")
    z.writestr(zipfile.ZipInfo("a/victim.txt", (2024, 1, 2, 3, 4, 6)), "archive a/victim.txt\n")
EOF
"$MKSFX" -q -o "$work/files" "$work/files.zip" >/dev/null
"$MKSFX" -q -o "$work/folder" "$work/folder.zip" >/dev/null

# expect_file NAME PATH: a plain file of one name with the archive's bytes.
expect_file() {
    local entry=${2#"$work/t/"}
    if [ -f "$2" ] && [ ! -L "$2" ] && [ "$(stat -c %h "$2")" = 1 ] && [ "$(cat "$2")" = "archive $entry" ]; then
        ok "$1: $entry is the archive's file"
    else
        fail "$1: $entry is not the archive's file ($(ls -l "$2" 2>&1))"
    fi
}
expect_link() {
    if [ -L "$2" ]; then ok "$1: $(basename "$2") left as it was"; else fail "$1: $2 is no longer the link"; fi
}

for policy in in-place replace ask never; do
    plant_links
    "$work/files" --yes --target "$work/t" --overwrite "$policy" </dev/null >"$work/said" 2>&1
    status=$?
    expect_outside_untouched "$policy"
    expect_file "$policy" "$work/t/ok.txt"
    if [ "$policy" = never ]; then
        expect_link "$policy" "$work/t/f.txt"
        expect_link "$policy" "$work/t/dangle.txt"
        if [ "$(stat -c %h "$work/t/hard.txt")" = 2 ]; then ok "$policy: hard.txt kept"; else fail "$policy: hard.txt replaced"; fi
    else
        expect_file "$policy" "$work/t/f.txt"
        expect_file "$policy" "$work/t/dangle.txt"
        expect_file "$policy" "$work/t/hard.txt"
    fi
    expect_link "$policy" "$work/t/a"
    expect_text "$policy" "Error creating file" "$work/said"
    expect_text "$policy" "victim.txt'." "$work/said"
    expect_status "$policy" "$status" 10
done

# A folder entry whose name is a link: the folder cannot be made.
plant_links
"$work/folder" --yes --target "$work/t" </dev/null >"$work/said" 2>&1
status=$?
expect_outside_untouched "folder entry"
expect_link "folder entry" "$work/t/a"
expect_text "folder entry" "Unable to create directory" "$work/said"
expect_status "folder entry" "$status" 7

# The target itself is taken as given: a link AS the target is followed.
plant_links
mkdir "$work/real"
ln -s "$work/real" "$work/via"
"$work/folder" --yes --target "$work/via" </dev/null >"$work/said" 2>&1
status=$?
if [ "$(cat "$work/real/a/victim.txt" 2>/dev/null)" = "archive a/victim.txt" ]; then
    ok "target a link: the files land where it leads"
else
    fail "target a link: nothing in the folder it leads to"
fi
expect_status "target a link" "$status" 0

journey_end
