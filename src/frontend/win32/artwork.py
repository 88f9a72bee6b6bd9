#!/usr/bin/env python3
"""Draws the module's two pictures and writes them beside this script:

  zolsfx.ico  icon 100: a parcel with a downward arrow, 32x32 and 16x16
  side.bmp    bitmap 101: the start dialog's side picture, 46x151: half the
              size of its 61x186 dialog-unit slot at 96 dpi (92x302), which
              the dialogs stretch it to; a quarter of the bytes in the module

Both are 16-colour pictures with their own palettes, so the resources stay a
few kilobytes. Run it again after changing the drawing and commit the output:
  python3 src/frontend/win32/artwork.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def lerp(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


class Canvas:
    def __init__(self, w, h, fill=0):
        self.w, self.h = w, h
        self.px = [[fill] * w for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):  # inclusive
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, c)

    def poly(self, pts, c):  # filled polygon, even-odd at pixel centres
        ys = [p[1] for p in pts]
        for y in range(int(min(ys)), int(max(ys)) + 1):
            yc = y + 0.5
            xs = []
            for i in range(len(pts)):
                (x0, y0), (x1, y1) = pts[i], pts[(i + 1) % len(pts)]
                if (y0 <= yc < y1) or (y1 <= yc < y0):
                    xs.append(x0 + (yc - y0) * (x1 - x0) / (y1 - y0))
            xs.sort()
            for a, b in zip(xs[0::2], xs[1::2]):
                for x in range(int(round(a)), int(round(b))):
                    self.set(x, y, c)


def pack4(canvas, x_order_rows):
    """Bottom-up rows of 4-bit indices, each padded to 4 bytes."""
    out = bytearray()
    for y in x_order_rows:
        row = canvas.px[y]
        b = bytearray()
        for x in range(0, canvas.w, 2):
            hi = row[x]
            lo = row[x + 1] if x + 1 < canvas.w else 0
            b.append((hi << 4) | lo)
        while len(b) % 4:
            b.append(0)
        out += b
    return bytes(out)


def palette_bytes(pal):
    pal = list(pal) + [(0, 0, 0)] * (16 - len(pal))
    return b"".join(struct.pack("<BBBB", c[2], c[1], c[0], 0) for c in pal)


def parcel(size):
    """Icon colours: 0 transparent (masked), 1 outline, 2..4 box faces,
    5 tape, 6 arrow, 7 arrow outline."""
    c = Canvas(size, size, 0)
    s = size / 32.0
    P = lambda pts: [(x * s, y * s) for x, y in pts]
    # Box: top face, front face, side face.
    c.poly(P([(4, 12), (16, 7), (28, 12), (16, 17)]), 2)
    c.poly(P([(4, 12), (16, 17), (16, 30), (4, 25)]), 3)
    c.poly(P([(16, 17), (28, 12), (28, 25), (16, 30)]), 4)
    # Tape across the top and down the front.
    c.poly(P([(9, 10), (11, 9.2), (23, 14.2), (21, 15)]), 5)
    c.poly(P([(9, 14.3), (11, 15.1), (11, 28), (9, 27.2)]), 5)
    # Arrow pointing down into the box.
    c.poly(P([(19, 0), (25, 0), (25, 6), (29, 6), (22, 13), (15, 6), (19, 6)]), 7)
    c.poly(P([(20, 1), (24, 1), (24, 7), (27, 7), (22, 12), (17, 7), (20, 7)]), 6)
    # Outline: every box pixel next to a transparent one.
    edge = []
    for y in range(size):
        for x in range(size):
            if c.px[y][x] in (2, 3, 4, 5):
                for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                    xx, yy = x + dx, y + dy
                    if not (0 <= xx < size and 0 <= yy < size) or c.px[yy][xx] == 0:
                        edge.append((x, y))
                        break
    for x, y in edge:
        c.px[y][x] = 1
    return c


ICON_PALETTE = [(0, 0, 0), (70, 45, 20), (235, 196, 130), (205, 150, 80),
                (170, 115, 55), (250, 240, 215), (40, 160, 60), (20, 90, 30)]


def icon_image(size):
    c = parcel(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    xor = pack4(c, range(size - 1, -1, -1))
    mask = bytearray()
    row_bytes = ((size + 31) // 32) * 4
    for y in range(size - 1, -1, -1):
        bits = bytearray(row_bytes)
        for x in range(size):
            if c.px[y][x] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + palette_bytes(ICON_PALETTE) + xor + bytes(mask)


def write_icon(path):
    images = [(32, icon_image(32)), (16, icon_image(16))]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    for _, data in images:
        out += data
    with open(path, "wb") as f:
        f.write(out)


def write_side(path, w=46, h=151):
    # Palette: 0..9 a blue ramp (top light, bottom deep), 10..15 the parcel.
    top, bottom = (120, 170, 225), (20, 50, 110)
    pal = [lerp(top, bottom, i / 9.0) for i in range(10)]
    pal += [(70, 45, 20), (235, 196, 130), (205, 150, 80), (170, 115, 55),
            (250, 240, 215), (255, 255, 255)]
    c = Canvas(w, h)
    for y in range(h):
        for x in range(w):
            # Ordered dither between neighbouring ramp steps.
            t = y / (h - 1) * 9.0
            base = int(t)
            frac = t - base
            bayer = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]][y % 4][x % 4]
            c.px[y][x] = min(9, base + (1 if frac * 16 > bayer + 0.5 else 0))
    # The parcel of the icon in the lower part.
    icon = parcel(32)
    remap = {1: 10, 2: 11, 3: 12, 4: 13, 5: 14, 6: 15, 7: 10}
    ox, oy = (w - 32) // 2, h - 32 - 14
    for y in range(32):
        for x in range(32):
            v = icon.px[y][x]
            if v and v in remap and v != 6 and v != 7:
                c.set(ox + x, oy + y, remap[v])
    # A few light streaks falling towards the parcel.
    for i, x in enumerate((10, 17, 24, 31, 37)):
        y0 = 20 + (i % 3) * 11
        for y in range(y0, oy - 7 - (i % 2) * 5):
            if (2 * y // 3) % 4 != 3:
                c.set(x, y, 15 if i % 2 == 0 else 14)
    header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 4, 0, 0, 2835, 2835, 16, 0)
    bits = pack4(c, range(h - 1, -1, -1))
    body = header + palette_bytes(pal) + bits
    out = struct.pack("<2sIHHI", b"BM", 14 + len(body), 0, 0, 14 + 40 + 64) + body
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    write_icon(os.path.join(HERE, "zolsfx.ico"))
    write_side(os.path.join(HERE, "side.bmp"))
