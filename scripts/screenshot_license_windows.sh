#!/usr/bin/env bash
# Makes docs/screenshot-license-windows.png: the real sfx.exe, built by
# mksfx --windows --license (the project's own LICENSE as the text), showing
# its licence dialog under Wine on a headless display; the box driver
# captures it once the text has the focus. Not a test.
#
# usage: scripts/screenshot_license_windows.sh [BUILD_DIR] [OUTPUT_PNG]
set -euo pipefail
source "$(dirname "$0")/lib.sh"
shot_start screenshot-license-windows.png "wine Xvfb /usr/bin/convert" "mksfx sfx_windows" "$@"
shot_wine
mkdir "$work/tools"
printf 'A text reader.\r\n' >"$work/tools/README.TXT"
"$build/tools/mksfx" -q --windows --license "$root/LICENSE" --confirm \
    --description "Tools of the month, release 3: a text reader and its manual." -o "$downloads/SETUP.EXE" "$work/tools"
(cd "$downloads/out" && timeout 120 wine 'C:\Downloads\SETUP.EXE' >/dev/null 2>&1 || true) &
extractor=$!
wine "$driver" wait "Licence Agreement" focused 1030 capture "$work/shot.bmp" press 2 \
    wait "Critical Error" press 1
wait "$extractor"
/usr/bin/convert "$work/shot.bmp" "$output"
echo "screenshot: $output"
