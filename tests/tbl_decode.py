#!/usr/bin/env python3
"""Decodes a table file (.TBL) on its own, from the published offsets, and
prints one "name value" line per field.  The tests compare its reading with
the program's, so a slip in either one shows."""
import struct
import sys

LAYOUT = "<H" "c h f h h h h 6x" "h h h h" "9s 70s h" "9s 70s" "h" "4s f f h h 2x" "3d" "4d" "4s"
NAMES = ["signature", "unit", "type", "incr", "low_f", "high_f", "min", "max",
         "port", "chars", "lines", "paper",
         "disk_name", "disk_path", "format",
         "file_name", "file_path",
         "table_type",
         "slot_code", "slot_r0", "slot_tcr", "slot_tmin_f", "slot_tmax_f",
         "a", "b", "c", "a4", "b4", "a8", "b8", "code"]


dirty_tails = []


def text(name, field):
    head, _, tail = field.partition(b"\0")
    if tail.strip(b"\0"):
        dirty_tails.append(name)
    return head.decode("latin-1")


def main():
    data = open(sys.argv[1], "rb").read()
    assert struct.calcsize(LAYOUT) == 271, struct.calcsize(LAYOUT)
    if len(data) != 271:
        sys.exit("size %d" % len(data))
    for name, value in zip(NAMES, struct.unpack(LAYOUT, data)):
        if isinstance(value, bytes):
            value = text(name, value)
        print(name, repr(value) if isinstance(value, float) else value)
    # The binding words and the slot's description word must be zero.
    print("binding", data[17:23].hex())
    print("slot_info", data[209:211].hex())
    # Bytes after a string's terminator are written as zero.
    print("dirty_tails", ",".join(dirty_tails) or "none")


main()
