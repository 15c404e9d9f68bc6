#!/usr/bin/env bash
# The demo: installs what a fresh machine lacks, builds the extractor and
# mksfx, makes a self-extracting archive from samples/demo (setup.sh as its
# auto-start command, started from the target directory it asks for), and
# runs it in this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/lib.sh  # JOBS=N builds with N jobs (default: every core)

build=${SFXKIT_BUILD:-build}  # the build folder
sfx_configure plain "$build"
cmake --build "$build" --target sfx mksfx -j "$JOBS"

demo="$build/demo"
archive="$demo/sfxkit-demo"
rm -rf "$demo"
mkdir -p "$demo/extract-here"
"$build/tools/mksfx" \
    --description "sfxkit demo: a text file, a nested folder and setup.sh, which starts when the files are out." \
    --run setup.sh --run-in-target --announce --ask-dir \
    -o "$archive" samples/demo
echo
"$build/tools/mksfx" --list "$archive"
echo
echo "Running $archive (the proposed target is $demo/extract-here):"
cd "$demo/extract-here"
status=0
../sfxkit-demo || status=$?
echo
echo "demo: the archive finished with exit status $status."
echo "demo: make your own with: $build/tools/mksfx -o my-archive path/to/folder"
exit "$status"
