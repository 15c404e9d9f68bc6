#!/usr/bin/env bash
# Makes docs/screenshot.png: the real sfx stub, built by mksfx, extracting an
# archive in tmux at 80 x 24. The archive (made in a temporary folder) has a
# description, per-file comments and one large stored file, so that the
# progress dialog stays up for a few seconds; the pane is captured every
# ~30 ms and a capture with both bars strictly between 0 and 100 % is kept,
# turned into SVG by scripts/ansi_to_svg.py and into PNG by convert.
# Not a test.
#
# usage: scripts/screenshot.sh [BUILD_DIR] [OUTPUT_PNG]
# With SFX_SHOT_CAPTURE=FILE the chosen capture (text with colours) is kept.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
shot_start screenshot.png "tmux python3 convert" "sfx mksfx" "$@"
shot_terminal
t() { term "$@"; }  # the terminal of scripts/lib.sh

# The archive: stored entries (the extractor's speed is then the disk's and
# the dialog's), each with a comment, the archive comment as description.
python3 - "$work/shot.zip" <<'EOF'
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:
    z.comment = b"Tools of the month, release 3: a text reader, its manual and a large sample catalogue."
    def add(name, data, comment):
        info = zipfile.ZipInfo(name, date_time=(1994, 6, 1, 12, 0, 0))
        info.comment = comment
        z.writestr(info, data)
    add("README.TXT", b"Read me first.\r\n" * 200, b"Start here.")
    add("DATA/CATALOG.DAT", os.urandom(160 << 20), b"The sample catalogue: 160 MB of records, the reader's own format.")
    add("MANUAL/READER.TXT", os.urandom(60 << 20), b"The reader's manual.")
    add("DATA/INDEX.DAT", os.urandom(1 << 20), b"Index of the catalogue.")
EOF
"$build/tools/mksfx" -q -o "$work/SETUP.EXE" "$work/shot.zip"
rm "$work/shot.zip"
mkdir "$work/out"

t new-session -d -s shot -x 80 -y 24 \
    "cd $work/out && TERM=tmux-256color ../SETUP.EXE 2>$work/err; echo EXITED; sleep 60"
mkdir "$work/captures"
n=0
for _ in $(seq 2000); do  # at most about a minute
  n=$((n + 1))
  t capture-pane -e -N -p -t shot >"$work/captures/$n.txt"
  grep -q EXITED "$work/captures/$n.txt" && break
  sleep 0.03
done

# Keep a capture of the large file whose bars are both strictly between 0 and
# 100 %, the file bar nearest to 70 % (the two bars then differ clearly).
best=$(python3 - "$work/captures" <<'EOF'
import os, re, sys
folder = sys.argv[1]
best, score = None, None
for name in os.listdir(folder):
    text = re.sub(r'\x1b\[[0-9;]*m', '', open(os.path.join(folder, name), encoding='utf-8').read())
    figures = [int(p) for p in re.findall(r'(\d+)%', text)]
    if 'CATALOG' not in text or len(figures) != 2 or not all(0 < p < 100 for p in figures):
        continue
    s = abs(figures[0] - 70)
    if score is None or s < score:
        best, score = name, s
print(best or '')
EOF
)
[ -n "$best" ] || { echo "screenshot: no capture with both bars part-filled ($n captures)" >&2; cat "$work/err" >&2; exit 1; }
[ -z "${SFX_SHOT_CAPTURE:-}" ] || cp "$work/captures/$best" "$SFX_SHOT_CAPTURE"
shot_svg "$work/captures/$best"
echo "screenshot: $output from capture $best of $n"
