#!/usr/bin/env python3
"""Draws the cursors and bitmaps the UI library loads by name.

Writes .cur and .bmp files into the res/ folder of the library that loads
them. The foundation's resource script names every cursor (the linker can't
join cursors of two scripts in one program); each library's script names its
own bitmaps. Run it again after changing a picture: python3 ui/draw_resources.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# ---------------------------------------------------------------- file formats

VGA = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
       (128, 128, 128), (192, 192, 192), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
       (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def bmp_bytes(width, height, pixel, bits):
    """A bottom-up bitmap of 4, 8 or 24 bits per pixel; pixel(x, y) gives (r, g, b)."""
    rows = [[pixel(x, y) for x in range(width)] for y in range(height)]
    palette = []
    if bits in (4, 8):
        palette = list(VGA) if bits == 4 else []
        for row in rows:
            for c in row:
                if c not in palette:
                    palette.append(c)
        if len(palette) > (1 << bits):
            raise ValueError("too many colours for %d bits" % bits)
    stride = (width * bits + 31) // 32 * 4
    data = bytearray()
    for row in reversed(rows):
        line = bytearray()
        if bits == 24:
            for r, g, b in row:
                line += bytes((b, g, r))
        elif bits == 8:
            line += bytes(palette.index(c) for c in row)
        else:
            idx = [palette.index(c) for c in row] + [0]
            line += bytes((idx[i] << 4) | (idx[i + 1] if i + 1 < width else 0) for i in range(0, width, 2))
        data += line + bytes(stride - len(line))
    colours = len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(data), 2835, 2835, colours, 0)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    offset = 14 + len(info) + len(table)
    return struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset) + info + table + data


def cursor_image(grid, hot):
    """A 32 x 32 monochrome cursor: 0 clear, 1 black, 2 white, 3 inverted."""
    xor_rows, and_rows = [], []
    for y in reversed(range(32)):
        x_bits = a_bits = 0
        for x in range(32):
            v = grid[y][x]
            bit = 1 << (31 - x)
            if v in (0, 3):
                a_bits |= bit
            if v in (2, 3):
                x_bits |= bit
        xor_rows.append(struct.pack(">I", x_bits))
        and_rows.append(struct.pack(">I", a_bits))
    info = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 1, 0, 256, 0, 0, 2, 0)
    return info + struct.pack("<BBBBBBBB", 0, 0, 0, 0, 255, 255, 255, 0) + b"".join(xor_rows) + b"".join(and_rows)


def cur_bytes(grid, hot):
    image = cursor_image(grid, hot)
    head = struct.pack("<HHH", 0, 2, 1) + struct.pack("<BBBBHHII", 32, 32, 0, 0, hot[0], hot[1], len(image), 22)
    return head + image


# ---------------------------------------------------------------- drawing

class Grid:
    def __init__(self):
        self.p = [[0] * 32 for _ in range(32)]

    def set(self, x, y, v=1):
        if 0 <= x < 32 and 0 <= y < 32:
            self.p[y][x] = v

    def fill(self, test, v=1):
        for y in range(32):
            for x in range(32):
                if test(x, y):
                    self.p[y][x] = v

    def halo(self):
        """Clear pixels touching black turn white, so the shape shows on any ground."""
        black = [(x, y) for y in range(32) for x in range(32) if self.p[y][x] == 1]
        for x, y in black:
            for dx in (-1, 0, 1):
                for dy in (-1, 0, 1):
                    if 0 <= x + dx < 32 and 0 <= y + dy < 32 and self.p[y + dy][x + dx] == 0:
                        self.p[y + dy][x + dx] = 2


POINTER = [
    "#",
    "##",
    "#o#",
    "#oo#",
    "#ooo#",
    "#oooo#",
    "#ooooo#",
    "#oooooo#",
    "#ooooooo#",
    "#oooooooo#",
    "#ooooo#####",
    "#oo#oo#",
    "#o# #oo#",
    "##  #oo#",
    "#    #oo#",
    "     #oo#",
    "      ##",
]


def arrow(x, y):
    """The pointer of the drag cursors: 1 black outline, 2 white inside."""
    if y >= len(POINTER) or x >= len(POINTER[y]):
        return 0
    return {"#": 1, "o": 2}.get(POINTER[y][x], 0)


def box(x, y, l, t, r, b):
    if x < l or x > r or y < t or y > b:
        return 0
    return 1 if x in (l, r) or y in (t, b) else 2


def with_arrow(draw):
    g = Grid()
    for y in range(32):
        for x in range(32):
            v = draw(x, y)
            g.p[y][x] = v if v else arrow(x, y)
    for y in range(32):
        for x in range(32):
            if arrow(x, y):
                g.p[y][x] = arrow(x, y)
    return g


def plus_box(x, y):
    c = box(x, y, 20, 24, 28, 31)
    if c and ((x == 24 and 26 <= y <= 29) or (y == 27 and 22 <= x <= 26)):
        return 1
    return c


def drag(copy=False, multi=False):
    def draw(x, y):
        if copy and plus_box(x, y):
            return plus_box(x, y)
        front = box(x, y, 10, 18, 22, 26)
        if front:
            return front
        return box(x, y, 13, 15, 25, 23) if multi else 0
    return with_arrow(draw)


def triangle(g, cx, cy, direction, size=5):
    """A solid triangle pointing away from (cx, cy) by its base."""
    for k in range(size):
        for j in range(-k, k + 1):
            if direction == "up":
                g.set(cx + j, cy - size + 1 + k)
            elif direction == "down":
                g.set(cx + j, cy + size - 1 - k)
            elif direction == "left":
                g.set(cx - size + 1 + k, cy + j)
            else:
                g.set(cx + size - 1 - k, cy + j)


def scroll_cursor(directions, wheel=False):
    g = Grid()
    g.fill(lambda x, y: (x - 15) ** 2 + (y - 15) ** 2 <= 5)
    if wheel:
        # A wheel around the dot.
        g.fill(lambda x, y: ((x - 15) / 4.0) ** 2 + ((y - 15) / 6.5) ** 2 <= 1.0
               and ((x - 15) / 3.0) ** 2 + ((y - 15) / 5.5) ** 2 > 1.0)
    far = 12 if not wheel else 15
    spots = {"up": (15, 15 - far + 4), "down": (15, 15 + far - 4), "left": (15 - far + 4, 15), "right": (15 + far - 4, 15)}
    for d in directions:
        x, y = spots[d]
        triangle(g, x, y, d)
    g.halo()
    return g


def size_cursor(vertical):
    g = Grid()
    for k in range(-9, 10):
        if vertical:
            g.set(15 + k, 14)
            g.set(15 + k, 16)
        else:
            g.set(14, 15 + k)
            g.set(16, 15 + k)
    for k in range(3, 11):
        if vertical:
            g.set(15, 15 - k)
            g.set(15, 15 + k)
        else:
            g.set(15 - k, 15)
            g.set(15 + k, 15)
    if vertical:
        triangle(g, 15, 5, "up", 4)
        triangle(g, 15, 25, "down", 4)
    else:
        triangle(g, 5, 15, "left", 4)
        triangle(g, 25, 15, "right", 4)
    g.halo()
    return g


def no_drop():
    g = Grid()
    g.fill(lambda x, y: 64 <= (x - 15) ** 2 + (y - 15) ** 2 <= 110)
    g.fill(lambda x, y: (x - 15) ** 2 + (y - 15) ** 2 < 64 and abs((x - 15) - (y - 15)) <= 1)
    g.halo()
    return g


def remove():
    def cross(x, y):
        dx, dy = x - 20, y - 23
        return 1 if abs(dx) <= 5 and abs(dy) <= 5 and (abs(dx - dy) <= 1 or abs(dx + dy) <= 1) else 0
    g = Grid()
    g.fill(lambda x, y: cross(x, y) == 1)
    g.halo()
    for y in range(32):
        for x in range(32):
            if arrow(x, y):
                g.p[y][x] = arrow(x, y)
    return g


def color_picker():
    g = Grid()
    # The tube from the tip at the lower left up to the bulb.
    g.fill(lambda x, y: abs((x - 1) + (y - 30)) <= 1 and 1 <= x <= 18 and 13 <= y <= 30)
    g.fill(lambda x, y: (x - 23) ** 2 + (y - 8) ** 2 <= 20)
    for k in range(-3, 4):
        g.set(17 + k, 10 + k)
        g.set(18 + k, 10 + k)
    g.halo()
    g.set(1, 30)
    return g


def sizing_bar():
    """A horizontal double arrow with a bar in the middle."""
    g = Grid()
    for y in range(32):
        for x in range(32):
            d = abs(y - 16)
            if (x == 15 and 8 <= y <= 24) or (y == 16 and 4 <= x <= 26) or (d <= 4 and x in (4 + d, 26 - d)):
                g.p[y][x] = 1
    g.halo()
    return g


def bar_no_drop():
    g = Grid()
    for y in range(32):
        for x in range(32):
            dx, dy = x - 20, y - 22
            r = dx * dx + dy * dy
            if 25 <= r <= 49 or (r < 25 and dx in (dy, dy + 1)):
                g.p[y][x] = 1
    g.halo()
    for y in range(32):
        for x in range(32):
            if arrow(x, y):
                g.p[y][x] = arrow(x, y)
    return g


# ---------------------------------------------------------------- bitmaps

WHITE, BLACK, GREY = (255, 255, 255), (0, 0, 0), (192, 192, 192)


def indicator(rows):
    return lambda x, y: BLACK if rows[y][x] == "#" else WHITE


INDICATORS = {
    "UI_ARROWBITMAP": ["........", "..#.....", "..##....", "..###...", "..####..", "..###...", "..##....", "..#.....", "........"],
    "UI_EDITBITMAP": ["........", ".##.##..", "...#....", "...#....", "...#....", "...#....", "...#....", ".##.##..", "........"],
    "UI_INSERTBITMAP": ["........", "...#....", ".#.#.#..", "..###...", ".#####..", "..###...", ".#.#.#..", "...#....", "........"],
    "UI_MULTIDOTBITMAP": ["........", "........", "........", "...##...", "..####..", "..####..", "...##...", "........", "........"],
    "UI_MULTIARROWBITMAP": ["........", "..#.....", "..##....", "..#.#...", "..#..#..", "..#.#...", "..##....", "..#.....", "........"],
    "UI_FILTERBITMAP": ["........", "#######.", ".#####..", "..###...", "...#....", "...#....", "...#....", "...#....", "........"],
}


def anchor(directions):
    """The middle-button anchor: a grey disc with the allowed directions."""
    def pixel(x, y):
        dx, dy = x - 13.5, y - 13.5
        if dx * dx + dy * dy > 13.5 * 13.5:
            return GREY
        if dx * dx + dy * dy <= 4:
            return BLACK
        ax, ay = abs(dx), abs(dy)
        for d in directions:
            along, across = {"v": (ay, ax), "h": (ax, ay)}[d]
            if 6 <= along <= 11 and across <= 11 - along:
                return BLACK
        return GREY
    return pixel


def rgb(r, g, b):
    return (r, g, b)


def submenu_expand(x, y):
    dx, dy = 2 * x - 15, 2 * y - 15
    if dx * dx + dy * dy > 15 * 15:
        return rgb(255, 0, 255)
    for top in (4, 8):
        k = y - top
        if 0 <= k <= 2 and x in (5 + k, 6 + k, 9 - k, 10 - k):
            return BLACK
    v = 255 - y * 95 // 15
    return rgb(v, v, v)


def expand_button(plus):
    def pixel(x, y):
        edge_x, edge_y = x in (0, 10), y in (0, 10)
        if edge_x and edge_y:
            return WHITE
        if edge_x or edge_y:
            return rgb(120, 152, 181)
        if (y == 5 and 3 <= x <= 7) or (plus and x == 5 and 3 <= y <= 7):
            return BLACK
        v = 255 - (y - 1) * 40 // 8
        return rgb(v - 8, v - 4, v)
    return pixel


def system_glyph(kind):
    def black(x, y):
        if kind == "close":
            return x < 8 and y < 7 and x in (y, y + 1, 7 - y, 6 - y)
        if kind == "minimize":
            return 5 <= y <= 6 and x < 6
        if kind == "maximize":
            return x < 9 and y < 9 and (x in (0, 8) or y <= 1 or y == 8)
        if x < 6 and 3 <= y < 9:
            return x in (0, 5) or y <= 4 or y == 8
        return 2 <= x < 8 and y < 6 and (x in (2, 7) or y <= 1 or y == 5)
    return lambda x, y: BLACK if black(x, y) else WHITE


# ---------------------------------------------------------------- the pictures

CURSORS = {
    "foundation": {
        "UI_DRAGCOPYCURSOR": (drag(copy=True), (0, 0)),
        "UI_FULLSCROLLCURSOR": (scroll_cursor(["up", "down", "left", "right"]), (15, 15)),
        "UI_HORSCROLLCURSOR": (scroll_cursor(["left", "right"]), (15, 15)),
        "UI_VERSCROLLCURSOR": (scroll_cursor(["up", "down"]), (15, 15)),
        "UI_UPSCROLLCURSOR": (scroll_cursor(["up"]), (15, 15)),
        "UI_RIGHTSCROLLCURSOR": (scroll_cursor(["right"]), (15, 15)),
        "UI_DOWNSCROLLCURSOR": (scroll_cursor(["down"]), (15, 15)),
        "UI_LEFTSCROLLCURSOR": (scroll_cursor(["left"]), (15, 15)),
        "UI_REMOVECURSOR": (remove(), (0, 0)),
        "UI_VERTSIZECURSOR": (size_cursor(True), (15, 15)),
        "UI_HORZSIZECURSOR": (size_cursor(False), (15, 15)),
        "UI_MULTIDRAGCURSOR": (drag(multi=True), (0, 0)),
        "UI_NODROPCURSOR": (no_drop(), (15, 15)),
        "UI_DRAGCURSOR": (drag(), (0, 0)),
        "UI_COLORPICKERCURSOR": (color_picker(), (1, 30)),
        "UI_MULTIDRAGCOPYCURSOR": (drag(copy=True, multi=True), (0, 0)),
    },
    "editors": {
        "UIEDIT_MOUSEWHEEL": (scroll_cursor(["up", "down"], wheel=True), (15, 15)),
    },
    "bars": {
        "GXBARDRAGCURSOR": (drag(), (0, 0)),
        "GXBARDRAGCOPYCURSOR": (drag(copy=True), (0, 0)),
        "GXBARDRAGNODROPCURSOR": (bar_no_drop(), (0, 0)),
        "GXBAREDITSIZINGCURSOR": (sizing_bar(), (15, 16)),
    },
}

BITMAPS = {
    "foundation": dict(
        [(name, (8, 9, indicator(rows), 4)) for name, rows in INDICATORS.items()]
        + [
            ("UI_FULLSCROLLBITMAP", (28, 28, anchor("vh"), 4)),
            ("UI_HORSCROLLBITMAP", (28, 28, anchor("h"), 4)),
            ("UI_VERSCROLLBITMAP", (28, 28, anchor("v"), 4)),
            ("GXSUBMENUEXPAND", (16, 16, submenu_expand, 8)),
            ("GXEXPANDBUTTON_MINUS", (11, 11, expand_button(False), 8)),
            ("GXEXPANDBUTTON_PLUS", (11, 11, expand_button(True), 8)),
        ]),
    "bars": {
        "GXBARCLOSE": (9, 9, system_glyph("close"), 4),
        "GXBARRESTORE": (9, 9, system_glyph("restore"), 4),
        "GXBARMAXIMIZE": (9, 9, system_glyph("maximize"), 4),
        "GXBARMINIMIZE": (9, 9, system_glyph("minimize"), 4),
    },
}


def main():
    for lib, cursors in CURSORS.items():
        folder = os.path.join(HERE, lib, "res")
        os.makedirs(folder, exist_ok=True)
        for name, (grid, hot) in cursors.items():
            with open(os.path.join(folder, name.lower() + ".cur"), "wb") as f:
                f.write(cur_bytes(grid.p, hot))
    for lib, bitmaps in BITMAPS.items():
        folder = os.path.join(HERE, lib, "res")
        os.makedirs(folder, exist_ok=True)
        for name, (w, h, pixel, bits) in bitmaps.items():
            with open(os.path.join(folder, name.lower() + ".bmp"), "wb") as f:
                f.write(bmp_bytes(w, h, pixel, bits))


if __name__ == "__main__":
    main()
