#!/usr/bin/env python3
"""Reads a profiler report file and prints what it holds, one item a line ("game <path>",
"platform <name>", "<label> <value>", then "entry <name>\t<ms/frame>\t<ms/call>\t<calls/frame>"
per marker), or fails (exit code 1) with the
line that does not fit the report's layout.

Layout: "<game path> (<platform>)", an empty line, four "<label> <value>" lines (labels padded to
30 characters), an empty line, the column header, then one line per marker: the name padded to 50
characters, then milliseconds per frame, milliseconds per call and calls per frame (3 decimals)."""
import re
import sys

LABELS = ["Frame Count:", "Frame total ms:", "Average frame time(ms):", "Average step time(ms):"]


def fail(number, line, why):
    sys.exit("line %d: %s: %r" % (number, why, line))


def parse(text):
    if not text.endswith("\n"):
        fail(0, text[-40:], "the report does not end with a line feed")
    lines = text[:-1].split("\n")
    if len(lines) < 8:
        fail(len(lines), "", "too short")
    head = re.fullmatch(r"(.*) \((\w+)\)", lines[0])
    if not head:
        fail(1, lines[0], "no game and platform")
    if lines[1] != "":
        fail(2, lines[1], "the first line is not followed by an empty line")
    report = {"game": head.group(1), "platform": head.group(2), "entries": []}
    for i, label in enumerate(LABELS):
        line = lines[2 + i]
        if line[:31] != label.ljust(30) + " ":
            fail(3 + i, line, "label")
        value = line[31:]
        pattern = r"-?\d+" if i < 2 else r"-?\d+\.\d\d"
        if not re.fullmatch(pattern, value):
            fail(3 + i, line, "value")
        report[label] = int(value) if i < 2 else float(value)
    if lines[6] != "":
        fail(7, lines[6], "no empty line before the table")
    header = "%-50s %-12s %-12s %s" % ("CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME")
    if lines[7] != header:
        fail(8, lines[7], "column header")
    for number, line in enumerate(lines[8:], start=9):
        m = re.fullmatch(r"(.{50,}?) (-?\d+\.\d{3}) +(-?\d+\.\d{3}) +(-?\d+\.\d{3})", line)
        if not m or len(line) < 50 + 1 + 12 + 1 + 12 + 1 + 5:
            fail(number, line, "entry")
        name = m.group(1).rstrip()
        report["entries"].append({"name": name, "ms_frame": float(m.group(2)), "ms_call": float(m.group(3)),
                                  "calls_frame": float(m.group(4))})
    names = [e["name"] for e in report["entries"]]
    if len(names) != len(set(names)):
        fail(9, "", "a marker appears twice: entries of one id are not merged")
    per_frame = [e["ms_frame"] for e in report["entries"]]
    if per_frame != sorted(per_frame, reverse=True):
        fail(9, "", "entries not sorted by time, largest first")
    return report


if __name__ == "__main__":
    with open(sys.argv[1], encoding="latin-1") as f:
        report = parse(f.read())
    print("game " + report["game"])
    print("platform " + report["platform"])
    for label in LABELS:
        print("%s %s" % (label, report[label]))
    for e in report["entries"]:
        print("entry %s\t%.3f\t%.3f\t%.3f" % (e["name"], e["ms_frame"], e["ms_call"], e["calls_frame"]))
