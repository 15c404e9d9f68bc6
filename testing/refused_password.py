#!/usr/bin/env python3
"""Prints a wrong password that an archive resource's check block refuses.

usage: refused_password.py RESOURCE RIGHT_PASSWORD [--passing]

The check block holds one check byte, so one wrong password in 256 passes
it; tests that type a wrong password take one this block refuses. With
--passing, one that the block lets through and every encrypted entry's own
check (the twelfth byte of its encryption header) refuses: an archive of
the traditional cipher (mksfx --zipcrypto). The cipher is
written out here, apart from the system's, as an independent oracle.
"""
import sys

table = []
for n in range(256):
    c = n
    for _ in range(8):
        c = (c >> 1) ^ 0xEDB88320 if c & 1 else c >> 1
    table.append(c)
resource = open(sys.argv[1], "rb").read()
block = resource[21 + resource[20]:][:13]
zip_data = resource[21 + resource[20] + 13:]


def u16(data, at):
    return int.from_bytes(data[at:at + 2], "little")


def u32(data, at):
    return int.from_bytes(data[at:at + 4], "little")


def encrypted_entries():
    """(encryption header, check bytes) of each encrypted entry."""
    end = zip_data.rfind(b"PK\5\6")
    at = u32(zip_data, end + 16)
    found = []
    for _ in range(u16(zip_data, end + 10)):
        flags, time, crc = u16(zip_data, at + 8), u16(zip_data, at + 12), u32(zip_data, at + 16)
        local = u32(zip_data, at + 42)
        if flags & 1:
            data = local + 30 + u16(zip_data, local + 26) + u16(zip_data, local + 28)
            checks = {crc >> 24} | ({time >> 8} if flags & 8 else set())
            found.append((zip_data[data:data + 12], checks))
        at += 46 + u16(zip_data, at + 28) + u16(zip_data, at + 30) + u16(zip_data, at + 32)
    return found


def passes(password, header=block[:12], checks=(block[12],)):
    keys = [0x12345678, 0x23456789, 0x34567890]

    def update(c):
        keys[0] = table[(keys[0] ^ c) & 0xFF] ^ (keys[0] >> 8)
        keys[1] = ((keys[1] + (keys[0] & 0xFF)) * 134775813 + 1) & 0xFFFFFFFF
        keys[2] = table[(keys[2] ^ (keys[1] >> 24)) & 0xFF] ^ (keys[2] >> 8)

    for c in password.encode():
        update(c)
    for b in header:
        t = (keys[2] | 2) & 0xFFFF
        plain = b ^ ((t * (t ^ 1)) >> 8) & 0xFF
        update(plain)
    return plain in checks


assert passes(sys.argv[2]), "the check block does not take the right password"
if sys.argv[3:] == ["--passing"]:
    entries = encrypted_entries()
    assert entries and all(passes(sys.argv[2], *e) for e in entries), "an entry does not take the right password"
    print(next(w for w in (f"wrong{n}" for n in range(1 << 20))
               if passes(w) and not any(passes(w, *e) for e in entries)))
else:
    print(next(w for w in ("wrong", "wrong2", "wrong3", "wrong4") if not passes(w)))
