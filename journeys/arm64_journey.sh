#!/usr/bin/env bash
# An installer for 64-bit ARM: mksfx --arch arm64 takes the arm64 stub
# beside it (static, no NEEDED entry), and under qemu-user the installer
# lists, tests and extracts unattended (--yes --target --no-run) with every
# file's bytes, mode and date right; --arch with a wrong name is refused.
# Skipped with a line where the arm64 toolchain or qemu-user is missing.
source "$(dirname "$0")/lib.sh"

if [ -z "${SFX_ARM64:-}" ]; then
    echo "skipped: no arm64 stub (g++-aarch64-linux-gnu and musl-dev:arm64 are not installed; scripts/setup.sh installs them where it can)"
    journey_end
fi
qemu=$(command -v qemu-aarch64-static || command -v qemu-aarch64 || true)
if [ -z "$qemu" ]; then
    echo "skipped: no qemu-user for arm64 (qemu-user-static is not installed)"
    journey_end
fi

mkdir -p "$work/tree/sub"
printf 'hello arm\n' >"$work/tree/a.txt"
printf '#!/bin/sh\necho hi\n' >"$work/tree/sub/run.sh"
head -c 150000 /dev/urandom >"$work/tree/sub/blob.bin"
chmod 640 "$work/tree/a.txt"
chmod 755 "$work/tree/sub/run.sh"
chmod 600 "$work/tree/sub/blob.bin"
TZ=UTC touch -d '2021-03-04 05:06:08' "$work/tree/a.txt"
TZ=UTC touch -d '1999-12-31 23:59:58' "$work/tree/sub/run.sh"
TZ=UTC touch -d '2010-07-08 09:10:12' "$work/tree/sub/blob.bin"

# mksfx --arch arm64 finds the arm64 stub by itself.
TZ=UTC "$MKSFX" -q --arch arm64 -o "$work/installer" "$work/tree" >"$work/made" 2>&1
expect_status "mksfx --arch arm64" "$?" 0
kind=$(file -b "$work/installer")
if grep -q "ARM aarch64" <<<"$kind" && grep -q "statically linked" <<<"$kind"; then
    ok "mksfx --arch arm64: a static arm64 program"
else
    fail "mksfx --arch arm64: made [$kind]"
fi
if readelf -d "$work/installer" 2>/dev/null | grep -q NEEDED; then fail "arm64 installer: needs shared libraries"; else
    ok "arm64 installer: no NEEDED entry"
fi
"$MKSFX" -q --arch sparc -o "$work/nothing" "$work/tree" >"$work/sparc" 2>&1
expect_status "mksfx --arch sparc" "$?" 1
expect_text "mksfx --arch sparc" "--arch takes x86_64 or arm64" "$work/sparc"
expect_absent "mksfx --arch sparc" "$work/nothing"

TZ=UTC "$qemu" "$work/installer" --version >"$work/version" 2>&1
expect_status "arm64 --version" "$?" 0
expect_text "arm64 --version" "This program contains musl" "$work/version"
TZ=UTC "$qemu" "$work/installer" --list </dev/null >"$work/list" 2>&1
expect_status "arm64 --list" "$?" 0
for line in "a.txt" "sub/blob.bin" "sub/run.sh" "1999-12-31 23:59:58" "4 entries"; do
    expect_text "arm64 --list" "$line" "$work/list"
done
TZ=UTC "$qemu" "$work/installer" --test </dev/null >"$work/test" 2>&1
expect_status "arm64 --test" "$?" 0
expect_text "arm64 --test" "Tested 4 entries: no faults." "$work/test"

TZ=UTC "$qemu" "$work/installer" --yes --target "$work/out" --no-run </dev/null >"$work/run" 2>&1
expect_status "arm64 --yes --target" "$?" 0
expect_tree "arm64 --yes --target" "$work/out" "$work/tree"
stamp() { (cd "$1" && TZ=UTC find . -type f -printf '%m %TY-%Tm-%Td %TH:%TM:%.2TS %p\n' | sort -k4); }
if [ "$(stamp "$work/out")" = "$(stamp "$work/tree")" ]; then ok "arm64 --yes --target: modes and dates as in the archive"; else
    fail "arm64 --yes --target: modes and dates differ"
    diff <(stamp "$work/tree") <(stamp "$work/out") | sed 's/^/    /' >&2
fi

journey_end
