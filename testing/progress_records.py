# The progress records a run wrote, checked against what it should have
# written (journeys/progress_journey.sh and its Wine twin):
#
#   progress_records.py TREE LOG STATUS EXPECTED...
#
# TREE is the folder the archive was made from: the first line must be
# "start ENTRIES BYTES" with its count of files and folders and its bytes.
# EXPECTED lists the entries' lines, in any order: file:NAME, skip:NAME:REASON,
# or all:DIR (a file line for every file and folder in DIR, folders ending
# in "/"); names are given as they are and escaped here as the format says
# (docs/run.md, "Progress records"). Between them only progress lines with
# figures up to 100; the last line "done STATUS". Prints what it found, or
# what is wrong (exit 1).
import os, re, sys

tree = sys.argv[1]
log, status = sys.argv[2], sys.argv[3]

def escape(name):
    out = []
    for ch in name:
        c = ord(ch)
        if ch == "\n": out.append("\\n")
        elif ch == "\t": out.append("\\t")
        elif ch == "\r": out.append("\\r")
        elif c < 0x20 or c == 0x7F or 0x80 <= c <= 0x9F:
            out.append("".join("\\x%02X" % b for b in ch.encode()))
        else: out.append(ch)
    return "".join(out)

def entries(top):
    found = []
    for root, dirs, files in os.walk(top):
        rel = os.path.relpath(root, top)
        for d in dirs: found.append(("file", escape(os.path.normpath(os.path.join(rel, d))) + "/"))
        for f in files: found.append(("file", escape(os.path.normpath(os.path.join(rel, f)))))
    return found

want = []
for arg in sys.argv[4:]:
    kind, _, rest = arg.partition(":")
    if kind == "all": want += entries(rest)
    elif kind == "file": want.append(("file", escape(rest)))
    elif kind == "skip":
        name, _, reason = rest.rpartition(":")
        want.append(("skip", escape(name) + " " + reason))

count = len(entries(tree))
size = sum(os.path.getsize(os.path.join(r, f)) for r, _, fs in os.walk(tree) for f in fs)
lines = open(log, encoding="utf-8", errors="strict", newline="\n").read().split("\n")
problems = []
if lines[-1] != "": problems.append("the last line has no line feed")
lines = lines[:-1]
if not lines or lines[0] != "start %d %d" % (count, size):
    problems.append("first line %r, not 'start %d %d'" % (lines[0] if lines else None, count, size))
if not lines or lines[-1] != "done " + status:
    problems.append("last line %r, not 'done %s'" % (lines[-1] if lines else None, status))
got, percents = [], 0
for line in lines[1:-1]:
    if re.fullmatch(r"progress (\d+) (\d+)", line):
        a, b = map(int, line.split()[1:])
        if a > 100 or b > 100: problems.append("figures beyond 100: " + line)
        percents += 1
    elif line.startswith("file ") or line.startswith("skip "):
        got.append((line[:4], line[5:]))
    else:
        problems.append("a line of no kind: %r" % line)
if sorted(got) != sorted(want):
    missing = [w for w in want if w not in got]
    unexpected = [g for g in got if g not in want]
    problems.append("missing %r, unexpected %r (%d lines, %d expected)" % (missing, unexpected, len(got), len(want)))
if problems:
    print("; ".join(problems))
    sys.exit(1)
print("%d entry lines, %d progress lines" % (len(got), percents))
