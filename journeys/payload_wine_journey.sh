#!/usr/bin/env bash
# One payload for every reader, under Wine: sfx.exe refuses a program that
# carries a second ZIP after its own, or a second archive resource (one
# "Critical Error" box, nothing written), and runs the program as built.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wine_lib.sh"

mkdir -p "$work/tree" "$work/other"
printf 'the payload everyone should see\n' >"$work/tree/readme.txt"
printf 'something else\n' >"$work/other/hidden.txt"
"$MKSFX" -q --windows -o "$work/good.exe" "$work/tree"
(cd "$work/other" && zip -q ../other.zip hidden.txt)
"$SFX_RESOURCES" extract "$work/good.exe" ZIPRESOURCE ZIPDATA "$work/good.res"
"$SFX_RESOURCES" append "$work/good.exe" "$work/second-zip.exe" ZIPRESOURCE ZIPDATA "$work/good.res" \
    OTHER ZIP "$work/other.zip"
# The second archive resource is written under another type and made the
# archive's own in place, the directory's hash made right.
"$SFX_RESOURCES" append "$work/good.exe" "$work/twice.exe" ZIPRESOURCE ZIPDATA "$work/good.res" \
    ZIPRESOURCX ZIPDATA "$work/other.zip"
python3 - "$work/twice.exe" <<'PY'
import struct, sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
data[data.rfind(b"ZIPRESOURCX") + 10] = ord("E")
start, size = struct.unpack_from("<QI", data, len(data) - 32)
h = 2166136261
for b in data[start:start + size]:
    h = ((h ^ b) * 16777619) & 0xFFFFFFFF
struct.pack_into("<I", data, len(data) - 16, h)
open(path, "wb").write(data)
PY

mkdir "$work/in-good"
wine_run "$work/in-good" "$work/good.exe" --yes
expect_status "the program as built" "$wine_status" 0
expect_tree "the program as built" "$work/in-good" "$work/tree"

# hostile NAME REPORT STATUS
hostile() {
    mkdir "$work/in-$1"
    wine_start "$work/in-$1" "$work/$1.exe"
    if wine_drive "$work/$1.exe" wait "Critical Error" text "$2 Cannot continue." press 1; then
        ok "$1: one Critical Error box: $2"
    else
        fail "$1: not the Critical Error box saying [$2]"
    fi
    wine_finish
    expect_status "$1" "$wine_status" "$3"
    if [ -z "$(ls -A "$work/in-$1")" ]; then ok "$1: nothing written"; else
        fail "$1: wrote $(ls -A "$work/in-$1" | tr '\n' ' ')"
    fi
}
hostile second-zip "Archive data (ECD) is corrupt!" 4
hostile twice "Invalid self-extracting archive." 1

journey_end
