# Fixtures a journey and its Wine twin share (sourced after lib.sh).

# plant_links: a fresh target $work/t and the folder outside it,
# $work/outside, with a secret, a file that has a second name in the
# target, and links to them and to the folder.
plant_links() {
    rm -rf "$work/t" "$work/outside"
    mkdir "$work/t" "$work/outside"
    printf 'secret\n' >"$work/outside/secret"
    printf 'other\n' >"$work/outside/hard-other"
    ln -s "$work/outside/secret" "$work/t/f.txt"
    ln -s "$work/outside/new.txt" "$work/t/dangle.txt"
    ln "$work/outside/hard-other" "$work/t/hard.txt"
    ln -s "$work/outside" "$work/t/a"
}
# expect_outside_untouched NAME: the outside folder exactly as planted.
expect_outside_untouched() {
    local names
    names=$(cd "$work/outside" && ls -A | tr '\n' ' ')
    if [ "$names" = "hard-other secret " ]; then ok "$1: nothing new outside"; else fail "$1: outside holds $names"; fi
    if [ "$(cat "$work/outside/secret")" = secret ]; then ok "$1: secret keeps its bytes"; else fail "$1: secret changed"; fi
    if [ "$(cat "$work/outside/hard-other")" = other ]; then ok "$1: hard-other keeps its bytes"; else
        fail "$1: hard-other changed"
    fi
}

# second_payloads GOOD SECOND TWICE OTHER_ZIP: from the program GOOD, SECOND
# carries the ZIP OTHER_ZIP in a resource after its archive, and TWICE as a
# second archive resource. The tools write no such directory, so the second
# is written under another type and made the archive's own in place, the
# directory's hash made right.
second_payloads() {
    local good=$1 second=$2 twice=$3 other=$4
    "$SFX_RESOURCES" extract "$good" ZIPRESOURCE ZIPDATA "$work/good.res"
    "$SFX_RESOURCES" append "$good" "$second" ZIPRESOURCE ZIPDATA "$work/good.res" OTHER ZIP "$other"
    "$SFX_RESOURCES" append "$good" "$twice" ZIPRESOURCE ZIPDATA "$work/good.res" ZIPRESOURCX ZIPDATA "$other"
    python3 - "$twice" <<'PY'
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
}

# check_records NAME TREE LOG STATUS EXPECTED...: the progress records in
# LOG against the archive made from TREE and the entries' lines expected
# (testing/progress_records.py), as ok or FAIL.
check_records() {
    local name=$1 tree=$2 log=$3 status=$4 said
    shift 4
    if said=$(python3 "$journey_root/testing/progress_records.py" "$tree" "$log" "$status" "$@" 2>&1); then
        ok "$name: records as written ($said)"
    else
        fail "$name: records: $said"
        sed 's/^/    | /' "$log" | head -40 >&2
    fi
}

# aes_tree PASSWORD: the tree $work/tree that the AES journeys pack (a small
# file, a 150,000-byte random one that takes several chunks and counter
# batches, a text one) and $work/pw.txt holding PASSWORD for --password-file.
aes_tree() {
    mkdir -p "$work/tree/docs"
    printf 'read me\n' >"$work/tree/readme.txt"
    head -c 150000 /dev/urandom >"$work/tree/docs/blob.bin"
    seq 1 40000 >"$work/tree/docs/numbers.txt"
    printf '%s\n' "$1" >"$work/pw.txt"
}
