#!/usr/bin/env bash
# AES entries under Wine, through Windows's own crypto (bcrypt.dll): a
# Windows program made by mksfx with a password outside ASCII asks for it,
# takes a wrong one as wrong and asks again, opens with the right one;
# 7-Zip's AES-256 and AES-128 ZIPs carried by mksfx come out unattended; a
# flipped byte of an entry's data is told in the "Bad File CRC" box, the
# file removed, the run ends with 10.
source "$(dirname "$0")/lib.sh"
source "$journey_root/journeys/wine_lib.sh"
source "$(dirname "$0")/fixtures.sh"

password='sécret 日本'
aes_tree "$password"
"$MKSFX" -q --windows --password-file "$work/pw.txt" -o "$work/secret.exe" "$work/tree"

# --- Typed: wrong, then right ----------------------------------------------------
mkdir "$work/typed"
wine_start "$work/typed" "$work/secret.exe"
if wine_drive "$work/secret.exe" wait "Enter The Password" type 1013 "secret 日本" press 1 \
    wait "Password Error" text "An incorrect password was given." press 1 \
    wait "Enter The Password" type 1013 "$password" press 1; then
    ok "wrong, then right password: the boxes as expected"
else
    fail "wrong, then right password: the boxes were not as expected"
fi
wine_finish
expect_status "wrong, then right password" "$wine_status" 0
expect_tree "wrong, then right password" "$work/typed" "$work/tree"

# --- 7-Zip's AES ZIPs, carried, unattended -------------------------------
printf 'open sesame\n' >"$work/seven.pw"
for kind in AES256 AES128; do
    (cd "$work/tree" && 7z a -tzip -mem=$kind -p'open sesame' -bd -bso0 "../$kind.zip" . >/dev/null)
    "$MKSFX" -q --windows --password-file "$work/seven.pw" -o "$work/$kind.exe" "$work/$kind.zip"
    mkdir "$work/$kind"
    wine_run "$work/$kind" "$work/$kind.exe" --yes --password-file "$(dos "$work/seven.pw")"
    expect_status "7-Zip's $kind ZIP" "$wine_status" 0
    expect_tree "7-Zip's $kind ZIP" "$work/$kind" "$work/tree"
done

# --- A flipped byte of an entry's data ------------------------------------------
cp "$work/secret.exe" "$work/damaged.exe"
python3 "$journey_root/testing/aes_damage.py" "$work/damaged.exe" docs/numbers.txt data
mkdir "$work/damage"
wine_start "$work/damage" "$work/damaged.exe"
if wine_drive "$work/damaged.exe" wait "Enter The Password" type 1013 "$password" press 1 \
    wait "Bad File CRC" text "has been altered" press 1; then
    ok "a flipped byte: the Bad File CRC box says the file was deleted"
else
    fail "a flipped byte: the boxes were not as expected"
fi
wine_finish
expect_status "a flipped byte" "$wine_status" 10
expect_absent "a flipped byte" "$work/damage/docs/numbers.txt"
expect_same "a flipped byte" "$work/damage/docs/blob.bin" "$work/tree/docs/blob.bin"
expect_same "a flipped byte" "$work/damage/readme.txt" "$work/tree/readme.txt"

journey_end
