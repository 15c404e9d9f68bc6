#!/usr/bin/env bash
# sfx.exe under Wine as a person meets it: names and texts outside ASCII on
# the disk and on the screen, --yes answering every box with its default,
# names that Windows cannot hold, and --help.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wine_lib.sh"

# --- Names and texts outside ASCII: an accent, CJK, an emoji -------------
tree=$work/tree
mkdir -p "$tree/日本"
printf 'café\n' >"$tree/café.txt"
printf 'nihon\n' >"$tree/日本.txt"
printf 'party\n' >"$tree/🎉.txt"
printf 'deep\n' >"$tree/日本/说明 🎉.txt"
place="$work/Café 日本 🎉"
mkdir "$place" "$work/names"
printf 'old\n' >"$work/names/café.txt"
"$MKSFX" -q --windows --description "Café tools 日本 🎉" --confirm --overwrite ask -o "$place/setup.exe" "$tree"
wine_start "$work/names" "$place/setup.exe"
if wine_drive "$place/setup.exe" wait "$(dos "$place/setup.exe")" show \
    disabled "Self-Extracting: $(dos "$place/setup.exe")" press 6 wait "File Exists" show press 6; then
    ok "names: the boxes came as expected"
else
    fail "names: the boxes were not as expected"
fi
wine_finish
expect_status "names" "$wine_status" 0
expect_text "names: the description on screen" 'shows "Café tools 日本 🎉"' "$work/driver.log"
expect_text "names: the program's own folder in the caption" "shows caption \"$(dos "$place/setup.exe")\"" "$work/driver.log"
expect_text "names: the existing file's name in its box" "café.txt' already exists." "$work/driver.log"
expect_tree "names: the same names and bytes on the disk" "$work/names" "$tree"

# The same names listed in a terminal (a Windows console), and through a
# pipe as UTF-8 bytes. (A console keeps one UTF-16 unit a cell: Wine's, like
# the classic Windows console, cannot show a character beyond the BMP, so
# the emoji is looked for in the pipe's bytes only.)
cp "$place/setup.exe" "$work/list.exe"
mkdir "$work/list"
in_terminal list "$work/list" "wine ../list.exe --list"
status=$(terminal_status)
screen=$(term_screen)
expect_status "--list in a console" "$status" 0
for name in "café.txt" "日本.txt" "日本/说明 " "Café tools 日本 "; do
    expect_text "--list in a console" "$name" <<<"$screen"
done
term_stop
wine_run "$work/list" "$work/list.exe" --list
for name in "café.txt" "🎉.txt" "日本/说明 🎉.txt" "Café tools 日本 🎉"; do
    expect_text "--list through a pipe" "$name" "$work/program.log"
done

# A name stored in code page 437 (no UTF-8 flag), carried in its own ZIP.
python3 - "$work/cp437.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("GrXXe.txt", "gruss\n")
data = open(sys.argv[1], "rb").read().replace(b"GrXXe.txt", "Grüße.txt".encode("cp437"))
open(sys.argv[1], "wb").write(data)
PY
"$MKSFX" -q --windows -o "$work/cp437.exe" "$work/cp437.zip"
mkdir "$work/cp437"
wine_run "$work/cp437" "$work/cp437.exe"
expect_status "code page 437 name" "$wine_status" 0
if [ "$(cat "$work/cp437/Grüße.txt" 2>/dev/null)" = gruss ]; then ok "code page 437 name: Grüße.txt on the disk"; else
    fail "code page 437 name: not Grüße.txt ($(ls "$work/cp437"))"
fi

# A typed password, a target on the command line and a started program,
# each outside ASCII.
mkdir -p "$work/typed-tree/bin" "$work/typed"
printf 'secret text\n' >"$work/typed-tree/s.txt"
cp "$BOX_DRIVER" "$work/typed-tree/bin/日本.exe"
printf 'sécret 日本\n' >"$work/typed.pw"
record="$(dos "$work/typed")\\démarré.txt"
"$MKSFX" -q --windows --password-file "$work/typed.pw" --run "bin\\日本.exe record \"$record\" 5" --run-in-target \
    -o "$work/typed.exe" "$work/typed-tree" 2>/dev/null
wine_start "$work/typed" "$work/typed.exe" --target "$(dos "$work/typed")\\dossier é"
if wine_drive "$work/typed.exe" wait "Enter The Password" type 1013 "sécret 日本" press 1; then
    ok "typed password: the box took it"
else
    fail "typed password: the boxes were not as expected"
fi
wine_finish
expect_status "typed password, target and program" "$wine_status" 5
expect_same "typed password: the target outside ASCII" "$work/typed/dossier é/s.txt" "$work/typed-tree/s.txt"
expect_text "the program outside ASCII started" "dossier é\\bin\\日本.exe" "$work/typed/démarré.txt"

# --- --yes: each box's default button -----------------------------------
# "Bad File CRC" (default Yes: delete the file) and the auto-start
# confirmation (default Yes: start it).
mkdir -p "$work/yes-tree/bin" "$work/yes"
printf 'good\n' >"$work/yes-tree/good.txt"
printf 'bad bytes\n' >"$work/yes-tree/bad.txt"
cp "$BOX_DRIVER" "$work/yes-tree/bin/driver.exe"
"$MKSFX" -q --windows --run 'bin\driver.exe record started.txt 7' --announce -o "$work/yes.exe" "$work/yes-tree"
# The central directory's CRC of bad.txt made wrong.
python3 - "$work/yes.exe" bad.txt <<'PY'
import sys
path, name = sys.argv[1], sys.argv[2].encode()
data = bytearray(open(path, "rb").read())
at = 0
while (at := data.find(b"PK\x01\x02", at)) >= 0:
    if data[at + 46:at + 46 + len(name)] == name:
        data[at + 16] ^= 0xFF
        open(path, "wb").write(data)
        sys.exit(0)
    at += 4
sys.exit("no central record for " + sys.argv[2])
PY
wine_run "$work/yes" "$work/yes.exe" --yes
expect_status "--yes" "$wine_status" 7
expect_absent "--yes: Bad File CRC's default deletes the file" "$work/yes/bad.txt"
expect_same "--yes" "$work/yes/good.txt" "$work/yes-tree/good.txt"
if [ -f "$work/yes/started.txt" ]; then ok "--yes: the auto-start confirmation's default starts the program"; else
    fail "--yes: the program was not started"
fi

# --- Names Windows cannot hold ------------------------------------------
# An archive from elsewhere with device names, a stream, a trailing dot or
# space and forbidden characters: each gets the "Unsafe File Name" box and
# nothing of it is written; the sound entries around them come out.
python3 - "$work/winnames.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for name in ["first.txt", "NUL", "con.txt", "sub/AUX/x.txt", "COM1.log", "f.txt:stream", "trail.txt.",
                 "space.txt ", "a<b>.txt", "pipe|.txt", "last.txt"]:
        z.writestr(name, name + "\n")
PY
python3 "$journey_root/extract/e2e_make_resource.py" "$work/winnames.zip" "$work/winnames.res"
"$SFX_RESOURCES" append "$SFX_EXE" "$work/winnames.exe" ZIPRESOURCE ZIPDATA "$work/winnames.res" >/dev/null
mkdir "$work/winnames"
steps=()
for shown in "'NUL'" "'con.txt'" "'sub\\AUX\\x.txt'" "'COM1.log'" "'f.txt:stream'" "'trail.txt.'" \
    "'space.txt '" "'a<b>.txt'" "'pipe|.txt'"; do
    steps+=(wait "Unsafe File Name" text "The file name $shown is not a valid file name." press 1)
done
wine_start "$work/winnames" "$work/winnames.exe"
if wine_drive "$work/winnames.exe" "${steps[@]}"; then ok "Windows names: one box for each, in turn"; else
    fail "Windows names: the boxes were not as expected"
fi
wine_finish
expect_status "Windows names: skipped entries are warnings" "$wine_status" 10
listed=$(cd "$work/winnames" && find . -mindepth 1 | sort | tr '\n' ' ')
if [ "$listed" = "./first.txt ./last.txt " ]; then ok "Windows names: only first.txt and last.txt written"; else
    fail "Windows names: the target holds $listed"
fi
# mksfx --windows refuses them, each named.
mkdir -p "$work/winsrc/sub/AUX"
for name in NUL con.txt sub/AUX/x.txt trail.txt. fine.txt; do printf 'x\n' >"$work/winsrc/$name"; done
"$MKSFX" -q --windows -o "$work/winsrc.exe" "$work/winsrc" 2>"$work/mksfx.err" && status=0 || status=$?
expect_status "mksfx --windows with such names" "$status" 2
for name in NUL con.txt sub/AUX/x.txt trail.txt.; do
    expect_text "mksfx --windows names $name" "'$name': " "$work/mksfx.err"
done
expect_no_text "mksfx --windows: fine.txt is fine" "fine.txt" "$work/mksfx.err"
expect_absent "mksfx --windows: no program" "$work/winsrc.exe"

# --- --help speaks of Windows ------------------------------------------
mkdir "$work/help"
wine_run "$work/help" "$SFX_EXE" --help
expect_status "--help" "$wine_status" 0
expect_text "--help" "Usage: sfx.exe" "$work/program.log"
expect_text "--help" "in its dialog window" "$work/program.log"
expect_text "--help" "the console the program was started from" "$work/program.log"
expect_no_text "--help: no terminal" "terminal" "$work/program.log"
expect_no_text "--help: no pipe" "pipe" "$work/program.log"

# --version names the licence and carries the run time's notice: it goes
# out inside every installer.
wine_run "$work/help" "$SFX_EXE" --version
expect_status "--version" "$wine_status" 0
expect_text "--version" "Licence: zlib (see LICENSE)" "$work/program.log"
expect_text "--version" "Copyright (c) 2009-2016 the mingw-w64 project" "$work/program.log"

journey_end
