#!/usr/bin/env bash
# sfx.exe under Wine: Cancel pressed in the middle of a large file leaves
# no part of it, the file before it stays; two entries whose names differ
# only in case, which Windows takes for one name: the later one is skipped
# with its box and the run ends with warnings; --list marks it and --test
# counts it. (mksfx refuses such a ZIP for Windows; that program is put
# together by hand.)
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wine_lib.sh"

python3 - "$work/cased.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("Readme.txt", "the first readme\r\n")
    z.writestr("other.txt", "other\r\n")
    z.writestr("README.TXT", "the second readme\r\n")
PY
python3 "$journey_root/extract/e2e_make_resource.py" "$work/cased.zip" "$work/cased.res"
"$SFX_RESOURCES" append "$SFX_EXE" "$work/cased.exe" ZIPRESOURCE ZIPDATA "$work/cased.res" >/dev/null ||
    fail "sfx_resources could not append the archive"

mkdir "$work/out"
wine_start "$work/out" "$work/cased.exe"
if wine_drive "$work/cased.exe" wait "Duplicate File Name" \
    text "The file name 'README.TXT' is that of an earlier entry of the archive." press 1; then
    ok "names in two cases: the later one gets its box"
else
    fail "names in two cases: the boxes were not as expected"
fi
wine_finish
expect_status "names in two cases" "$wine_status" 10
expect_text "names in two cases" "the first readme" "$work/out/Readme.txt"
names=$(cd "$work/out" && LC_ALL=C ls -A | tr '\n' ' ')
if [ "$names" = "Readme.txt other.txt " ]; then ok "names in two cases: Readme.txt and other.txt only"; else
    fail "names in two cases: the target holds $names"
fi

wine_run "$work" "$work/cased.exe" --list
expect_status "--list of names in two cases" "$wine_status" 0
expect_text "--list of names in two cases" "README.TXT  (not extracted: an earlier entry has this name)" "$work/program.log"

wine_run "$work" "$work/cased.exe" --test
expect_status "--test of names in two cases" "$wine_status" 10
expect_text "--test of names in two cases" "README.TXT: not extracted, an earlier entry has the same name" \
    "$work/program.log"

# Cancel in the middle of a large file (the file bar part-filled).
mkdir -p "$work/large" "$work/cancel"
echo first >"$work/large/a-first.txt"
head -c 400M /dev/urandom >"$work/large/big.bin"
echo after >"$work/large/z-after.txt"
"$MKSFX" -q --windows --store -o "$work/large.exe" "$work/large" >/dev/null
wine_start "$work/cancel" "$work/large.exe"
# The bar read back from the screen can be caught mid-paint: Cancel is
# pressed once big.bin also holds bytes on the disk.
big_started() {
    for _ in $(seq 300); do
        [ "$(stat -c %s "$work/cancel/big.bin" 2>/dev/null || echo 0)" -gt 0 ] && return 0
        sleep 0.1
    done
    return 1
}
if wine_drive "$work/large.exe" wait "Self-Extracting: *" filled 1003 1 95 && big_started &&
    wine_drive "$work/large.exe" wait "Self-Extracting: *" press 2 wait "Critical Error" \
        text "User aborted." press 1; then
    ok "Cancel inside a file: pressed while big.bin was being written"
else
    fail "Cancel inside a file: the boxes were not as expected"
fi
wine_finish
expect_status "Cancel inside a file" "$wine_status" 6
expect_absent "Cancel inside a file" "$work/cancel/big.bin"
expect_same "Cancel inside a file" "$work/cancel/a-first.txt" "$work/large/a-first.txt"
expect_absent "Cancel inside a file" "$work/cancel/z-after.txt"
rm -rf "$work/large" "$work/large.exe" "$work/cancel"

journey_end
