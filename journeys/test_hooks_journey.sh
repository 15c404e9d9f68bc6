#!/usr/bin/env bash
# The shipped stub carries no test hook: the environment variable an older
# stub read as "this many bytes are free" changes nothing. A 3 MB archive
# extracts under --yes through a pipe with the variable saying 1.5 MB, as it
# does without it, and the stub's bytes name no SFX_TEST_ hook.
source "$(dirname "$0")/lib.sh"

mkdir "$work/bigtree"
head -c 3145728 /dev/zero >"$work/bigtree/zeros.bin"
"$MKSFX" -q -o "$work/big" "$work/bigtree" >/dev/null

mkdir "$work/told"
rc=0
(cd "$work/told" && SFX_TEST_FREE_BYTES=1500000 timeout 60 ../big --yes </dev/null >"$work/out" 2>"$work/err") || rc=$?
expect_status "free space told by the environment" "$rc" 0
expect_no_text "free space told by the environment" "Not Enough Space" "$work/out"
expect_tree "free space told by the environment" "$work/told" "$work/bigtree"

if strings -a "$SFX" | grep -qF SFX_TEST_; then
    fail "the stub names a test hook: $(strings -a "$SFX" | grep -F SFX_TEST_ | head -1)"
else
    ok "the stub names no test hook"
fi

journey_end
