#!/usr/bin/env python3
"""Draws the console's program icon and writes Admin.ico (16, 32 and 48 pixels).

The picture: a database drum in the tool bar's blue with a green mark of a
running server. Run it again after changing the drawing; the .ico is kept in
the source tree so that a build needs no Python.
"""
import struct
import sys

DRUM = (0x2E, 0x6D, 0xB4)      # body
TOP = (0x7F, 0xB2, 0xE8)       # lid
RIM = (0x1B, 0x3F, 0x6B)       # outlines and bands
MARK = (0x2E, 0xA0, 0x3C)      # the running server's light
MARK_RIM = (0x17, 0x5E, 0x20)


def pixel(size, x, y):
    """RGBA of the pixel at (x, y), y from the top, drawn on a 48-unit grid."""
    u = (x + 0.5) * 48.0 / size
    v = (y + 0.5) * 48.0 / size
    edge = 48.0 / size
    # The light: a disc at the lower right, over the drum.
    dx, dy = u - 36.0, v - 36.0
    d = (dx * dx + dy * dy) ** 0.5
    if d <= 9.0:
        return MARK_RIM + (255,) if d > 9.0 - edge * 1.2 else MARK + (255,)
    cx, rx, ry = 22.0, 17.0, 6.0
    top, bottom = 9.0, 39.0
    if abs(u - cx) > rx:
        return (0, 0, 0, 0)
    half = ry * (1.0 - ((u - cx) / rx) ** 2) ** 0.5
    if v < top - half or v > bottom + half:
        return (0, 0, 0, 0)
    on_rim = abs(abs(u - cx) - rx) < edge * 1.2
    if v <= top + half:
        # The lid: an ellipse with its outline.
        inner = ((u - cx) / rx) ** 2 + ((v - top) / ry) ** 2
        if inner <= 1.0:
            return RIM + (255,) if inner > (1.0 - 2.4 * edge / ry) or on_rim else TOP + (255,)
    for band in (19.0, 29.0):
        if abs(v - (band + half)) < edge * 0.9:
            return RIM + (255,)
    if abs(v - (bottom + half)) < edge * 1.2 or on_rim:
        return RIM + (255,)
    return DRUM + (255,)


def image(size):
    """One icon image: a 32-bit bottom-up DIB with its AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = []
    mask_rows = []
    mask_stride = ((size + 31) // 32) * 4
    for y in range(size - 1, -1, -1):
        row = bytearray()
        mask = bytearray(mask_stride)
        for x in range(size):
            r, g, b, a = pixel(size, x, y)
            row += bytes((b, g, r, a))
            if a == 0:
                mask[x // 8] |= 0x80 >> (x % 8)
        rows.append(bytes(row))
        mask_rows.append(bytes(mask))
    return header + b"".join(rows) + b"".join(mask_rows)


def icon(sizes):
    images = [image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


if __name__ == "__main__":
    target = sys.argv[1] if len(sys.argv) > 1 else "Admin.ico"
    with open(target, "wb") as f:
        f.write(icon([16, 32, 48]))
