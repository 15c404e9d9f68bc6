#!/usr/bin/env bash
# The demo as a new user meets it: the README's archive run from an empty
# folder in a terminal, every question answered with Enter.
source "$(dirname "$0")/lib.sh"

"$MKSFX" --description "sfxkit demo: a text file, a nested folder and setup.sh, which starts when the files are out." \
    --run setup.sh --run-in-target --announce --ask-dir \
    -o "$work/sfxkit-demo" "$journey_root/samples/demo" >/dev/null
mkdir "$work/extract-here"

in_terminal demo "$work/extract-here" ../sfxkit-demo
term_wait "Enter Target Path" && term_keys Enter
term_wait "Ready to auto-start" && term_keys Enter
status=$(terminal_status)
screen=$(term_screen)
expect_status "demo with Enter" "$status" 0
expect_text "demo with Enter" "setup.sh: read" <<<"$screen"
expect_tree "demo with Enter" "$work/extract-here" "$journey_root/samples/demo"
term_stop

journey_end
