#!/usr/bin/env bash
# What happens to each entry, and exit statuses that tell the truth: a run
# cancelled or ended inside a file leaves no cut file under its name; a
# target nothing can be written to, and entries skipped on the way, never
# end with 0; nameless and duplicate entries are skipped and marked; --test
# and --list judge names as a run does.
source "$(dirname "$0")/lib.sh"

# --- An archive with a large file between two small ones -------------------
mkdir -p "$work/large"
echo first >"$work/large/a-first.txt"
head -c 300M /dev/urandom >"$work/large/big.bin"
echo after >"$work/large/z-after.txt"
"$MKSFX" --store -o "$work/large-installer" "$work/large" >/dev/null

# wait_then_stop PID FILE: once FILE has its first bytes (the run is inside
# it), stops the process so that what follows meets it there.
wait_then_stop() {
    local pid=$1 file=$2
    until [ -s "$file" ]; do
        kill -0 "$pid" 2>/dev/null || return 1
    done
    kill -STOP "$pid"
    local size
    size=$(stat -c %s "$file")
    if [ "$size" -lt "$(stat -c %s "$work/large/big.bin")" ]; then
        ok "stopped inside big.bin at $size bytes"
    else
        fail "big.bin was complete before the run could be stopped"
    fi
}

# Ctrl-C in the terminal in the middle of big.bin.
mkdir "$work/cancel"
in_terminal cancel "$work/cancel" "sh -c 'echo \$\$ >../cancel.pid; exec ../large-installer'"
for _ in $(seq 300); do [ -s "$work/cancel.pid" ] && break; sleep 0.1; done
[ -s "$work/cancel.pid" ] || { fail "the installer never started in the terminal"; journey_end; }
wait_then_stop "$(cat "$work/cancel.pid")" "$work/cancel/big.bin"
term_keys C-c
kill -CONT "$(cat "$work/cancel.pid")"
term_wait "User aborted." && term_keys Enter
status=$(terminal_status)
expect_status "Ctrl-C inside a file" "$status" 6
expect_absent "Ctrl-C inside a file" "$work/cancel/big.bin"
expect_same "Ctrl-C inside a file" "$work/cancel/a-first.txt" "$work/large/a-first.txt"
expect_absent "Ctrl-C inside a file" "$work/cancel/z-after.txt"
term_stop

# The same through a pipe: an interrupt inside the file, and a write that
# comes up short (a file-size limit stands for a full disk).
mkdir "$work/pipe"
(cd "$work/pipe" && exec ../large-installer --yes </dev/null >../pipe.out 2>&1) &
pid=$!
wait_then_stop "$pid" "$work/pipe/big.bin"
kill -INT "$pid"
kill -CONT "$pid"
wait "$pid"
expect_status "interrupt through a pipe" "$?" 6
expect_text "interrupt through a pipe" "User aborted." "$work/pipe.out"
expect_absent "interrupt through a pipe" "$work/pipe/big.bin"
expect_same "interrupt through a pipe" "$work/pipe/a-first.txt" "$work/large/a-first.txt"

rm -rf "$work/pipe"
mkdir "$work/pipe"
(cd "$work/pipe" && trap '' XFSZ && ulimit -f 10240 && exec ../large-installer --yes </dev/null >../pipe.out 2>&1)
expect_status "disk full through a pipe" "$?" 8
expect_text "disk full through a pipe" "Out of disk space writing file:" "$work/pipe.out"
expect_absent "disk full through a pipe" "$work/pipe/big.bin"
expect_same "disk full through a pipe" "$work/pipe/a-first.txt" "$work/large/a-first.txt"
rm -rf "$work/pipe" "$work/cancel" "$work/large-installer" "$work/large/big.bin"

# --- Targets nothing, or not everything, can be written to -----------------
mkdir -p "$work/three"
for n in one two three; do echo "$n" >"$work/three/$n.txt"; done
"$MKSFX" -o "$work/three-installer" "$work/three" >/dev/null

# on_small_fs OPTIONS DIR COMMAND...: runs COMMAND with a tmpfs of OPTIONS
# mounted on DIR, in a mount namespace of its own (so the mount goes with
# it); status 99 when no such namespace or mount can be had here.
on_small_fs() {
    local options=$1 dir=$2
    shift 2
    local share=(unshare -m --propagation private)
    [ "$(id -u)" = 0 ] || share=(unshare -rm --propagation private)
    "${share[@]}" sh -c 'mount -t tmpfs -o "$1" sfxjourney "$2" 2>/dev/null || exit 99; shift 2; exec "$@"' \
        sh "$options" "$dir" "$@"
}

# A target on a read-only file system, given with --yes --target.
mkdir "$work/readonly"
on_small_fs ro,size=1m "$work/readonly" "$work/three-installer" --yes --target "$work/readonly" \
    </dev/null >"$work/readonly.out" 2>&1
status=$?
if [ "$status" = 99 ]; then
    echo "skipped: no tmpfs can be mounted here (a read-only target, out of inodes)"
else
    expect_status "read-only target" "$status" 13
    expect_text "read-only target" "File Creation Error" "$work/readonly.out"
    expect_text "read-only target" "Nothing was extracted: no file could be created in the target directory" \
        "$work/readonly.out"

    # Out of inodes: the files that fit come out, the first that does not
    # ends the run as a full disk.
    mkdir "$work/inodes"
    on_small_fs size=1m,nr_inodes=3 "$work/inodes" sh -c \
        '"$1" --yes --target "$2" </dev/null >"$2.out" 2>&1; echo $? >"$2.status"; ls "$2" >"$2.list"' \
        sh "$work/three-installer" "$work/inodes"
    expect_status "out of inodes" "$(cat "$work/inodes.status")" 8
    expect_text "out of inodes" "Out of disk space writing file:" "$work/inodes.out"
    expect_no_text "out of inodes" "File Creation Error" "$work/inodes.out"
    if [ -s "$work/inodes.list" ]; then ok "out of inodes: the files that fit came out"; else fail "out of inodes: nothing came out"; fi
fi

# A read-only folder from a ZIP: its files are skipped, the rest comes out,
# and the run says it was not clean. (Run as another user where this is
# root, whom permissions do not stop.)
python3 - "$work/ro.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    d = zipfile.ZipInfo("ro/")
    d.create_system = 3
    d.external_attr = (0o40555 << 16) | 0x10
    z.writestr(d, b"")
    for name in ("ro/a.txt", "ro/b.txt", "top.txt"):
        z.writestr(name, name.encode())
PY
"$MKSFX" -o "$work/ro-installer" "$work/ro.zip" >/dev/null
mkdir "$work/ro-out"
as_user=()
if [ "$(id -u)" = 0 ]; then
    chmod 755 "$work"
    chown nobody "$work/ro-out"
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
(cd "$work/ro-out" && "${as_user[@]}" ../ro-installer --yes </dev/null >../ro.out 2>&1)
expect_status "read-only folder from a ZIP" "$?" 10
expect_text "read-only folder from a ZIP" "Error creating file" "$work/ro.out"
expect_absent "read-only folder from a ZIP" "$work/ro-out/ro/a.txt"
expect_text "read-only folder from a ZIP" "top.txt" "$work/ro-out/top.txt"
chmod -R u+w "$work/ro-out"

# --- Nameless, duplicate and outside names, as a run, --list and --test see them
python3 - "$work/names.zip" <<'PY'
import struct, sys, zlib
# Stored entries written by hand: zipfile takes no empty name.
entries = [(b"same.txt", b"the first same.txt\n"), (b"", b"an entry without a name\n"),
           (b"other.txt", b"other\n"), (b"same.txt", b"the second same.txt\n"), (b"../up.txt", b"up\n")]
local, central = b"", b""
for name, data in entries:
    crc = zlib.crc32(data)
    fields = struct.pack("<HHHHHIIIHH", 20, 0, 0, 0, 0x21, crc, len(data), len(data), len(name), 0)
    central += b"PK\x01\x02" + struct.pack("<H", 20) + fields + struct.pack("<HHHII", 0, 0, 0, 0, len(local)) + name
    local += b"PK\x03\x04" + fields + name + data
end = b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, len(entries), len(entries), len(central), len(local), 0)
open(sys.argv[1], "wb").write(local + central + end)
PY
# mksfx refuses such a ZIP; a program file built around it shows what the
# extractor does (the builder's own resource tool appends it to the stub).
if "$MKSFX" -o "$work/names-refused" "$work/names.zip" >"$work/names-mksfx.out" 2>&1; then
    fail "mksfx carried a ZIP with a duplicate name"
else
    ok "mksfx refuses a ZIP with a nameless and a duplicate entry: $(head -1 "$work/names-mksfx.out")"
fi
python3 - "$work/names.zip" "$work/names.res" <<'PY'
import struct, sys
zip_data = open(sys.argv[1], "rb").read()
end = zip_data.rfind(b"PK\x05\x06")
total = sum(struct.unpack("<I", zip_data[i + 20:i + 24])[0]
            for i in range(end) if zip_data[i:i + 4] == b"PK\x01\x02")
# The header: "MHSE", ZIP data offset, options, ZIP length, end record, total, command length.
header = b"MHSE" + struct.pack("<HHIIIB", 21, 0, len(zip_data), end, total, 0)
open(sys.argv[2], "wb").write(header + zip_data)
PY
"$SFX_RESOURCES" append-archive "$SFX" "$work/names-installer" "$work/names.res" >/dev/null ||
    fail "sfx_resources could not append the archive"
chmod +x "$work/names-installer"

"$work/names-installer" --list >"$work/names-list.out" 2>&1
expect_status "--list of duplicate and nameless entries" "$?" 0
expect_text "--list of duplicate and nameless entries" "same.txt  (not extracted: an earlier entry has this name)" \
    "$work/names-list.out"
expect_text "--list of duplicate and nameless entries" "  (not extracted: no valid file name)" "$work/names-list.out"
expect_text "--list of duplicate and nameless entries" "../up.txt  (not extracted: name points outside" \
    "$work/names-list.out"

"$work/names-installer" --test </dev/null >"$work/names-test.out" 2>&1
expect_status "--test of duplicate and nameless entries" "$?" 10
expect_text "--test of duplicate and nameless entries" "same.txt: not extracted, an earlier entry has the same name" \
    "$work/names-test.out"
expect_text "--test of duplicate and nameless entries" "up.txt: not extracted, its name points outside the target" \
    "$work/names-test.out"
expect_text "--test of duplicate and nameless entries" "Tested 5 entries: 3 with faults." "$work/names-test.out"

mkdir "$work/names-out"
(cd "$work/names-out" && ../names-installer --yes </dev/null >../names-run.out 2>&1)
expect_status "a run of duplicate and nameless entries" "$?" 10
expect_text "a run of duplicate and nameless entries" "Duplicate File Name" "$work/names-run.out"
expect_text "a run of duplicate and nameless entries" "Unsafe File Name" "$work/names-run.out"
expect_absent "a run of duplicate and nameless entries" "$work/up.txt"
expect_text "a run of duplicate and nameless entries" "the first same.txt" "$work/names-out/same.txt"
expect_same "a run of duplicate and nameless entries" "$work/names-out/other.txt" <(printf 'other\n')
if [ "$(ls -A "$work/names-out" | wc -l)" = 2 ]; then ok "a run of duplicate and nameless entries: only same.txt and other.txt"; else
    fail "a run of duplicate and nameless entries: $(ls -A "$work/names-out" | tr '\n' ' ')"
fi

journey_end
