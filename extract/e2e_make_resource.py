#!/usr/bin/env python3
"""Wraps a ZIP file into the archive resource the extractor carries: the
21-byte header, the optional auto-start command and password check block,
then the ZIP bytes unchanged, padded to whole 16-byte units.

usage: e2e_make_resource.py ZIP OUTPUT [--options N] [--command TEXT]
                            [--password TEXT]
"""
import argparse
import struct
import sys
import zipfile


def check_block(zip_bytes, infos, password):
    """The encryption header of the first encrypted entry and the byte its
    twelfth byte decrypts to with the right password."""
    for info in infos:
        if info.flag_bits & 1:
            offset = info.header_offset
            name_len, extra_len = struct.unpack_from("<HH", zip_bytes, offset + 26)
            start = offset + 30 + name_len + extra_len
            header = zip_bytes[start:start + 12]
            if info.flag_bits & 8:
                check = (info._raw_time >> 8) & 0xFF
            else:
                check = (info.CRC >> 24) & 0xFF
            return header + bytes([check])
    sys.exit("no encrypted entry to take the password check from")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("zip")
    parser.add_argument("output")
    parser.add_argument("--options", type=lambda s: int(s, 0), default=0)
    parser.add_argument("--command", default="")
    parser.add_argument("--password", default=None)
    args = parser.parse_args()

    with open(args.zip, "rb") as f:
        zip_bytes = f.read()
    with zipfile.ZipFile(args.zip) as z:
        infos = z.infolist()
        comment_length = len(z.comment)
    end_offset = len(zip_bytes) - 22 - comment_length
    if zip_bytes[end_offset:end_offset + 4] != b"PK\x05\x06":
        sys.exit("end record not found where expected")
    total = sum(i.compress_size - (12 if i.flag_bits & 1 else 0) for i in infos)

    options = args.options
    block = b""
    if args.password is not None:
        options |= 0x02
        block = check_block(zip_bytes, infos, args.password.encode())
    command = args.command.encode()
    header = b"MHSE" + struct.pack("<HHIIIB", 21 + len(command) + len(block), options, len(zip_bytes),
                                   end_offset, total, len(command))
    resource = header + command + block + zip_bytes
    resource += b"\0" * (-len(resource) % 16)
    with open(args.output, "wb") as f:
        f.write(resource)


if __name__ == "__main__":
    main()
