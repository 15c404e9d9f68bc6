# What every journey sources: the programs under test, a work folder of its
# own, and checks of the screen, the disk and the exit status.
#
# The programs come from the environment that journeys/CMakeLists.txt sets:
#   SFX, MKSFX, SFX_RESOURCES    the Linux stub and the tools
#   SFX_MANUALS                  the folder of the manual pages the build writes
#   SFX_EXE, BOX_DRIVER          sfx.exe and the box driver (Wine journeys)
# A journey runs as a person would: in tmux (term_*), through a pipe, or
# under Wine; each prints ok/FAIL lines and ends with journey_end.
journey_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$journey_root/scripts/lib.sh"

work=$(mktemp -d)
journey_cleanup() {
    term_cleanup
    chmod -R u+w "$work" 2>/dev/null || true
    rm -rf "$work"
}
trap journey_cleanup EXIT

# The file the terminal session writes its exit status to (see in_terminal).
status_file=$work/status

# in_terminal NAME DIR COMMAND: runs COMMAND from DIR in an 80 x 24 tmux
# terminal; its exit status lands in $status_file, then "JOURNEY-END".
in_terminal() {
    local name=$1 dir=$2 command=$3
    rm -f "$status_file"
    term_start "$name" 80 24 "cd '$dir' && TERM=xterm-256color; export TERM; $command; echo \$? >'$status_file'; echo JOURNEY-END"
}
# terminal_status: waits for the end and prints the exit status.
terminal_status() {
    term_wait JOURNEY-END 60 || { echo none; return; }
    cat "$status_file"
}

# password_refused_then WRONG RIGHT: at the password prompt in the terminal,
# WRONG, refused (its box taken with Enter), then RIGHT; typed as text.
password_refused_then() {
    term_wait "Enter The Password" && term_keys -l "$1" && term_keys Enter
    term_wait "An incorrect password was given." && term_keys Enter
    term_wait "Enter The Password" && term_keys -l "$2" && term_keys Enter
}

# expect_status NAME GOT WANTED
expect_status() {
    if [ "$2" = "$3" ]; then ok "$1: exit status $2"; else fail "$1: exit status $2, expected $3"; fi
}
# expect_same NAME FILE EXPECTED_FILE: byte for byte.
expect_same() {
    if cmp -s "$2" "$3"; then ok "$1: $(basename "$2") as in the archive"; else fail "$1: $2 differs from $3"; fi
}
# expect_tree NAME DIR EXPECTED_DIR: the same names and bytes.
expect_tree() {
    if diff -r "$2" "$3" >/dev/null 2>&1; then ok "$1: every file came out"; else
        fail "$1: $2 is not $3"
        diff -r "$2" "$3" 2>&1 | sed 's/^/    /' >&2
    fi
}
expect_absent() {
    if [ ! -e "$2" ] && [ ! -L "$2" ]; then ok "$1: no $(basename "$2")"; else fail "$1: $2 exists"; fi
}
# expect_text NAME TEXT FILE_OR_-: the text is in the file (or stdin).
expect_text() {
    if grep -qF -- "$2" "${3:--}"; then ok "$1: says [$2]"; else fail "$1: does not say [$2]"; fi
}
expect_no_text() {
    if grep -qF -- "$2" "${3:--}"; then fail "$1: says [$2]"; else ok "$1: does not say [$2]"; fi
}

journey_end() {
    if [ "$failures" -eq 0 ]; then echo "journeys: all passed"; exit 0; fi
    echo "journeys: $failures failed"
    exit 1
}
