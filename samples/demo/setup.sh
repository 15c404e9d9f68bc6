#!/bin/sh
# Auto-start command of the demo archive, started from the target directory.
here=$(dirname "$0")
echo
echo "setup.sh: the demo archive was extracted into $here:"
for f in readme.txt docs/notes.txt docs/guide/getting-started.txt setup.sh; do
    [ -e "$here/$f" ] && echo "  $f"
done
echo "setup.sh: read $here/readme.txt next. Done."
