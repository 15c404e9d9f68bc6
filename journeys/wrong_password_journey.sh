#!/usr/bin/env bash
# A mistyped password, as a person meets it in a terminal. With the
# traditional cipher the archive's check is one byte, so one mistyped
# password in 256 gets past the password prompt: each encrypted file's own
# check then refuses it, the person is asked to skip that file, and nothing
# garbled comes out. One the prompt refuses is asked for again.
source "$(dirname "$0")/lib.sh"

mkdir -p "$work/tree/docs"
printf 'the first file\n' >"$work/tree/docs/a.txt"
seq 1 20000 >"$work/tree/b.txt"
printf 'open sesame\n' >"$work/pw.txt"
# The traditional cipher: its prompt checks one byte (AES entries have
# their own two-byte verifier and authentication code).
"$MKSFX" -q --zipcrypto --password-file "$work/pw.txt" -o "$work/secret" "$work/tree" 2>/dev/null
"$SFX_RESOURCES" extract "$work/secret" ZIPRESOURCE ZIPDATA "$work/secret.res" >/dev/null
# The two kinds of wrong password, found by what the checks say of them.
passing=$(python3 "$journey_root/testing/refused_password.py" "$work/secret.res" "open sesame" --passing)
refused=$(python3 "$journey_root/testing/refused_password.py" "$work/secret.res" "open sesame")
if [ -n "$passing" ]; then ok "a wrong password that gets past the archive's check: $passing"; else
    fail "no wrong password gets past the archive's check without opening a file"
fi

# --- Past the prompt: every file is refused by its own check, OK skips it --
mkdir "$work/past"
in_terminal past "$work/past" ../secret
term_wait "Enter The Password" && term_keys -l "$passing" && term_keys Enter
for file in b.txt docs/a.txt; do
    term_wait "mismatch with file: '$file'" || break
    term_screen >"$work/past-$(basename "$file").screen"
    expect_text "past the prompt, $file" "Password Mismatch" "$work/past-$(basename "$file").screen"
    expect_text "past the prompt, $file" "file only?" "$work/past-$(basename "$file").screen"
    term_keys Enter
done
status=$(terminal_status)
expect_status "past the prompt" "$status" 10
expect_absent "past the prompt" "$work/past/docs/a.txt"
expect_absent "past the prompt" "$work/past/b.txt"
if [ -z "$(find "$work/past" -type f)" ]; then ok "past the prompt: no file written"; else
    fail "past the prompt: wrote $(find "$work/past" -type f)"
fi
term_stop

# Cancel at the first refusal ends the run there.
mkdir "$work/cancel"
in_terminal cancel "$work/cancel" ../secret
term_wait "Enter The Password" && term_keys -l "$passing" && term_keys Enter
term_wait "mismatch with file: 'b.txt'" && term_keys Escape
term_wait "User aborted." && term_keys Enter
status=$(terminal_status)
expect_status "Cancel at the refusal" "$status" 6
if [ -z "$(find "$work/cancel" -type f)" ]; then ok "Cancel at the refusal: no file written"; else
    fail "Cancel at the refusal: wrote $(find "$work/cancel" -type f)"
fi
term_stop

# --- Refused at the prompt: asked again, then the right one ----------------
mkdir "$work/again"
in_terminal again "$work/again" ../secret
password_refused_then "$refused" "open sesame"
status=$(terminal_status)
expect_status "refused, then the right one" "$status" 0
expect_tree "refused, then the right one" "$work/again" "$work/tree"
term_stop

# --- The same through a pipe ------------------------------------------------
mkdir "$work/pipe"
(cd "$work/pipe" && printf '%s\nOK\nOK\n' "$passing" | ../secret >../pipe.out 2>&1)
expect_status "past the prompt, through a pipe" "$?" 10
expect_text "past the prompt, through a pipe" "Skip this file only?" "$work/pipe.out"
if [ -z "$(find "$work/pipe" -type f)" ]; then ok "past the prompt, through a pipe: no file written"; else
    fail "past the prompt, through a pipe: wrote $(find "$work/pipe" -type f)"
fi

journey_end
