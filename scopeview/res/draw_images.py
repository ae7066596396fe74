#!/usr/bin/env python3
"""Draws Scopeview's images (the PNG files beside this script) from simple shapes.

Standard library only: shapes are coverage functions sampled 4 x 4 per pixel, written as 8-bit RGBA
PNG files. Run it from any folder; it rewrites every image in the folder it lives in.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = 4

ACCENT = (0x0C, 0x98, 0xDC)
WHITE = (0xFF, 0xFF, 0xFF)
GREY = (0x9A, 0x9E, 0xA8)
DARK = (0x22, 0x22, 0x22)
RED = (0xFF, 0x24, 0x24)


class Canvas:
    def __init__(self, width, height, fill=(0, 0, 0, 0)):
        self.width, self.height = width, height
        self.px = [list(fill) for _ in range(width * height)]

    def fill(self, colour, inside, alpha=255):
        """Paints colour over every pixel in proportion to the share of its samples inside the shape."""
        for y in range(self.height):
            for x in range(self.width):
                hits = 0
                for sy in range(SAMPLES):
                    for sx in range(SAMPLES):
                        if inside(x + (sx + 0.5) / SAMPLES, y + (sy + 0.5) / SAMPLES):
                            hits += 1
                if hits:
                    self.blend(x, y, colour, alpha * hits / (SAMPLES * SAMPLES))

    def blend(self, x, y, colour, alpha):
        p = self.px[y * self.width + x]
        a = alpha / 255.0
        out_a = a + p[3] / 255.0 * (1 - a)
        if out_a <= 0:
            return
        for i in range(3):
            p[i] = (colour[i] * a + p[i] * (p[3] / 255.0) * (1 - a)) / out_a
        p[3] = out_a * 255.0

    def gradient(self, top, bottom):
        for y in range(self.height):
            t = y / max(1, self.height - 1)
            c = [top[i] + (bottom[i] - top[i]) * t for i in range(3)]
            for x in range(self.width):
                self.px[y * self.width + x] = c + [255.0]

    def save(self, name):
        rows = b"".join(
            b"\0" + bytes(
                max(0, min(255, int(round(v))))
                for p in self.px[y * self.width:(y + 1) * self.width] for v in p)
            for y in range(self.height))

        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data
                    + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

        png = (b"\x89PNG\r\n\x1a\n"
               + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0))
               + chunk(b"IDAT", zlib.compress(rows, 9))
               + chunk(b"IEND", b""))
        path = os.path.join(HERE, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(png)


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r, width, gap_from=None, gap_to=None):
    """A ring; with a gap, the angles (degrees, counter-clockwise from +x, y up) left out."""
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) > width / 2:
            return False
        if gap_from is None:
            return True
        a = math.degrees(math.atan2(cy - y, x - cx)) % 360
        return not (gap_from <= a <= gap_to)
    return inside


def segment(ax, ay, bx, by, width):
    def inside(x, y):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - ax - t * dx, y - ay - t * dy) <= width / 2
    return inside


def polygon(points):
    def inside(x, y):
        hit = False
        j = len(points) - 1
        for i, (xi, yi) in enumerate(points):
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                hit = not hit
            j = i
        return hit
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(shape, hole):
    return lambda x, y: shape(x, y) and not hole(x, y)


# Window buttons of the top dock: a glyph on a transparent face; hovered, on an accent square.
def window_button(name, glyph, hover):
    c = Canvas(28, 28)
    if hover:
        c.fill(ACCENT, rounded_rect(1, 1, 27, 27, 4), 200)
    c.fill(WHITE, glyph)
    c.save(name)


def draw_window_buttons():
    glyphs = {
        "help": union(ring(14, 11, 5, 2.2, 200, 290),
                      segment(14, 16, 14, 18.5, 2.2), circle(14, 22, 1.4)),
        "min_size": segment(7, 19, 21, 19, 2.2),
        "max_size": minus(rounded_rect(7, 7, 21, 21, 1), rounded_rect(9, 10, 19, 19, 0)),
        "normal_size": union(minus(rounded_rect(6, 10, 18, 22, 1), rounded_rect(8, 12, 16, 20, 0)),
                             segment(10, 7, 22, 7, 2), segment(21, 7, 21, 18, 2)),
        "close": union(segment(8, 8, 20, 20, 2.4), segment(20, 8, 8, 20, 2.4)),
    }
    for name, glyph in glyphs.items():
        window_button(name + ".png", glyph, False)
        window_button(name + "_over.png", glyph, True)


# Switch drawn for check boxes of the right dock, 33 x 18.
def switch(name, on, enabled):
    c = Canvas(33, 18)
    track = ACCENT if on else (0x55, 0x58, 0x60)
    knob = WHITE
    if not enabled:
        track = (0x6A, 0x6A, 0x6A) if on else (0x4A, 0x4A, 0x4A)
        knob = (0xA0, 0xA0, 0xA0)
    c.fill(track, rounded_rect(1, 2, 32, 16, 7))
    c.fill(knob, circle(24.5 if on else 8.5, 9, 5.5))
    c.save(name)


# Check boxes of the top dock, 16 x 16: unchecked, hovered, checked.
def top_checkbox(name, frame, tick):
    c = Canvas(16, 16)
    c.fill(frame, minus(rounded_rect(1, 1, 15, 15, 2), rounded_rect(2.5, 2.5, 13.5, 13.5, 1)))
    if tick:
        c.fill(ACCENT, rounded_rect(2.5, 2.5, 13.5, 13.5, 1))
        c.fill(WHITE, union(segment(4.5, 8, 7, 10.8, 2), segment(7, 10.8, 11.8, 5, 2)))
    c.save(name)


def group_bar(name, expanded):
    """Caption bar of a group: dark band, accent rule at the foot, arrow at the right end."""
    c = Canvas(280, 30)
    c.gradient((0x34, 0x38, 0x42), (0x2A, 0x2D, 0x35))
    c.fill(ACCENT, lambda x, y: y >= 28.5)
    if expanded:
        arrow = polygon([(262, 12), (272, 12), (267, 18)])
    else:
        arrow = polygon([(264, 10), (270, 15), (264, 20)])
    c.fill(WHITE, arrow)
    c.save(name)


def arrow_icon(name, points):
    c = Canvas(20, 20)
    c.fill(WHITE, polygon(points))
    c.save(name)


def draw_lens(c, cx, cy, r, width, glass, core):
    c.fill(ACCENT, ring(cx, cy, r, width))
    c.fill(WHITE, circle(cx, cy, glass))
    c.fill(DARK, circle(cx, cy, core))


def depth_bars(c, x, top, step, height, r, lengths):
    for i, (length, shade) in enumerate(zip(lengths, (ACCENT, (0x2E, 0x7F, 0xB8), (0x23, 0x5C, 0x85)))):
        c.fill(shade, rounded_rect(x, top + i * step, x + length, top + height + i * step, r))


def draw():
    # View area: dark backdrop with a faint grid.
    c = Canvas(256, 256)
    c.gradient((0x3A, 0x40, 0x4E), (0x2A, 0x2E, 0x38))
    c.fill((0x55, 0x5C, 0x6C), lambda x, y: (x % 32) < 1 or (y % 32) < 1, 90)
    c.save("backimg2.png")
    # The same backdrop beside the right dock, a shade lighter.
    c = Canvas(256, 256)
    c.gradient((0x40, 0x46, 0x54), (0x2E, 0x32, 0x3C))
    c.fill((0x5A, 0x61, 0x72), lambda x, y: (x % 32) < 1 or (y % 32) < 1, 90)
    c.save("backimg.png")

    # Stream button: a play triangle while stopped, two bars while streaming.
    c = Canvas(16, 16)
    c.fill(WHITE, polygon([(4, 2.5), (13.5, 8), (4, 13.5)]))
    c.save("run.png")
    c = Canvas(16, 16)
    c.fill(ACCENT, union(rounded_rect(3.5, 2.5, 6.5, 13.5, 0.8), rounded_rect(9.5, 2.5, 12.5, 13.5, 0.8)))
    c.save("running.png")

    # Device list: a camera body, its lens lit when open.
    for name, lens in (("camera_open.png", (0x2E, 0xCC, 0x71)), ("camera_close.png", GREY)):
        c = Canvas(16, 16)
        c.fill(WHITE, union(rounded_rect(1, 4, 12, 13, 1.5), polygon([(12, 7), (15, 5), (15, 12), (12, 10)])))
        c.fill(lens, circle(6.5, 8.5, 2.6))
        c.save(name)

    # Spin-box buttons.
    for name, shape in (("add.png", union(segment(4, 6, 12, 6, 1.6), segment(8, 2, 8, 10, 1.6))),
                        ("reduce.png", segment(4, 6, 12, 6, 1.6))):
        c = Canvas(16, 12)
        c.fill((0x47, 0x4E, 0x5E), rounded_rect(0.5, 0.5, 15.5, 11.5, 1.5))
        c.fill(WHITE, shape)
        c.save(name)

    switch("checked.png", True, True)
    switch("unchecked.png", False, True)
    switch("discheck.png", True, False)
    switch("disuncheck.png", False, False)

    c = Canvas(16, 16)
    c.fill(GREY, polygon([(4, 6), (12, 6), (8, 11)]))
    c.save("down.png")

    group_bar("group_hide.png", False)
    group_bar("group_show.png", True)

    # Collapse all (arrows meeting) and expand all (arrows parting).
    c = Canvas(20, 20)
    c.fill(WHITE, union(polygon([(4, 2), (16, 2), (10, 8)]), polygon([(4, 18), (16, 18), (10, 12)])))
    c.save("all_hide.png")
    c = Canvas(20, 20)
    c.fill(WHITE, union(polygon([(4, 8), (16, 8), (10, 2)]), polygon([(4, 12), (16, 12), (10, 18)])))
    c.save("all_show.png")

    arrow_icon("dock_hide.png", [(6, 3), (15, 10), (6, 17)])
    arrow_icon("dock_hide_left.png", [(14, 3), (5, 10), (14, 17)])

    draw_window_buttons()

    # Blocks at the left end of the top dock: normal and raised access level.
    for name, colour in (("block.png", ACCENT), ("Ablock.png", RED)):
        c = Canvas(6, 24)
        c.fill(colour, rounded_rect(0, 0, 6, 24, 1.5))
        c.save(name)

    top_checkbox("normal/checkbox.png", GREY, False)
    top_checkbox("over/checkbox.png", ACCENT, False)
    top_checkbox("click/checkbox.png", ACCENT, True)

    # Logo: a lens over three depth bars.
    c = Canvas(260, 70)
    draw_lens(c, 40, 35, 20, 5, 9, 4)
    depth_bars(c, 76, 18, 13, 8, 4, (170, 140, 110))
    c.save("LOGO.png")

    # Window icon: the logo's lens alone.
    c = Canvas(32, 32)
    draw_lens(c, 16, 16, 12, 3.5, 6, 2.5)
    c.save("title.png")

    # About dialog: the logo on a dark plate.
    c = Canvas(300, 100)
    c.fill((0x1B, 0x1D, 0x21), rounded_rect(0, 0, 300, 100, 8))
    draw_lens(c, 55, 50, 26, 6, 12, 5)
    depth_bars(c, 98, 28, 17, 10, 5, (190, 160, 130))
    c.save("1699.png")

    # Refresh: an open ring with an arrow head, normal and hovered.
    for name, colour in (("refresh.png", GREY), ("refresh2.png", ACCENT)):
        c = Canvas(28, 28)
        c.fill(colour, union(ring(14, 14, 8, 2.6, 20, 70),
                             polygon([(19, 3.5), (25.5, 7.5), (18.5, 11)])))
        c.save(name)

    # Access button (a key) and single-save icon (a camera with a frame).
    c = Canvas(32, 32)
    c.fill(RED, union(minus(circle(10, 16, 7), circle(10, 16, 3)), segment(16, 16, 29, 16, 3.2),
                      segment(24, 16, 24, 21, 3), segment(28, 16, 28, 20, 3)))
    c.save("admin.png")
    c = Canvas(16, 16)
    c.fill(WHITE, minus(rounded_rect(1, 4, 15, 14, 2), circle(8, 9, 3)))
    c.fill(WHITE, rounded_rect(5, 2, 11, 5, 1))
    c.fill(ACCENT, circle(8, 9, 2))
    c.save("coll_one.png")


if __name__ == "__main__":
    draw()
