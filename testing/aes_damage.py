#!/usr/bin/env python3
"""Damages one AES entry of a built program or ZIP file, in place.

usage: aes_damage.py FILE ENTRY data|code

data flips a bit of the entry's first encrypted byte (after its salt and
verifier), code one of its authentication code's last byte. The entry is
found by the name in its local header; its 0x9901 field gives the salt's
size. Written apart from the system's own readers, as an independent hand.
"""
import struct
import sys

path, name, what = sys.argv[1], sys.argv[2].encode(), sys.argv[3]
data = bytearray(open(path, "rb").read())
at = data.find(b"PK\x03\x04")
while at >= 0:
    name_length, extra_length = struct.unpack_from("<HH", data, at + 26)
    if data[at + 30:at + 30 + name_length] == name:
        break
    at = data.find(b"PK\x03\x04", at + 4)
else:
    sys.exit("no entry " + sys.argv[2])
compressed = struct.unpack_from("<I", data, at + 18)[0]
extra = data[at + 30 + name_length:at + 30 + name_length + extra_length]
strength = None
pos = 0
while pos + 4 <= len(extra):
    kind, size = struct.unpack_from("<HH", extra, pos)
    if kind == 0x9901 and size == 7:
        strength = extra[pos + 8]
    pos += 4 + size
if strength is None:
    sys.exit(sys.argv[2] + " is no AES entry")
start = at + 30 + name_length + extra_length
if what == "data":
    data[start + 4 + 4 * strength + 2] ^= 0x01
elif what == "code":
    data[start + compressed - 1] ^= 0x80
else:
    sys.exit("data or code, not " + what)
open(path, "wb").write(data)
