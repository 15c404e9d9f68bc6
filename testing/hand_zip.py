"""ZIP archives written byte by byte, for the journeys' hostile cases: no
tool writes such archives (a name twice, a Unicode Path field naming the
way out, a CRC that does not fit). zip_bytes makes the ZIP, resource the
archive resource around it (the header, the command, the ZIP), which the
builder's own resource tool appends to a stub."""
import struct
import zlib

PREFIX, ANNOUNCE, CONFIRM = 0x40, 0x10, 0x20


def zip_bytes(entries, comment=b""):
    """entries: dicts with name and data (bytes) and, where they differ from
    a stored file made on DOS, method, flags, crc, usize, extra, made, attr."""
    local, central = b"", b""
    for e in entries:
        name, data = e["name"], e.get("data", b"")
        method = e.get("method", 0)
        stored = zlib.compress(data)[2:-4] if method == 8 else data
        extra = e.get("extra", b"")
        fields = struct.pack("<HHHHHIIIHH", 20, e.get("flags", 0), method, 0x6000, 0x5821,
                             e.get("crc", zlib.crc32(data)), len(stored), e.get("usize", len(data)),
                             len(name), len(extra))
        central += (b"PK\x01\x02" + struct.pack("<H", e.get("made", 20)) + fields +
                    struct.pack("<HHHII", 0, 0, 0, e.get("attr", 0x20), len(local)) + name + extra)
        local += b"PK\x03\x04" + fields + name + extra + stored
    end = b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, len(entries), len(entries), len(central),
                                      len(local), len(comment)) + comment
    return local + central + end


def resource(zip_data, options=0, command=b""):
    end = zip_data.rfind(b"PK\x05\x06")
    total, at = 0, zip_data.find(b"PK\x01\x02")
    while 0 <= at < end:
        total += struct.unpack_from("<I", zip_data, at + 20)[0]
        at = zip_data.find(b"PK\x01\x02", at + 4)
    return (b"MHSE" + struct.pack("<HHIIIB", 21 + len(command), options, len(zip_data), end, total,
                                  len(command)) + command + zip_data)


def f(name, data=b"x\n", **more):
    """A file entry."""
    return dict(name=name, data=data, **more)


def d(name, **more):
    """A folder entry (the DOS directory attribute)."""
    return dict(dict(name=name, attr=0x10), **more)


def unix_file(name, data, mode):
    """A file entry made on Unix with its mode."""
    return f(name, data, attr=(mode << 16) | 0x20, made=0x314)


def unicode_path(name, of):
    """An Info-ZIP Unicode Path field giving `name` for the stored name `of`."""
    body = b"\x01" + struct.pack("<I", zlib.crc32(of)) + name
    return struct.pack("<HH", 0x7075, len(body)) + body


def write_cases(folder, cases, comments=None):
    """cases: name -> (entries, options, command); writes folder/name.res."""
    for name, (entries, options, command) in cases.items():
        with open(f"{folder}/{name}.res", "wb") as out:
            out.write(resource(zip_bytes(entries, (comments or {}).get(name, b"")), options, command))
