#!/usr/bin/env bash
# Auto-start as a person meets it: `mksfx --run start.sh --run-in-target`,
# the installer run from an empty folder with no target question, in a
# terminal and through a pipe. The archive's start.sh runs (not a start.sh on
# PATH, not one planted in the target), in the target directory, and its
# exit status is the run's; a start that fails or is refused says so and
# ends with status 11.
source "$(dirname "$0")/lib.sh"

# The script the archive starts: where it ran and as what, then status 7.
mkdir "$work/src" "$work/pathbin"
cat >"$work/src/start.sh" <<'EOF'
#!/bin/sh
echo "pwd=$PWD" >started.txt
echo "me=$0" >>started.txt
echo "start.sh ran in $PWD"
exit 7
EOF
chmod 755 "$work/src/start.sh"
echo "beside the script" >"$work/src/data.txt"
# A start.sh on PATH, and one planted in a target: neither may run.
planted() {
    printf '#!/bin/sh\necho "%s" >>"%s/planted-ran"\n' "$1" "$work" >"$2"
    chmod 755 "$2"
}
planted "from PATH" "$work/pathbin/start.sh"
"$MKSFX" -q --run start.sh --run-in-target -o "$work/installer" "$work/src"
on_path="PATH='$work/pathbin':\$PATH"

# started NAME DIR: start.sh ran in DIR as DIR/start.sh.
started() {
    local name=$1 dir=$2
    if [ "$(cat "$dir/started.txt" 2>/dev/null)" = "$(printf 'pwd=%s\nme=%s/start.sh' "$dir" "$dir")" ]; then
        ok "$name: the extracted start.sh ran in its folder"
    else
        fail "$name: start.sh did not run as $dir/start.sh in $dir: $(cat "$dir/started.txt" 2>&1)"
    fi
}

# 1. From an empty folder in a terminal, nothing asked.
mkdir "$work/here"
in_terminal autostart "$work/here" "$on_path ../installer"
status=$(terminal_status)
screen=$(term_screen)
expect_status "terminal, current folder" "$status" 7
expect_text "terminal, current folder" "start.sh ran in $work/here" <<<"$screen"
expect_no_text "terminal, current folder" "WinExec Error" <<<"$screen"
started "terminal, current folder" "$work/here"
expect_same "terminal, current folder" "$work/here/data.txt" "$work/src/data.txt"
term_stop

# 2. Through a pipe with --target elsewhere (a blank in its name): it runs there.
mkdir "$work/elsewhere"
status=0
(cd "$work/elsewhere" && PATH="$work/pathbin:$PATH" ../installer --target "$work/t dir" </dev/null >"$work/pipe.txt" 2>&1) ||
    status=$?
expect_status "pipe, --target" "$status" 7
expect_text "pipe, --target" "start.sh ran in $work/t dir" "$work/pipe.txt"
started "pipe, --target" "$work/t dir"
expect_absent "pipe, --target" "$work/elsewhere/started.txt"

# 3. A start that fails (the entry is no program: mode 644) in a terminal:
#    the box, Enter, status 11.
mkdir "$work/plain" "$work/here2"
cp "$work/src/start.sh" "$work/plain/start.sh"
chmod 644 "$work/plain/start.sh"
"$MKSFX" -q --run start.sh --run-in-target -o "$work/not-a-program" "$work/plain"
in_terminal failed "$work/here2" "$on_path ../not-a-program"
if term_wait "WinExec Error"; then
    expect_text "failed start" "Unable to auto-start the application" <<<"$(term_screen)"
    term_keys Enter
fi
status=$(terminal_status)
expect_status "failed start" "$status" 11
expect_absent "failed start" "$work/here2/started.txt"
term_stop

# 4. A start.sh planted in the target and the archive's kept out of it
#    (--overwrite never): the planted one is not started.
mkdir "$work/target"
planted "from the target" "$work/target/start.sh"
cp "$work/target/start.sh" "$work/planted-copy"
status=0
(cd "$work/target" && PATH="$work/pathbin:$PATH" ../installer --overwrite never </dev/null >"$work/pipe2.txt" 2>&1) ||
    status=$?
expect_status "planted in the target" "$status" 11
expect_text "planted in the target" "Unable to auto-start the application 'start.sh': this run did not write and verify it" \
    "$work/pipe2.txt"
expect_same "planted in the target" "$work/target/start.sh" "$work/planted-copy"
expect_absent "planted in the target" "$work/target/started.txt"

# No start.sh but the archive's ever ran.
expect_absent "every run" "$work/planted-ran"

# 5. mksfx refuses a program that is not a plain entry name of the archive.
status=0
"$MKSFX" -q --run '..\..\evil.sh' --run-in-target -o "$work/evil" "$work/src" >"$work/mksfx.txt" 2>&1 || status=$?
expect_status "mksfx, ..\\..\\evil.sh" "$status" 2
expect_text "mksfx, ..\\..\\evil.sh" "is not a plain entry name inside the archive" "$work/mksfx.txt"
if [ "$(wc -l <"$work/mksfx.txt")" -eq 1 ]; then ok "mksfx: one line"; else fail "mksfx: not one line"; fi
expect_absent "mksfx, ..\\..\\evil.sh" "$work/evil"

journey_end
