#!/usr/bin/env bash
# Makes docs/screenshot-license.png: the real sfx stub, built by mksfx with
# --license (the project's own LICENSE as the text), showing its licence
# dialog in tmux at 80 x 24, the text scrolled a line by a wheel report;
# captured with its colours, turned into SVG by scripts/ansi_to_svg.py and
# into PNG by convert. Not a test.
#
# usage: scripts/screenshot_license.sh [BUILD_DIR] [OUTPUT_PNG]
set -euo pipefail
source "$(dirname "$0")/lib.sh"
shot_start screenshot-license.png "tmux python3 convert" "sfx mksfx" "$@"
shot_terminal
mkdir -p "$work/tools" "$work/out"
printf 'A text reader.\n' >"$work/tools/README.TXT"
"$build/tools/mksfx" -q --license "$root/LICENSE" --confirm \
    --description "Tools of the month, release 3: a text reader and its manual." -o "$work/SETUP" "$work/tools"

term_start shot 80 24 "cd $work/out && TERM=tmux-256color ../SETUP; echo EXITED; sleep 60"
term_wait "Licence Agreement" 30 || die "no licence dialog"
# One notch of the wheel down (an SGR report over the text), then the picture.
term_keys -H $(printf '\033[<65;30;10M' | od -An -tx1)
for _ in $(seq 100); do
    term_screen | grep -q "Copyright (C)" || break
    sleep 0.05
done
term_screen -e -N >"$work/capture.txt"
shot_svg "$work/capture.txt"
echo "screenshot: $output"
