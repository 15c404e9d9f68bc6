#!/usr/bin/env bash
# An installer on a machine that holds nothing but the installer: in a
# chroot with no /lib, no /usr and no /proc, --version (with the notices of
# what the stub carries), --list, --test and an unattended run (--yes
# --target /out --no-run) with every file's bytes, date and mode right; in a
# terminal (tmux, TERM=xterm-256color) the dialog is drawn with the built-in
# description, and with a terminfo entry copied into the chroot (one of 8
# colours, so the screen shows it was read); a terminal that is neither gets
# line mode and one line saying why; DOS attributes are kept on folders as
# on files. Needs root (chroot); skipped with a line
# where chroot is refused, or where the stub is not the portable one.
source "$(dirname "$0")/lib.sh"

if readelf -d "$SFX" 2>/dev/null | grep -q NEEDED; then
    echo "skipped: $SFX needs shared libraries (not the portable stub: a sanitizer build, or no musl)"
    journey_end
fi
chroot_program=$(command -v chroot || echo /usr/sbin/chroot)

# The tree: modes 640, 600 and 755, dates apart from today's (the archive's
# times are local; UTC both when it is made and in the chroot, which has no
# time zone files).
mkdir -p "$work/tree/sub"
printf 'hello\n' >"$work/tree/a.txt"
printf '#!/bin/sh\necho hi\n' >"$work/tree/sub/run.sh"
head -c 100000 /dev/urandom >"$work/tree/sub/blob.bin"
chmod 640 "$work/tree/a.txt"
chmod 755 "$work/tree/sub/run.sh"
chmod 600 "$work/tree/sub/blob.bin"
TZ=UTC touch -d '2021-03-04 05:06:08' "$work/tree/a.txt"
TZ=UTC touch -d '1999-12-31 23:59:58' "$work/tree/sub/run.sh"
TZ=UTC touch -d '2010-07-08 09:10:12' "$work/tree/sub/blob.bin"
TZ=UTC "$MKSFX" -q -o "$work/installer" "$work/tree" >/dev/null
TZ=UTC "$MKSFX" -q --confirm --description "Portable journey" -o "$work/asking" "$work/tree" >/dev/null

# A chroot folder holding the installer alone.
root=$work/root
mkdir "$root"
cp "$work/installer" "$work/asking" "$root/"
in_chroot() { env -i TZ=UTC "$chroot_program" "$root" "$@"; }
if ! in_chroot /installer --version >"$work/version" 2>&1; then
    echo "skipped: chroot is refused here ($(head -1 "$work/version"))"
    journey_end
fi
if [ "$(ls -A "$root" | tr '\n' ' ')" = "asking installer " ]; then ok "chroot: holds the installers alone"; else
    fail "chroot: holds $(ls -A "$root" | tr '\n' ' ')"
fi

# --version names the stub and carries the notices of the C library and of
# BearSSL in it.
expect_text "--version" "sfxkit self-extractor" "$work/version"
expect_text "--version: musl" "This program contains musl" "$work/version"
expect_text "--version: its licence" "Permission is hereby granted, free of charge" "$work/version"
expect_text "--version: BearSSL" "It contains BearSSL" "$work/version"
expect_text "--version: BearSSL's copyright" "Copyright (c) 2016 Thomas Pornin" "$work/version"
expect_text "--version: the GCC run time" "GCC Runtime Library Exception" "$work/version"

# --list and --test, through a pipe.
in_chroot /installer --list </dev/null >"$work/list" 2>&1
expect_status "chroot --list" "$?" 0
for line in "a.txt" "sub/blob.bin" "sub/run.sh" "2021-03-04 05:06:08" "4 entries"; do
    expect_text "chroot --list" "$line" "$work/list"
done
in_chroot /installer --test </dev/null >"$work/test" 2>&1
expect_status "chroot --test" "$?" 0
expect_text "chroot --test" "Tested 4 entries: no faults." "$work/test"

# stamp DIR: each file's mode, modification time (UTC) and name.
stamp() { (cd "$1" && TZ=UTC find . -type f -printf '%m %TY-%Tm-%Td %TH:%TM:%.2TS %p\n' | sort -k4); }
# expect_files NAME DIR: the bytes, modes and dates of the tree.
expect_files() {
    expect_tree "$1" "$2" "$work/tree"
    if [ "$(stamp "$2")" = "$(stamp "$work/tree")" ]; then ok "$1: modes and dates as in the archive"; else
        fail "$1: modes and dates differ"
        diff <(stamp "$work/tree") <(stamp "$2") | sed 's/^/    /' >&2
    fi
}

# The unattended run.
in_chroot /installer --yes --target /out --no-run </dev/null >"$work/run" 2>&1
expect_status "chroot --yes --target /out" "$?" 0
expect_files "chroot --yes --target /out" "$root/out"

# DOS attributes (kept as user.DOSATTRIB) on a hidden folder and a hidden
# file, which the layer sets without /proc too.
python3 - "$work/hidden.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for name, attributes, data in (("hid/", 0x12, b""), ("hid/f.txt", 0x22, b"hidden file\n")):
        info = zipfile.ZipInfo(name, (2020, 1, 2, 3, 4, 6))
        info.create_system = 0
        info.external_attr = attributes
        z.writestr(info, data)
PY
"$MKSFX" -q -o "$root/hidden" "$work/hidden.zip" >/dev/null
in_chroot /hidden --yes --target /attributes --no-run </dev/null >"$work/hidden.out" 2>&1
expect_status "chroot: hidden entries" "$?" 0
for pair in "hid 0x12" "hid/f.txt 0x22"; do
    set -- $pair
    got=$(python3 -c 'import os, sys; print(os.getxattr(sys.argv[1], "user.DOSATTRIB").decode())' \
          "$root/attributes/$1" 2>/dev/null || echo none)
    if [ "$got" = "$2" ]; then ok "chroot: $1 keeps its DOS attributes ($got)"; else
        fail "chroot: $1 has DOS attributes [$got], not $2"
    fi
done
rm -f "$root/hidden"

# in_chroot_terminal NAME TERM ARGS...: the installer in an 80 x 24 tmux
# terminal, inside the chroot, with TERM and nothing else in its environment.
in_chroot_terminal() {
    local name=$1 term_name=$2
    shift 2
    in_terminal "$name" "$work" "env -i TZ=UTC TERM=$term_name $chroot_program '$root' $*"
}
# dialog_run NAME TARGET: the asking installer's dialog, answered Yes; the
# files land in TARGET of the chroot. Leaves the coloured screen in $work/NAME.screen.
dialog_run() {
    local name=$1 target=$2 term_name=${3:-xterm-256color}
    in_chroot_terminal "$name" "$term_name" /asking --target "$target"
    term_wait "Would you like to proceed with the extraction?" || return
    expect_text "$name" "Portable journey" <<<"$(term_screen)"
    term_screen -e >"$work/$name.screen"
    term_keys Enter
    expect_status "$name" "$(terminal_status)" 0
    expect_no_text "$name: the dialog is gone" "Percent Complete" <<<"$(term_screen)"
    term_stop
    expect_files "$name" "$root$target"
}

# No terminfo in the chroot: the built-in xterm description, 256 colours.
dialog_run "terminal, built-in description" /t1
if grep -q $'\e\[[0-9;]*48;5;' "$work/terminal, built-in description.screen"; then
    ok "terminal, built-in description: drawn in 256 colours"
else
    fail "terminal, built-in description: not drawn in 256 colours"
fi

# A terminfo entry copied in: read from the chroot's /usr/share/terminfo (an
# xterm-256color that says 8 colours, so the picture tells which was used).
if command -v tic >/dev/null && command -v infocmp >/dev/null; then
    mkdir -p "$root/usr/share/terminfo"
    infocmp -x xterm-256color | sed -E 's/colors#(256|0x100)/colors#8/; s/pairs#[0-9x]+/pairs#64/' >"$work/eight.ti"
    tic -x -o "$root/usr/share/terminfo" "$work/eight.ti" 2>/dev/null
    if [ -e "$root/usr/share/terminfo/x/xterm-256color" ]; then
        dialog_run "terminal, terminfo copied in" /t2
        screen_file="$work/terminal, terminfo copied in.screen"
        if grep -q $'\e\[[0-9;]*4[0-7]m' "$screen_file" && ! grep -q $'\e\[[0-9;]*[34]8;[25];' "$screen_file"; then
            ok "terminal, terminfo copied in: drawn in the entry's 8 colours"
        else
            fail "terminal, terminfo copied in: not drawn in the entry's 8 colours"
        fi
    else
        fail "terminal, terminfo copied in: tic made no entry"
    fi
    rm -rf "$root/usr"
else
    echo "skip: no tic or infocmp here: the copied terminfo entry is left out"
fi

# A terminal that is neither described nor of the xterm family: line mode,
# one line saying why, the question asked as a line.
in_chroot_terminal "unknown terminal" sfx-unknown-term /asking --target /t3
term_wait "[Yes/No]?" || true
screen=$(term_screen)
expect_text "unknown terminal" "no terminfo entry for the terminal 'sfx-unknown-term'" <<<"$screen"
if [ "$(grep -c "the dialog is told as lines" <<<"$screen")" = 1 ]; then ok "unknown terminal: one line says why"; else
    fail "unknown terminal: the reason is not one line"
fi
term_keys y Enter
expect_status "unknown terminal" "$(terminal_status)" 0
term_stop
expect_files "unknown terminal" "$root/t3"

journey_end
