#!/usr/bin/env bash
# Makes docs/screenshot-license-windows.png: the real sfx.exe, built by
# mksfx --windows --license (the project's own LICENSE as the text), showing
# its licence dialog under Wine on a headless display; the box driver
# captures it once the text has the focus. Not a test.
#
# usage: scripts/screenshot_license_windows.sh [BUILD_DIR] [OUTPUT_PNG]
set -euo pipefail
build=$(realpath -m "${1:-$(dirname "$0")/../build-shot}")
output=$(realpath -m "${2:-$(dirname "$0")/../docs/screenshot-license-windows.png}")
cd "$(dirname "$0")/.."
root=$(pwd)
source scripts/lib.sh
die_prefix=screenshot
need wine Xvfb /usr/bin/convert
sfx_configure plain "$build"
cmake --build "$build" --target mksfx sfx_windows >/dev/null
driver=$build/win32/bin/box_driver.exe

source platform/win32/wine_session.sh
work=$(mktemp -d)
trap 'wine_session_stop; rm -rf "$work"' EXIT
wine_session_start

# In the prefix's C: drive, so that the caption shows a Windows path.
downloads=$WINEPREFIX/drive_c/Downloads
mkdir -p "$downloads/out" "$work/tools"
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
