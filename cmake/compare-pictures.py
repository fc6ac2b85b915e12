#!/usr/bin/env python3
"""Compares the window pictures of two test runs byte for byte.

  compare-pictures.py FIRST SECOND

Each folder holds the pictures (*.bmp) of one run, in any subfolders. Prints
each picture that differs or that only one run took, and fails when there is
one; a picture that differs names the box of its changed pixels.
"""
import os
import struct
import sys


def pictures(top):
    found = {}
    for folder, _, names in os.walk(top):
        for name in names:
            if name.lower().endswith(".bmp"):
                path = os.path.join(folder, name)
                found[os.path.relpath(path, top)] = path
    return found


def changed_box(a, b):
    """The box of the pixels that differ, for 24- and 32-bit pictures of one size; None otherwise."""
    def read(data):
        offset = struct.unpack_from("<I", data, 10)[0]
        width, height = struct.unpack_from("<ii", data, 18)
        bits = struct.unpack_from("<H", data, 28)[0]
        return offset, width, height, bits
    oa, wa, ha, ba = read(a)
    ob, wb, hb, bb = read(b)
    if (wa, ha, ba) != (wb, hb, bb) or ba not in (24, 32):
        return None
    step = ba // 8
    stride = (wa * step + 3) // 4 * 4
    xs, ys = [], []
    for row in range(abs(ha)):
        ra = a[oa + row * stride:oa + row * stride + wa * step]
        rb = b[ob + row * stride:ob + row * stride + wa * step]
        if ra == rb:
            continue
        ys.append(row if ha < 0 else abs(ha) - 1 - row)
        xs += [x for x in range(wa) if ra[x * step:(x + 1) * step] != rb[x * step:(x + 1) * step]]
    return (min(xs), min(ys), max(xs), max(ys)) if xs else None


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    first, second = (pictures(top) for top in argv)
    problems = alike = 0
    for name in sorted(first.keys() | second.keys()):
        if name not in first or name not in second:
            print(f"{name}: only in the {'second' if name not in first else 'first'} run")
            problems += 1
            continue
        with open(first[name], "rb") as f:
            a = f.read()
        with open(second[name], "rb") as f:
            b = f.read()
        if a == b:
            alike += 1
        else:
            box = changed_box(a, b)
            where = f" (pixels {box[0]},{box[1]} to {box[2]},{box[3]})" if box else ""
            print(f"{name}: differs{where}")
            problems += 1
    print(f"{alike} pictures alike, {problems} not")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
