#!/usr/bin/env python3
"""Checks a directory that an archive was extracted into against the ZIP
file itself: every entry there, byte for byte, with its DOS date and time
(two-second resolution) and its read-only attribute; directories made.

usage: e2e_check.py ZIP DIRECTORY [--password TEXT] [--dos]
With --dos (a Windows extractor) only the DOS read-only attribute is
checked, never the Unix permission bits.
Prints one line per problem; exit status 1 when there was any.
"""
import argparse
import os
import stat
import sys
import time
import zipfile


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("zip")
    parser.add_argument("directory")
    parser.add_argument("--password", default=None)
    parser.add_argument("--dos", action="store_true")
    args = parser.parse_args()

    problems = []
    files = 0
    with zipfile.ZipFile(args.zip) as z:
        if args.password is not None:
            z.setpassword(args.password.encode())
        for info in z.infolist():
            path = os.path.join(args.directory, *info.filename.rstrip("/").split("/"))
            if info.is_dir() or (info.external_attr & 0x10):
                if not os.path.isdir(path):
                    problems.append("directory missing: " + info.filename)
                continue
            if not os.path.isfile(path):
                problems.append("file missing: " + info.filename)
                continue
            files += 1
            with open(path, "rb") as f:
                if f.read() != z.read(info):
                    problems.append("content differs: " + info.filename)
            st = os.stat(path)
            shown = time.localtime(st.st_mtime)[:6]
            stored = info.date_time
            # DOS times have two-second steps.
            delta = abs(time.mktime(shown + (0, 0, -1)) - time.mktime(tuple(stored) + (0, 0, -1)))
            if delta > 1:
                problems.append("date differs: %s %s stored %s" % (info.filename, shown, stored))
            read_only = bool(info.external_attr & 0x01)
            writable = bool(st.st_mode & (stat.S_IWUSR | stat.S_IWGRP | stat.S_IWOTH))
            unix_mode = (info.external_attr >> 16) & 0o777
            if info.create_system == 3 and unix_mode and not args.dos:
                # Entries made on Unix get their permission bits as stored.
                if st.st_mode & 0o777 != unix_mode:
                    problems.append("mode differs: %s stored %o, file %o"
                                    % (info.filename, unix_mode, st.st_mode & 0o777))
            elif read_only == writable:
                problems.append("read-only attribute differs: %s (stored %d, mode %o)"
                                % (info.filename, read_only, st.st_mode & 0o777))
    for p in problems:
        print(p)
    print("%d files checked, %d problems" % (files, len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
