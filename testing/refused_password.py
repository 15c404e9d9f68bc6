#!/usr/bin/env python3
"""Prints a wrong password that an archive resource's check block refuses.

usage: refused_password.py RESOURCE RIGHT_PASSWORD

The check block holds one check byte, so one wrong password in 256 passes
it; tests that type a wrong password take one this block refuses. The
block's own cipher is written out here, apart from the system's, as an
independent oracle.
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


def passes(password):
    keys = [0x12345678, 0x23456789, 0x34567890]

    def update(c):
        keys[0] = table[(keys[0] ^ c) & 0xFF] ^ (keys[0] >> 8)
        keys[1] = ((keys[1] + (keys[0] & 0xFF)) * 134775813 + 1) & 0xFFFFFFFF
        keys[2] = table[(keys[2] ^ (keys[1] >> 24)) & 0xFF] ^ (keys[2] >> 8)

    for c in password.encode():
        update(c)
    for b in block[:12]:
        t = (keys[2] | 2) & 0xFFFF
        plain = b ^ ((t * (t ^ 1)) >> 8) & 0xFF
        update(plain)
    return plain == block[12]


assert passes(sys.argv[2]), "the check block does not take the right password"
print(next(w for w in ("wrong", "wrong2", "wrong3", "wrong4") if not passes(w)))
