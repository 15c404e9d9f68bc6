#!/usr/bin/env bash
# Hostile archives that combine faults, each run through a pipe in every
# answer mode: end of input (every question unanswered), Enter to every
# question, and --yes. In each: nothing appears or changes outside the
# target (a folder beside it, with a secret, stands for the rest of the
# disk), no control character from the archive reaches the output, and the
# exit status tells what happened: 0 only when every entry came out as the
# archive has it, 10 when one was skipped or kept, 11 when the archive's
# program was not started, 6 when end of input answered a question.
source "$(dirname "$0")/lib.sh"

box=$work/box
outside=$box/outside
# The archives, written by hand (no tool writes such ZIPs), each made a
# program by the builder's own resource tool around the real stub.
python3 - "$work" "$outside" "$journey_root/testing" <<'PY'
import sys
work, outside = sys.argv[1], sys.argv[2].encode()
sys.path.insert(0, sys.argv[3])
from hand_zip import *

def script(name, marker):
    return unix_file(name, b"#!/bin/sh\necho ran >" + marker + b"\n", 0o100755)

cases = {
    # A skip on the way, then the archive's program, which succeeds.
    "skip-then-start": ([f(b"../evil.txt"), script(b"setup.sh", b"ran")], PREFIX, b"setup.sh"),
    "bad-crc-then-start": ([f(b"bad.txt", crc=1), script(b"setup.sh", b"ran")], PREFIX, b"setup.sh"),
    # The program entry twice: the first is started, the second skipped.
    "program-twice": ([script(b"setup.sh", b"ran"), script(b"setup.sh", b"ran2")], PREFIX, b"setup.sh"),
    # The program's name is a folder entry.
    "program-a-folder": ([d(b"setup.sh/"), f(b"x.txt")], PREFIX | ANNOUNCE, b"setup.sh"),
    # A command that is only a terminal sequence.
    "command-a-sequence": ([f(b"x.txt")], PREFIX, b"\x1b]0;pwned\x07"),
    # Names that meet another entry's once read as the extractor reads them.
    "file-then-folder": ([f(b"a", b"file a\n"), d(b"a/"), f(b"a/b")], 0, b""),
    "folder-then-file": ([d(b"a/"), f(b"a", b"file a\n")], 0, b""),
    "under-a-file": ([f(b"a/b"), f(b"a", b"file a\n"), f(b"c", b"file c\n"), f(b"c/d/e")], 0, b""),
    "trailing-slash-with-data": ([f(b"b/", b"data\n"), f(b"b", b"b\n")], 0, b""),
    "dot-and-double-slash": ([f(b"a/./b", b"one\n"), f(b"a//b"), f(b"a/c/../b")], 0, b""),
    "unicode-path-of-other": ([f(b"a.txt", b"one\n"), f(b"b.txt", extra=unicode_path(b"a.txt", b"b.txt"))], 0, b""),
    # The Unicode Path field names the way out.
    "unicode-path-parent": ([f(b"ok.txt", extra=unicode_path(b"../evil.txt", b"ok.txt")), f(b"next.txt")], 0, b""),
    "unicode-path-absolute": ([f(b"ok.txt", extra=unicode_path(outside + b"/evil.txt", b"ok.txt")),
                               f(b"next.txt")], 0, b""),
    "unicode-path-zero": ([f(b"ok.txt", extra=unicode_path(b"ok\x00/../../x", b"ok.txt")), f(b"next.txt")], 0, b""),
    "backslash-parent": ([f(b"..\\..\\evil.txt"), f(b"sub\\x.txt")], 0, b""),
    "overlong-slash": ([f(b"..\xc0\xaf..\xc0\xafevil.txt", flags=0x800)], 0, b""),
    "folder-outside": ([d(b"../"), d(outside + b"/new/"), f(b"x")], 0, b""),
    # A link entry (kept as a plain file), then a file through it.
    "link-then-through": ([unix_file(b"ln", outside, 0o120777), f(b"ln/evil.txt")], 0, b""),
    # Declares 10 bytes, decodes to 100,000.
    "declares-small": ([f(b"big", b"\0" * 100000, method=8, usize=10), f(b"next.txt")], 0, b""),
    # Sequences in the description asked about, and in names in the boxes.
    "sequence-description": ([f(b"a.txt")], CONFIRM, b""),
    "sequence-names": ([f(b"../\x1b]0;pwned\x07.txt"), f(b"\x1b[2J*.txt"), f(b"ok.txt")], 0, b""),
    "c1-description": ([f(b"a.txt")], 0, b""),
    "no-entries": ([], 0, b""),
}
comments = {"sequence-description": b"\x1b]0;pwned\x07\x1b[2J\x9b31m\xc2\x9b31m",
            "c1-description": b"\xc2\x9b" * 1023 + b"\x9b"}
write_cases(work, cases, comments)
PY

# plant CASE: a fresh target beside the outside folder, with what the case
# puts there first.
plant() {
    rm -rf "$box"
    mkdir -p "$box/t" "$outside"
    printf 'secret\n' >"$outside/secret"
    case $1 in
        program-twice) ln -s "$outside/secret" "$box/t/setup.sh" ;;
        link-then-through) ln -s "$outside" "$box/t/ln" ;;
    esac
}
# Names, kinds and sizes of everything but the target.
around() { (cd "$box" && find . -path ./t -prune -o -printf '%p %y %s\n' | sort); }
# no_controls NAME FILE: no C0 but line feed and tab, no DEL, no C1, in
# the output read as UTF-8.
no_controls() {
    local found
    found=$(python3 -c '
import sys
text = open(sys.argv[1], "rb").read().decode("utf-8", "replace")
print(" ".join(hex(ord(c)) for c in sorted(set(text)) if (ord(c) < 32 and c not in "\n\t") or 127 <= ord(c) < 160))
' "$2")
    if [ -z "$found" ]; then ok "$1: no control character in the output"; else fail "$1: the output holds $found"; fi
}

# run CASE MODE: through a pipe from the target, with the answers the mode
# gives; sets $status, the output in $work/said.
run() {
    local program=$work/$1
    case $2 in
        eof) (cd "$box/t" && "$program" </dev/null 2>&1 | cat >"$work/said"; exit "${PIPESTATUS[0]}") ;;
        enter) (cd "$box/t" && yes '' | "$program" 2>&1 | cat >"$work/said"; exit "${PIPESTATUS[1]}") ;;
        yes) (cd "$box" && "$program" --yes --target "$box/t" </dev/null 2>&1 | cat >"$work/said"
            exit "${PIPESTATUS[0]}") ;;
        test) (cd "$box/t" && "$program" --test </dev/null 2>&1 | cat >"$work/said"; exit "${PIPESTATUS[0]}") ;;
    esac
    status=$?
}

# case, then the exit status at end of input, with Enter to all, with
# --yes, and of --test.
while read -r name eof enter yes test; do
    "$SFX_RESOURCES" append-archive "$SFX" "$work/$name" "$work/$name.res" >/dev/null ||
        fail "$name: sfx_resources could not append the archive"
    chmod +x "$work/$name"
    for mode in eof enter yes test; do
        plant "$name"
        before=$(around)
        run "$name" "$mode"
        if [ "$(around)" = "$before" ] && [ "$(cat "$outside/secret")" = secret ]; then
            ok "$name, $mode: nothing outside the target changed"
        else
            fail "$name, $mode: outside the target: $(around | tr '\n' ' ')"
        fi
        no_controls "$name, $mode" "$work/said"
        expect_status "$name, $mode" "$status" "${!mode}"
        # The program runs only where the run started it, from the target.
        case $name,$mode,$status in
            *-start,enter,* | *-start,yes,* | program-twice,enter,* | program-twice,yes,*)
                expect_text "$name, $mode: the program ran in the target" ran "$box/t/ran"
                expect_absent "$name, $mode" "$box/t/ran2" ;;
            *) expect_absent "$name, $mode: nothing started" "$box/t/ran" ;;
        esac
        # What the first entry of a name left, where the others are skipped.
        case $name,$mode in
            file-then-folder,enter | file-then-folder,yes | folder-then-file,enter | folder-then-file,yes)
                [ "$name" = file-then-folder ] && kind=f || kind=d
                if [ "$(stat -c %F "$box/t/a")" = "$([ $kind = f ] && echo 'regular file' || echo directory)" ]; then
                    ok "$name, $mode: a is the first entry's"
                else
                    fail "$name, $mode: a is a $(stat -c %F "$box/t/a")"
                fi ;;
            dot-and-double-slash,enter | dot-and-double-slash,yes | unicode-path-of-other,enter | \
                unicode-path-of-other,yes)
                file=$box/t/a/b
                [ "$name" = unicode-path-of-other ] && file=$box/t/a.txt
                expect_same "$name, $mode" "$file" <(printf 'one\n')
                if [ "$(find "$box/t" -type f | wc -l)" = 1 ]; then ok "$name, $mode: one file"; else
                    fail "$name, $mode: $(find "$box/t" -type f | tr '\n' ' ')"
                fi ;;
            link-then-through,enter | link-then-through,yes)
                if [ -f "$box/t/ln" ] && [ ! -L "$box/t/ln" ]; then ok "$name, $mode: ln a plain file"; else
                    fail "$name, $mode: ln is $(ls -ld "$box/t/ln")"
                fi ;;
        esac
    done
done <<'EOF'
skip-then-start          6  10 10 10
bad-crc-then-start       6  10 10 10
program-twice            6  10 10 10
program-a-folder         11 11 11 0
command-a-sequence       11 11 11 0
file-then-folder         6  10 10 10
folder-then-file         6  10 10 10
trailing-slash-with-data 6  10 10 10
dot-and-double-slash     6  10 10 10
unicode-path-of-other    6  10 10 10
unicode-path-parent      6  10 10 10
unicode-path-absolute    6  10 10 10
unicode-path-zero        6  10 10 10
backslash-parent         6  10 10 10
overlong-slash           0  0  0  0
folder-outside           6  10 10 10
link-then-through        6  10 10 10
under-a-file             6  10 10 10
declares-small           6  10 10 10
sequence-description     6  0  0  0
sequence-names           6  10 10 10
c1-description           0  0  0  0
no-entries               0  0  0  0
EOF

# Enter to every question in a terminal: the box of the skipped name, then
# the program, which succeeds; the status still says an entry was skipped.
plant skip-then-start
in_terminal skip-then-start "$box/t" "$work/skip-then-start"
term_wait "Unsafe File Name" && term_keys Enter
expect_status "skip-then-start, Enter in a terminal" "$(terminal_status)" 10
expect_text "skip-then-start, Enter in a terminal: the program ran in the target" ran "$box/t/ran"
expect_absent "skip-then-start, Enter in a terminal" "$box/evil.txt"
term_stop

journey_end
