#!/usr/bin/env bash
# Makes docs/screenshot-windows.png: the real sfx.exe, built by
# mksfx --windows, extracting an archive under Wine on a headless display.
# The archive (made in a temporary folder, as for scripts/screenshot.sh)
# has a description, per-file comments and one large stored file, so the
# dialog stays up for a few seconds; the box driver waits until the file bar
# is part-filled, reading it back from the screen, and captures the dialog.
# Not a test.
#
# usage: scripts/screenshot_windows.sh [BUILD_DIR] [OUTPUT_PNG]
set -euo pipefail
source "$(dirname "$0")/lib.sh"
shot_start screenshot-windows.png "wine Xvfb python3 /usr/bin/convert" "mksfx sfx_windows" "$@"
shot_wine

python3 - "$work/shot.zip" <<'PY'
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:
    z.comment = b"Tools of the month, release 3: a text reader, its manual and a large sample catalogue."
    def add(name, data, comment):
        info = zipfile.ZipInfo(name, date_time=(1994, 6, 1, 12, 0, 0))
        info.comment = comment
        z.writestr(info, data)
    add("README.TXT", b"Read me first.\r\n" * 200, b"Start here.")
    add("DATA/CATALOG.DAT", os.urandom(400 << 20), b"The sample catalogue: 400 MB of records, the reader's own format.")
    add("MANUAL/READER.TXT", os.urandom(60 << 20), b"The reader's manual.")
PY
"$build/tools/mksfx" -q --windows -o "$downloads/SETUP.EXE" "$work/shot.zip"
rm "$work/shot.zip"
caption='Self-Extracting: C:\Downloads\SETUP.EXE'
(cd "$downloads/out" && timeout 300 wine 'C:\Downloads\SETUP.EXE' >/dev/null 2>&1 || true) &
extractor=$!
wine "$driver" wait "$caption" text "CATALOG.DAT" filled 1003 55 85 capture "$work/shot.bmp"
wait "$extractor"
/usr/bin/convert "$work/shot.bmp" "$output"
echo "screenshot: $output"
