#!/usr/bin/env python3
"""Draws the program's pictures into resources/ (python3 only: PNG through zlib, GIF by hand).

Every picture is described once in design pixels and rendered at 1x and 2x (NNN.png and
NNN@2x.png), so both are crisp. Shapes are signed distance functions; the coverage of a pixel is
taken from the distance at its centre, which gives clean anti-aliased edges without
super-sampling.

    python3 tools/draw_pictures.py [RESOURCES_FOLDER]
"""
import math
import os
import struct
import sys
import zlib

# ---------------------------------------------------------------------------------------------
# Shapes: sdf(x, y) in design pixels (negative inside) and a bounding box.


class Shape:
    def __init__(self, sdf, box):
        self.sdf = sdf
        self.box = box  # (x0, y0, x1, y1) in design pixels

    def __or__(self, other):
        a, b = self, other
        return Shape(lambda x, y: min(a.sdf(x, y), b.sdf(x, y)),
                     (min(a.box[0], b.box[0]), min(a.box[1], b.box[1]),
                      max(a.box[2], b.box[2]), max(a.box[3], b.box[3])))

    def __sub__(self, other):
        a, b = self, other
        return Shape(lambda x, y: max(a.sdf(x, y), -b.sdf(x, y)), a.box)

    def __and__(self, other):
        a, b = self, other
        return Shape(lambda x, y: max(a.sdf(x, y), b.sdf(x, y)),
                     (max(a.box[0], b.box[0]), max(a.box[1], b.box[1]),
                      min(a.box[2], b.box[2]), min(a.box[3], b.box[3])))

    def moved(self, dx, dy):
        s = self
        return Shape(lambda x, y: s.sdf(x - dx, y - dy),
                     (s.box[0] + dx, s.box[1] + dy, s.box[2] + dx, s.box[3] + dy))

    def outline(self, width):
        s = self
        h = width / 2.0
        return Shape(lambda x, y: abs(s.sdf(x, y)) - h,
                     (s.box[0] - h, s.box[1] - h, s.box[2] + h, s.box[3] + h))


def circle(cx, cy, r):
    return Shape(lambda x, y: math.hypot(x - cx, y - cy) - r, (cx - r, cy - r, cx + r, cy + r))


def ring(cx, cy, r, width):
    return circle(cx, cy, r).outline(width)


def rrect(x0, y0, x1, y1, radius=0.0):
    cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    hx, hy = (x1 - x0) / 2.0 - radius, (y1 - y0) / 2.0 - radius

    def sdf(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - radius

    return Shape(sdf, (x0, y0, x1, y1))


def line(x0, y0, x1, y1, width):
    h = width / 2.0
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy or 1e-9

    def sdf(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        return math.hypot(x - x0 - t * dx, y - y0 - t * dy) - h

    return Shape(sdf, (min(x0, x1) - h, min(y0, y1) - h, max(x0, x1) + h, max(y0, y1) + h))


def polygon(points):
    n = len(points)

    def sdf(x, y):
        d = float("inf")
        inside = False
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[(i + 1) % n]
            ex, ey = bx - ax, by - ay
            l2 = ex * ex + ey * ey or 1e-9
            t = max(0.0, min(1.0, ((x - ax) * ex + (y - ay) * ey) / l2))
            d = min(d, math.hypot(x - ax - t * ex, y - ay - t * ey))
            if (ay > y) != (by > y) and x < ax + (y - ay) * ex / (ey or 1e-9):
                inside = not inside
        return -d if inside else d

    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return Shape(sdf, (min(xs), min(ys), max(xs), max(ys)))


def half_plane(nx, ny, c):
    """Inside where nx*x + ny*y <= c."""
    norm = math.hypot(nx, ny)
    return Shape(lambda x, y: (nx * x + ny * y - c) / norm, (-1e4, -1e4, 1e4, 1e4))


def arc(cx, cy, r, width, start_deg, end_deg):
    """A ring segment from start to end angle (degrees, counter-clockwise, y down)."""
    a0, a1 = math.radians(start_deg), math.radians(end_deg)
    mid = (a0 + a1) / 2.0
    span = (a1 - a0) / 2.0
    base = ring(cx, cy, r, width)

    def sdf(x, y):
        d = base.sdf(x, y)
        ang = math.atan2(-(y - cy), x - cx)
        diff = (ang - mid + math.pi) % (2 * math.pi) - math.pi
        if abs(diff) <= span:
            return d
        # Outside the angular span: distance to the nearer end cap.
        best = float("inf")
        for a in (a0, a1):
            ex, ey = cx + r * math.cos(a), cy - r * math.sin(a)
            best = min(best, math.hypot(x - ex, y - ey) - width / 2.0)
        return best

    h = r + width / 2.0
    return Shape(sdf, (cx - h, cy - h, cx + h, cy + h))


def star(cx, cy, r_out, r_in, points=5):
    pts = []
    for i in range(points * 2):
        r = r_out if i % 2 == 0 else r_in
        a = -math.pi / 2 + i * math.pi / points
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return polygon(pts)


# ---------------------------------------------------------------------------------------------
# Paints and the canvas.


def rgb(h, a=255):
    h = h.lstrip("#")
    return (int(h[0:2], 16), int(h[2:4], 16), int(h[4:6], 16), a)


def gradient(c0, c1, x0, y0, x1, y1):
    """A linear gradient from c0 at (x0, y0) to c1 at (x1, y1), design pixels."""
    c0, c1 = rgb(c0) if isinstance(c0, str) else c0, rgb(c1) if isinstance(c1, str) else c1
    dx, dy = x1 - x0, y1 - y0
    l2 = dx * dx + dy * dy or 1e-9

    def paint(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / l2))
        return tuple(c0[i] + (c1[i] - c0[i]) * t for i in range(4))

    return paint


def solid(colour):
    c = rgb(colour) if isinstance(colour, str) else colour
    return lambda x, y: c


class Canvas:
    def __init__(self, width, height, scale, background=(0, 0, 0, 0)):
        self.w, self.h, self.s = width * scale, height * scale, scale
        # Straight RGBA floats, 0..255.
        self.px = [list(background) for _ in range(self.w * self.h)]

    def fill(self, shape, paint, ox=0.0, oy=0.0, opacity=1.0):
        if isinstance(paint, (str, tuple)):
            paint = solid(paint)
        s = self.s
        x0 = max(0, int(math.floor((shape.box[0] + ox) * s)) - 1)
        y0 = max(0, int(math.floor((shape.box[1] + oy) * s)) - 1)
        x1 = min(self.w, int(math.ceil((shape.box[2] + ox) * s)) + 1)
        y1 = min(self.h, int(math.ceil((shape.box[3] + oy) * s)) + 1)
        for py in range(y0, y1):
            for px in range(x0, x1):
                dx, dy = (px + 0.5) / s - ox, (py + 0.5) / s - oy
                cov = 0.5 - shape.sdf(dx, dy) * s
                if cov <= 0.0:
                    continue
                cov = min(cov, 1.0) * opacity
                c = paint(dx, dy)
                a = c[3] / 255.0 * cov
                dst = self.px[py * self.w + px]
                da = dst[3] / 255.0
                oa = a + da * (1.0 - a)
                if oa <= 0.0:
                    continue
                for i in range(3):
                    dst[i] = (c[i] * a + dst[i] * da * (1.0 - a)) / oa
                dst[3] = oa * 255.0

    def blit(self, other, x, y):
        """Copies `other` (same scale) at design position (x, y), compositing over."""
        for py in range(other.h):
            ty = py + y * self.s
            if not 0 <= ty < self.h:
                continue
            for px in range(other.w):
                tx = px + x * self.s
                if not 0 <= tx < self.w:
                    continue
                c = other.px[py * other.w + px]
                a = c[3] / 255.0
                if a <= 0.0:
                    continue
                dst = self.px[ty * self.w + tx]
                da = dst[3] / 255.0
                oa = a + da * (1.0 - a)
                for i in range(3):
                    dst[i] = (c[i] * a + dst[i] * da * (1.0 - a)) / oa
                dst[3] = oa * 255.0

    def bytes_rgba(self):
        out = bytearray()
        for p in self.px:
            out.extend(max(0, min(255, int(round(v)))) for v in p)
        return out


def write_png(path, canvas):
    raw = canvas.bytes_rgba()
    stride = canvas.w * 4
    rows = b"".join(b"\x00" + bytes(raw[y * stride:(y + 1) * stride]) for y in range(canvas.h))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", canvas.w, canvas.h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


# ---------------------------------------------------------------------------------------------
# GIF: a fixed palette (a 6x7x6 colour cube and greys), LZW written by hand.


def gif_palette():
    pal = []
    for r in range(6):
        for g in range(7):
            for b in range(6):
                pal.append((r * 51, int(round(g * 42.5)), b * 51))
    while len(pal) < 255:
        v = int(round((len(pal) - 252) * 255 / 2))
        pal.append((v, v, v))
    pal.append((255, 0, 255))  # index 255: the transparent colour
    return pal


def nearest_index(pal, c, cache):
    key = (int(c[0]) >> 2, int(c[1]) >> 2, int(c[2]) >> 2)
    if key in cache:
        return cache[key]
    best, best_d = 0, float("inf")
    for i, p in enumerate(pal[:255]):
        d = (p[0] - c[0]) ** 2 * 3 + (p[1] - c[1]) ** 2 * 4 + (p[2] - c[2]) ** 2 * 2
        if d < best_d:
            best, best_d = i, d
    cache[key] = best
    return best


def lzw(indices, min_size=8):
    clear, eoi = 1 << min_size, (1 << min_size) + 1
    out = bytearray()
    acc, nbits = 0, 0

    def emit(code, size):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8

    size = min_size + 1
    table = {}
    next_code = eoi + 1
    emit(clear, size)
    w = indices[0]
    for k in indices[1:]:
        key = (w, k)
        if key in table:
            w = table[key]
            continue
        emit(w, size)
        if next_code < 4096:
            table[key] = next_code
            next_code += 1
            # The decoder learns each code one step after the encoder, so the width grows when
            # the code after the first that no longer fits has been assigned.
            if next_code > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear, size)
            table = {}
            next_code = eoi + 1
            size = min_size + 1
        w = k
    emit(w, size)
    emit(eoi, size)
    if nbits:
        out.append(acc & 0xFF)
    return bytes(out)


def write_gif(path, frames, delay_cs):
    """frames: canvases of one size, opaque or with alpha 0 where transparent."""
    pal = gif_palette()
    w, h = frames[0].w, frames[0].h
    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", w, h, 0xF7, 255, 0)
    for p in pal:
        data += bytes(p)
    data += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop for ever
    cache = {}
    behind = rgb(BAND_BOTTOM)
    for canvas in frames:
        data += b"\x21\xF9\x04" + struct.pack("<BHBB", 0x09, delay_cs, 255, 0)  # restore bg, transparent 255
        data += b"\x2C" + struct.pack("<HHHHB", 0, 0, w, h, 0)
        idx = []
        for p in canvas.px:
            if p[3] < 128:
                idx.append(255)
                continue
            # Edge pixels are mixed with the band colour the clip plays on.
            a = p[3] / 255.0
            mixed = tuple(p[k] * a + behind[k] * (1.0 - a) for k in range(3))
            idx.append(nearest_index(pal, mixed, cache))
        stream = lzw(idx)
        data += b"\x08"
        for i in range(0, len(stream), 255):
            block = stream[i:i + 255]
            data += bytes([len(block)]) + block
        data += b"\x00"
    data += b"\x3B"
    with open(path, "wb") as f:
        f.write(data)


# ---------------------------------------------------------------------------------------------
# The program's colours (the highlight colour of string 192 and its neighbours).

PURPLE = "#5A00C8"
PURPLE_DARK = "#3A0088"
PURPLE_LIGHT = "#8973D9"
INK = "#2B2540"
OUTLINE = "#4A4560"
GREEN_LIGHT, GREEN, GREEN_DARK = "#7BE08A", "#1E9A3A", "#0F5A20"


def note(c, x, y, size, colour):
    """A quaver: head at (x, y) (bottom left), stem up; size is the stem height."""
    r = size * 0.22
    c.fill(Shape.__or__(circle(x, y, r), line(x + r * 0.85, y, x + r * 0.85, y - size, size * 0.13)), colour)
    c.fill(line(x + r * 0.85, y - size, x + r * 0.85 + size * 0.38, y - size * 0.62, size * 0.16), colour)


def disc(c, cx, cy, r, ox=0.0, oy=0.0):
    """An album: a disc of radius r with its shine and its label, at any size."""
    c.fill(circle(cx, cy, r), gradient("#F4F4FA", "#A9A9C8", cx - r + 0.5, cy - r + 0.5, cx + r - 0.5, cy + r - 0.5),
           ox, oy)
    for start, colour in ((20, "#C6B4FF"), (200, "#A8E0FF")):
        c.fill(arc(cx, cy, r * 0.663, r * 0.337, start, start + 60), colour, ox, oy)
    c.fill(ring(cx, cy, r, 1.0), OUTLINE, ox, oy)
    c.fill(circle(cx, cy, r * 0.295), PURPLE, ox, oy)
    c.fill(circle(cx, cy, r * 0.116), "#FFFFFF", ox, oy)


def play_disc(c, cx, cy, r):
    """The play button: a green disc of radius r with a white triangle."""
    c.fill(circle(cx, cy, r), gradient(GREEN_LIGHT, GREEN, 0, cy - r + 0.5, 0, cy + r - 0.5))
    c.fill(ring(cx, cy, r, 1.0), GREEN_DARK)
    c.fill(polygon([(cx - r * 0.263, cy - r * 0.474), (cx + r * 0.526, cy), (cx - r * 0.263, cy + r * 0.474)]),
           "#FFFFFF")


# Icons on a 16-pixel grid; `o` is the design-pixel origin of the cell.

def icon_file(c, ox, oy, k=1.0):
    page = polygon([(3, 1.5), (10, 1.5), (13.5, 5), (13.5, 14.5), (3, 14.5)])
    c.fill(page, gradient("#FFFFFF", "#E4E6F0", 0, 2, 0, 15), ox, oy)
    c.fill(page.outline(1.0), OUTLINE, ox, oy)
    c.fill(polygon([(10, 1.5), (10, 5), (13.5, 5)]), "#C9CCE0", ox, oy)
    c.fill(polygon([(10, 1.5), (10, 5), (13.5, 5)]).outline(0.9), OUTLINE, ox, oy)
    r = 1.6
    c.fill(circle(6.8, 11.6, r) | line(8.2, 11.6, 8.2, 6.6, 1.1) | line(8.2, 6.9, 10.8, 8.2, 1.4), PURPLE, ox, oy)


def icon_drive(c, ox, oy):
    body = rrect(1.5, 5, 14.5, 12, 1.5)
    c.fill(body, gradient("#D8DCE6", "#8E94A6", 0, 5, 0, 12), ox, oy)
    c.fill(body.outline(1.0), OUTLINE, ox, oy)
    c.fill(line(3.5, 10, 9, 10, 1.0), "#6A7084", ox, oy)
    c.fill(circle(12, 9.8, 1.2), "#2BD14F", ox, oy)


def icon_folder(c, ox, oy):
    back = polygon([(1.5, 3), (6, 3), (7.5, 4.5), (14.5, 4.5), (14.5, 13.5), (1.5, 13.5)])
    c.fill(back, "#D9A520", ox, oy)
    c.fill(back.outline(1.0), "#8A6510", ox, oy)
    front = polygon([(1.5, 6.5), (14.5, 6.5), (14.5, 13.5), (1.5, 13.5)])
    c.fill(front, gradient("#FFE27A", "#F2B632", 0, 6, 0, 14), ox, oy)
    c.fill(front.outline(1.0), "#8A6510", ox, oy)


def icon_genre(c, ox, oy):
    tag = polygon([(1.5, 8), (7.5, 2), (14.5, 2), (14.5, 9), (8.5, 15)])
    c.fill(tag, gradient("#FFB36B", "#E8661C", 0, 2, 0, 15), ox, oy)
    c.fill(tag.outline(1.0), "#8C3A08", ox, oy)
    c.fill(circle(11.5, 5, 1.3), "#FFFFFF", ox, oy)
    c.fill(ring(11.5, 5, 1.3, 0.8), "#8C3A08", ox, oy)


def icon_artist(c, ox, oy):
    body = rrect(2.5, 9.5, 13.5, 18, 5)
    clip = rrect(0, 0, 16, 14.5)
    c.fill(body & clip, gradient("#6FA8FF", "#2457C8", 0, 9, 0, 15), ox, oy)
    c.fill((body & clip).outline(1.0) & rrect(0, 0, 16, 14.5), "#173A8A", ox, oy)
    c.fill(line(2.5, 14, 13.5, 14, 1.0), "#173A8A", ox, oy)
    c.fill(circle(8, 5.5, 3.2), gradient("#FFE0C4", "#E7AF84", 0, 2, 0, 9), ox, oy)
    c.fill(ring(8, 5.5, 3.2, 1.0), "#7A4A2A", ox, oy)


def icon_album(c, ox, oy):
    disc(c, 8, 8, 6.5, ox, oy)


def icon_favourites(c, ox, oy):
    s = star(8, 8.4, 7, 3, 5)
    c.fill(s, gradient("#FFF07A", "#F0A800", 0, 1, 0, 15), ox, oy)
    c.fill(s.outline(1.0), "#8A5E00", ox, oy)


def icon_playlist(c, ox, oy):
    page = rrect(1.5, 1.5, 14.5, 14.5, 1.5)
    c.fill(page, gradient("#FFFFFF", "#E4E6F0", 0, 2, 0, 15), ox, oy)
    c.fill(page.outline(1.0), OUTLINE, ox, oy)
    for y in (4.5, 7.5, 10.5):
        c.fill(circle(4, y, 0.9), PURPLE, ox, oy)
        c.fill(line(6, y, 12.5, y, 1.0), "#6A7084", ox, oy)


STRIP = [icon_file, icon_drive, icon_folder, icon_genre, icon_artist, icon_album, icon_favourites,
         icon_playlist]


def draw_strip(scale):
    c = Canvas(16 * len(STRIP), 16, scale)
    for i, draw in enumerate(STRIP):
        draw(c, 16 * i, 0)
    return c


def draw_large_files(scale):
    """Bitmap 132: image 0 a file, image 1 the overlay drawn over it (a small note badge)."""
    c = Canvas(64, 32, scale)
    page = polygon([(6, 2.5), (20, 2.5), (26.5, 9), (26.5, 29.5), (6, 29.5)])
    c.fill(page, gradient("#FFFFFF", "#DCDFEE", 0, 3, 0, 30))
    c.fill(page.outline(1.0), OUTLINE)
    fold = polygon([(20, 2.5), (20, 9), (26.5, 9)])
    c.fill(fold, "#C9CCE0")
    c.fill(fold.outline(1.0), OUTLINE)
    for y in (13, 16, 19):
        c.fill(line(9, y, 23, y, 1.0), "#B8BCD2")
    badge = circle(32 + 8, 24, 6.5)
    c.fill(badge, gradient(PURPLE_LIGHT, PURPLE, 0, 17, 0, 31))
    c.fill(badge.outline(1.0), PURPLE_DARK)
    c.fill(circle(32 + 6.6, 26.4, 1.6) | line(32 + 8, 26.4, 32 + 8, 20.6, 1.1) |
           line(32 + 8, 20.9, 32 + 10.6, 22.4, 1.4), "#FFFFFF")
    return c


# Toolbar, 22-pixel grid.

def tb_play(c, o):
    play_disc(c, o + 11, 11, 9.5)


def tb_enqueue(c, o):
    for y in (5.5, 10.5, 15.5):
        c.fill(line(o + 2.5, y, o + 12.5, y, 2.0), "#5A6078")
    c.fill(circle(o + 15.5, 15.5, 5.5), gradient(GREEN_LIGHT, GREEN, 0, 10, 0, 21))
    c.fill(ring(o + 15.5, 15.5, 5.5, 1.0), GREEN_DARK)
    c.fill(line(o + 15.5, 12.5, o + 15.5, 18.5, 1.6) | line(o + 12.5, 15.5, o + 18.5, 15.5, 1.6), "#FFFFFF")


def tb_properties(c, o):
    tag = polygon([(o + 2, 11), (o + 10, 3), (o + 20, 3), (o + 20, 12), (o + 11, 21)])
    c.fill(tag, gradient("#8FC2FF", "#2D6BD8", 0, 3, 0, 21))
    c.fill(tag.outline(1.0), "#173A8A")
    c.fill(circle(o + 16, 7, 1.6), "#FFFFFF")
    c.fill(line(o + 8, 12, o + 13, 12, 1.4) | line(o + 9.5, 15, o + 12, 15, 1.4), "#FFFFFF")


def tb_delete(c, o):
    c.fill(line(o + 5, 5, o + 17, 17, 4.0) | line(o + 17, 5, o + 5, 17, 4.0), "#8A1010")
    c.fill(line(o + 5, 5, o + 17, 17, 2.4) | line(o + 17, 5, o + 5, 17, 2.4),
           gradient("#FF7A6A", "#D42020", 0, 4, 0, 18))


def tb_copy(c, o):
    for dx, dy in ((0, 0), (6, 5)):
        page = polygon([(o + 3 + dx, 2.5 + dy), (o + 10 + dx, 2.5 + dy), (o + 13.5 + dx, 6 + dy),
                        (o + 13.5 + dx, 16.5 + dy), (o + 3 + dx, 16.5 + dy)])
        c.fill(page, gradient("#FFFFFF", "#DDE0EE", 0, 2, 0, 17 + dy))
        c.fill(page.outline(1.0), OUTLINE)
        for y in (8.5, 11, 13.5):
            c.fill(line(o + 5.5 + dx, y + dy, o + 11 + dx, y + dy, 1.0), "#9AA0BA")


def tb_artist(c, o):
    body = rrect(o + 3.5, 13, o + 18.5, 26, 7) & rrect(o, 0, o + 22, 20.5)
    c.fill(body, gradient("#6FA8FF", "#2457C8", 0, 13, 0, 21))
    c.fill(body.outline(1.0) & rrect(o, 0, o + 22, 20.5), "#173A8A")
    c.fill(line(o + 3.5, 20, o + 18.5, 20, 1.0), "#173A8A")
    c.fill(circle(o + 11, 7.5, 4.5), gradient("#FFE0C4", "#E7AF84", 0, 3, 0, 12))
    c.fill(ring(o + 11, 7.5, 4.5, 1.0), "#7A4A2A")


def tb_genre(c, o):
    # A guitar: two round bodies, a sound hole and a neck.
    neck = line(o + 12, 10, o + 18.5, 3.5, 2.2)
    c.fill(neck, "#6B3A12")
    c.fill(line(o + 17.5, 2.5, o + 20, 5, 2.6), "#3A1E08")
    body = circle(o + 8, 14.5, 5.8) | circle(o + 12.2, 10.2, 4.0)
    c.fill(body, gradient("#FFB36B", "#D2560E", o + 2, 6, o + 16, 20))
    c.fill(body.outline(1.0), "#7A3206")
    c.fill(circle(o + 9.6, 12.6, 1.8), "#4A1E04")
    c.fill(line(o + 5.5, 17, o + 7.5, 19, 1.2), "#7A3206")


def tb_album(c, o):
    disc(c, o + 11, 11, 9.5)


def tb_columns(c, o):
    frame = rrect(o + 2.5, 3.5, o + 19.5, 18.5, 1.0)
    c.fill(frame, "#FFFFFF")
    c.fill(rrect(o + 2.5, 3.5, o + 19.5, 7.5, 1.0), gradient(PURPLE_LIGHT, PURPLE, 0, 3, 0, 8))
    c.fill(frame.outline(1.0), OUTLINE)
    for x in (8.5, 14):
        c.fill(line(o + x, 4, o + x, 18, 1.0), OUTLINE)
    for y in (11, 14.5):
        c.fill(line(o + 3, y, o + 19, y, 1.0), "#B8BCD2")


def tb_view(c, o):
    for x, y in ((3, 3), (12, 3), (3, 12), (12, 12)):
        sq = rrect(o + x + 0.5, y + 0.5, o + x + 7.5, y + 7.5, 1.2)
        c.fill(sq, gradient("#9FC8FF", "#3A78E0", 0, y, 0, y + 8))
        c.fill(sq.outline(1.0), "#173A8A")


def tb_tunelet(c, o):
    win = rrect(o + 3.5, 3.5, o + 18.5, 18.5, 1.5)
    c.fill(win, "#FFFFFF")
    c.fill(rrect(o + 3.5, 3.5, o + 18.5, 7.5, 1.5) | rrect(o + 3.5, 5.5, o + 18.5, 7.5),
           gradient(PURPLE_LIGHT, PURPLE, 0, 3, 0, 8))
    c.fill(win.outline(1.0), PURPLE_DARK)
    c.fill(circle(o + 9, 15, 1.9) | line(o + 10.6, 15, o + 10.6, 9.5, 1.2) |
           line(o + 10.6, 9.8, o + 13.6, 11.5, 1.6), PURPLE)


TOOLBAR = [tb_play, tb_enqueue, tb_properties, tb_delete, tb_copy, tb_artist, tb_genre, tb_album,
           tb_columns, tb_view, tb_tunelet]


def desaturate(canvas, amount):
    for p in canvas.px:
        grey = 0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2]
        for i in range(3):
            p[i] = p[i] + (grey - p[i]) * amount


def draw_toolbar(scale, hot):
    c = Canvas(22 * len(TOOLBAR), 22, scale)
    for i, draw in enumerate(TOOLBAR):
        draw(c, 22 * i)
    if not hot:
        # The resting buttons are quieter; the one under the pointer shows its full colours.
        desaturate(c, 0.45)
    return c


# The compact browser's toolbar, 18-pixel grid: play, enqueue, artists, genres, albums, playlists,
# back to the large window.


def tt_play(c, o):
    play_disc(c, o + 9, 9, 7.5)


def tt_enqueue(c, o):
    for y in (3.5, 7.5, 11.5):
        c.fill(line(o + 2, y, o + 10, y, 1.6), "#5A6078")
    c.fill(circle(o + 12.5, 12.5, 4.5), gradient(GREEN_LIGHT, GREEN, 0, 8, 0, 17))
    c.fill(ring(o + 12.5, 12.5, 4.5, 1.0), GREEN_DARK)
    c.fill(line(o + 12.5, 10, o + 12.5, 15, 1.4) | line(o + 10, 12.5, o + 15, 12.5, 1.4), "#FFFFFF")


def tt_artist(c, o):
    body = rrect(o + 3, 10.5, o + 15, 21, 5.5) & rrect(o, 0, o + 18, 16.5)
    c.fill(body, gradient("#6FA8FF", "#2457C8", 0, 10, 0, 17))
    c.fill(body.outline(1.0) & rrect(o, 0, o + 18, 16.5), "#173A8A")
    c.fill(line(o + 3, 16, o + 15, 16, 1.0), "#173A8A")
    c.fill(circle(o + 9, 6, 3.6), gradient("#FFE0C4", "#E7AF84", 0, 2, 0, 10))
    c.fill(ring(o + 9, 6, 3.6, 1.0), "#7A4A2A")


def tt_genre(c, o):
    c.fill(line(o + 9.5, 8.5, o + 14.5, 3.5, 1.8), "#6B3A12")
    c.fill(line(o + 13.8, 2.2, o + 15.8, 4.2, 2.2), "#3A1E08")
    body = circle(o + 6.5, 12, 4.7) | circle(o + 10, 8.4, 3.3)
    c.fill(body, gradient("#FFB36B", "#D2560E", o + 2, 4, o + 13, 17))
    c.fill(body.outline(1.0), "#7A3206")
    c.fill(circle(o + 7.8, 10.5, 1.5), "#4A1E04")


def tt_album(c, o):
    disc(c, o + 9, 9, 7.5)


def tt_playlist(c, o):
    page = rrect(o + 2.5, 1.5, o + 15.5, 16.5, 1.5)
    c.fill(page, gradient("#FFFFFF", "#E4E6F0", 0, 2, 0, 17))
    c.fill(page.outline(1.0), OUTLINE)
    for y in (5.5, 9, 12.5):
        c.fill(circle(o + 5.5, y, 1.0), PURPLE)
        c.fill(line(o + 7.5, y, o + 13, y, 1.0), "#6A7084")


def tt_large_mode(c, o):
    # The large window with its four panes.
    win = rrect(o + 1.5, 2.5, o + 16.5, 15.5, 1.5)
    c.fill(win, "#FFFFFF")
    c.fill(rrect(o + 1.5, 2.5, o + 16.5, 6, 1.5) | rrect(o + 1.5, 4.5, o + 16.5, 6),
           gradient(PURPLE_LIGHT, PURPLE, 0, 2, 0, 6))
    c.fill(line(o + 6.5, 6, o + 6.5, 15, 1.0) | line(o + 2, 10.5, o + 16, 10.5, 1.0), "#9AA0BA")
    c.fill(win.outline(1.0), PURPLE_DARK)


TUNELET_TOOLBAR = [tt_play, tt_enqueue, tt_artist, tt_genre, tt_album, tt_playlist, tt_large_mode]


def draw_tunelet_toolbar(scale, hot):
    c = Canvas(18 * len(TUNELET_TOOLBAR), 18, scale)
    for i, draw in enumerate(TUNELET_TOOLBAR):
        draw(c, 18 * i)
    if not hot:
        desaturate(c, 0.45)
    return c


def draw_level_icon(draw):
    """The compact browser's row icons (bitmaps 193 to 197), the 16-pixel images of the strip."""
    def render(scale):
        c = Canvas(16, 16, scale)
        draw(c, 0, 0)
        return c
    return render


TUNELET_STRIP_W, TUNELET_STRIP_H = 18, 180


def draw_tunelet_strip(scale):
    """Bitmap 192: the band along the compact browser's left edge."""
    w, h = TUNELET_STRIP_W, TUNELET_STRIP_H
    c = Canvas(w, h, scale)
    band = rrect(1.5, 0.5, w - 1.5, h - 0.5, 4)
    c.fill(band, gradient(PURPLE_LIGHT, PURPLE_DARK, 0, 0, 0, h))
    c.fill(band.outline(1.0), PURPLE_DARK)
    for i, y in enumerate((32, 84, 136)):
        size = 11 if i % 2 == 0 else 9
        note(c, w / 2.0 - 2.5, y, size, "#FFFFFF")
    return c


LOGO_W, LOGO_H = 232, 72


def draw_product_logo(scale):
    """Bitmap 169, the about box's logo: the mark and the name."""
    c = Canvas(LOGO_W, LOGO_H, scale)
    draw_logo(c, 8, 8, 56)
    shapes, end = title_strokes(0, 0, 2.0)
    width = end - 3
    ox, oy = 72 + (LOGO_W - 72 - width) / 2.0, LOGO_H / 2.0 + 8
    for sh in shapes:
        c.fill(sh, PURPLE, ox, oy)
    return c


BAND_TOP, BAND_BOTTOM = "#F3F0FB", "#DCD5F2"


def draw_band(scale):
    c = Canvas(64, 56, scale, rgb(BAND_BOTTOM))
    c.fill(rrect(-1, -1, 65, 57), gradient(BAND_TOP, BAND_BOTTOM, 0, 0, 0, 56))
    return c


def logo_elements(ox, oy, size):
    """The program's mark: a disc with a note on a purple tile, `size` design pixels wide.

    A list of (primitive, paint) pairs, so that the same mark is rasterised here and written as
    SVG for the scalable icon. Primitives: ("rrect", x0, y0, x1, y1, radius), ("rrect_line", x0,
    y0, x1, y1, radius, width), ("circle", cx, cy, r), ("ring", cx, cy, r, width), ("capsule", x0,
    y0, x1, y1, width), or a list of them filled as one shape. Paints: a colour, or ("gradient", c0, c1, x0, y0, x1, y1).
    """
    k = size / 32.0

    def s(v):
        return v * k

    def at(x, y):
        return ox + s(x), oy + s(y)

    return [
        (("rrect", *at(1, 1), *at(31, 31), s(7)), ("gradient", PURPLE_LIGHT, PURPLE_DARK, ox, oy, ox + size, oy + size)),
        (("rrect_line", *at(1, 1), *at(31, 31), s(7), max(1.0, s(1))), PURPLE_DARK),
        (("circle", *at(16, 16), s(11)), ("gradient", "#FFFFFF", "#CFC6F0", *at(0, 5), *at(0, 27))),
        (("ring", *at(16, 16), s(7.5), s(1.2)), "#B9ACE8"),
        (("circle", *at(16, 16), s(3)), PURPLE),
        (("circle", *at(16, 16), s(1.1)), "#FFFFFF"),
        # The note rides on the disc's lower right.
        ([("circle", *at(20.5, 24.5), s(3.2)), ("capsule", *at(23.2, 24.5), *at(23.2, 11), s(1.9))], INK),
        (("capsule", *at(23.2, 11.5), *at(27.5, 14.5), s(2.4)), INK),
    ]


def small_logo_elements(size):
    """The mark for 16 to 24 pixels and the notification area: no inner rings, a bolder note."""
    k = size / 32.0

    def s(*v):
        return tuple(x * k for x in v)

    return [
        (("rrect", *s(1, 1, 31, 31, 7)), ("gradient", PURPLE_LIGHT, PURPLE_DARK, 0, 0, size, size)),
        (("circle", *s(16, 16, 10.5)), "#FFFFFF"),
        ([("circle", *s(14, 22, 3.6)), ("capsule", *s(17, 22, 17, 8, 2.4))], PURPLE_DARK),
        (("capsule", *s(17, 8.5, 22, 12, 2.8)), PURPLE_DARK),
    ]


def element_shape(p):
    if isinstance(p, list):
        shape = element_shape(p[0])
        for q in p[1:]:
            shape = shape | element_shape(q)
        return shape
    kind, v = p[0], p[1:]
    if kind == "rrect":
        return rrect(*v)
    if kind == "rrect_line":
        return rrect(*v[:5]).outline(v[5])
    if kind == "circle":
        return circle(*v)
    if kind == "ring":
        return ring(*v)
    if kind == "capsule":
        return line(*v)
    raise ValueError(kind)


def element_paint(paint):
    if isinstance(paint, tuple) and paint[0] == "gradient":
        return gradient(*paint[1:])
    return paint


def fill_elements(c, elements):
    for primitive, paint in elements:
        c.fill(element_shape(primitive), element_paint(paint))


def svg_of(elements, size):
    """An SVG document of `elements` on a `size` by `size` canvas."""
    defs, body = [], []

    def paint_ref(paint):
        if isinstance(paint, tuple) and paint[0] == "gradient":
            c0, c1, x0, y0, x1, y1 = paint[1:]
            gid = "g%d" % len(defs)
            defs.append('<linearGradient id="%s" gradientUnits="userSpaceOnUse" x1="%g" y1="%g" x2="%g" y2="%g">'
                        '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/></linearGradient>'
                        % (gid, x0, y0, x1, y1, c0, c1))
            return "url(#%s)" % gid
        return paint

    for group, paint in elements:
        ref = paint_ref(paint)
        for primitive in group if isinstance(group, list) else [group]:
            kind, v = primitive[0], primitive[1:]
            if kind in ("rrect", "rrect_line"):
                x0, y0, x1, y1, r = v[:5]
                rect = '<rect x="%g" y="%g" width="%g" height="%g" rx="%g"' % (x0, y0, x1 - x0, y1 - y0, r)
                if kind == "rrect":
                    body.append(rect + ' fill="%s"/>' % ref)
                else:
                    body.append(rect + ' fill="none" stroke="%s" stroke-width="%g"/>' % (ref, v[5]))
            elif kind == "circle":
                body.append('<circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (*v, ref))
            elif kind == "ring":
                body.append('<circle cx="%g" cy="%g" r="%g" fill="none" stroke="%s" stroke-width="%g"/>'
                            % (v[0], v[1], v[2], ref, v[3]))
            elif kind == "capsule":
                body.append('<line x1="%g" y1="%g" x2="%g" y2="%g" stroke="%s" stroke-width="%g" stroke-linecap="round"/>'
                            % (*v[:4], ref, v[4]))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n'
            '<defs>%s</defs>\n%s\n</svg>\n' % (size, size, size, size, "".join(defs), "\n".join(body)))


def draw_logo(c, ox, oy, size):
    fill_elements(c, logo_elements(ox, oy, size))


def draw_icon(scale, size):
    c = Canvas(size, size, scale)
    draw_logo(c, 0, 0, size)
    return c


def draw_tray(scale):
    # The notification area is small: the same mark without the inner rings.
    c = Canvas(32, 32, scale)
    fill_elements(c, small_logo_elements(32))
    return c


def draw_hicolor(size):
    """The desktop's icon of `size` pixels: the small mark up to 24 pixels, the full one above."""
    c = Canvas(size, size, 1)
    fill_elements(c, small_logo_elements(size) if size <= 24 else logo_elements(0, 0, size))
    return c


HICOLOR_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


# The splash title, "melodrome", drawn with strokes (x-height 12, lower case).

def title_strokes(x, y, w):
    """Shapes of the word at baseline y, starting at x; w is the stroke width."""
    shapes = []
    xh = 12.0  # x-height
    r = xh / 2.0
    cy = y - r
    pos = x

    def o_(px):
        shapes.append(ring(px + r, cy, r - w / 2, w))
        return px + 2 * r + 3

    def e_(px):
        shapes.append(arc(px + r, cy, r - w / 2, w, 0, 320))
        shapes.append(line(px + w / 2, cy, px + 2 * r - w / 2, cy, w))
        return px + 2 * r + 3

    def l_(px):
        shapes.append(line(px + w / 2, y - 17, px + w / 2, y - w / 2, w))
        return px + w + 3

    def d_(px):
        shapes.append(ring(px + r, cy, r - w / 2, w))
        shapes.append(line(px + 2 * r - w / 2, y - 17, px + 2 * r - w / 2, y - w / 2, w))
        return px + 2 * r + 3

    def r_(px):
        shapes.append(line(px + w / 2, y - xh + w / 2, px + w / 2, y - w / 2, w))
        shapes.append(arc(px + w / 2 + 4.5, y - xh + 5, 4.5 - w / 2, w, 20, 180))
        return px + 10

    def m_(px):
        shapes.append(line(px + w / 2, y - xh + w / 2, px + w / 2, y - w / 2, w))
        for i in range(2):
            ax = px + w / 2 + 4.5 + i * 9
            shapes.append(arc(ax, y - xh + 5, 4.5 - w / 2, w, 0, 180))
            shapes.append(line(ax + 4.5 - w / 2, y - xh + 5, ax + 4.5 - w / 2, y - w / 2, w))
        return px + 9 * 2 + w + 3

    for ch in "melodrome":
        pos = {"m": m_, "e": e_, "l": l_, "o": o_, "d": d_, "r": r_}[ch](pos)
    return shapes, pos


SPLASH_W, SPLASH_H = 470, 80


def draw_splash(scale):
    c = Canvas(SPLASH_W, SPLASH_H, scale, rgb("#FFFFFF"))
    c.fill(rrect(-1, -1, SPLASH_W + 1, SPLASH_H + 1), gradient("#FFFFFF", BAND_BOTTOM, 0, 0, 0, SPLASH_H))
    # The left square, as wide as the picture is high: the status text starts right of it.
    c.fill(rrect(0, 0, SPLASH_H, SPLASH_H), gradient(PURPLE, PURPLE_DARK, 0, 0, SPLASH_H, SPLASH_H))
    draw_logo(c, 12, 12, 56)
    # The title sits in the lower right, under the status text line (which starts at height/2 - 5).
    shapes, end = title_strokes(0, 0, 2.0)
    width = end - 3
    ox, oy = SPLASH_W - 14 - width, SPLASH_H - 10
    for sh in shapes:
        c.fill(sh, PURPLE, ox, oy)
    c.fill(line(SPLASH_H + 14, 22, SPLASH_W - 14, 22, 1.0), PURPLE_LIGHT)
    c.fill(rrect(0, 0, SPLASH_W, SPLASH_H).outline(2.0), PURPLE_DARK)
    return c


SETUP_LOGO_W, SETUP_LOGO_H = 300, 64


def draw_setup_logo(scale):
    """The setup program's bitmap 129: the mark and the name on a light band."""
    c = Canvas(SETUP_LOGO_W, SETUP_LOGO_H, scale)
    c.fill(rrect(0, 0, SETUP_LOGO_W, SETUP_LOGO_H, 6), gradient("#FFFFFF", BAND_BOTTOM, 0, 0, 0, SETUP_LOGO_H))
    draw_logo(c, 8, 8, 48)
    shapes, end = title_strokes(0, 0, 2.0)
    width = end - 3
    ox, oy = 64 + (SETUP_LOGO_W - 64 - width) / 2.0, SETUP_LOGO_H / 2.0 + 8
    for sh in shapes:
        c.fill(sh, PURPLE, ox, oy)
    c.fill(rrect(0, 0, SETUP_LOGO_W, SETUP_LOGO_H, 6).outline(1.5), PURPLE_LIGHT)
    return c


def draw_list_mark(scale):
    """Bitmap 171, the mark of the options sheet's lists (a shown column, the default format): a
    tick on a disc with a white rim, so that it reads on a white row and on the highlight."""
    c = Canvas(16, 16, scale)
    c.fill(circle(8, 8, 7.2), "#FFFFFF")
    c.fill(circle(8, 8, 6.0), gradient("#2FB35A", "#16803A", 0, 2, 0, 14))
    c.fill(line(4.9, 8.3, 7.1, 10.5, 1.9) | line(7.1, 10.5, 11.3, 5.6, 1.9), "#FFFFFF")
    return c


def draw_animation_frame(scale, i, count):
    """Clip 166: a disc turning under a magnifying glass that circles it."""
    c = Canvas(50, 50, scale)
    t = i / count
    c.fill(circle(25, 25, 17), gradient("#F4F4FA", "#A9A9C8", 8, 8, 42, 42))
    a = 360 * t
    c.fill(arc(25, 25, 11, 6, a + 10, a + 70), "#C6B4FF")
    c.fill(arc(25, 25, 11, 6, a + 190, a + 250), "#A8E0FF")
    c.fill(ring(25, 25, 17, 1.5), OUTLINE)
    c.fill(circle(25, 25, 5), PURPLE)
    c.fill(circle(25, 25, 2), "#FFFFFF")
    ang = 2 * math.pi * t
    gx, gy = 25 + 9 * math.cos(ang), 25 + 9 * math.sin(ang)
    c.fill(line(gx + 6, gy + 6, gx + 13, gy + 13, 4.5), "#3A1E08")
    c.fill(circle(gx, gy, 8), (255, 255, 255, 110))
    c.fill(ring(gx, gy, 8, 2.5), INK)
    return c


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "resources")
    for sub in ("bitmaps", "icons", "animation", os.path.join("installer", "bitmaps")):
        os.makedirs(os.path.join(root, sub), exist_ok=True)

    def both(folder, name, draw):
        for scale, suffix in ((1, ""), (2, "@2x")):
            write_png(os.path.join(root, folder, "%s%s.png" % (name, suffix)), draw(scale))

    both("bitmaps", "160", draw_strip)
    both("bitmaps", "132", draw_large_files)
    both("bitmaps", "146", lambda s: draw_toolbar(s, True))
    both("bitmaps", "147", lambda s: draw_toolbar(s, False))
    both("bitmaps", "158", draw_band)
    both("bitmaps", "187", draw_splash)
    both("bitmaps", "169", draw_product_logo)
    both("bitmaps", "189", lambda s: draw_tunelet_toolbar(s, False))
    both("bitmaps", "190", lambda s: draw_tunelet_toolbar(s, True))
    both("bitmaps", "192", draw_tunelet_strip)
    for number, draw in ((193, icon_file), (194, icon_playlist), (195, icon_genre), (196, icon_artist),
                         (197, icon_album)):
        both("bitmaps", str(number), draw_level_icon(draw))
    both("bitmaps", "171", draw_list_mark)
    both("icons", "128", lambda s: draw_icon(s, 32))
    both("icons", "177", draw_tray)
    both(os.path.join("installer", "bitmaps"), "129", draw_setup_logo)
    for size in HICOLOR_SIZES:
        folder = os.path.join(root, "hicolor", "%dx%d" % (size, size), "apps")
        os.makedirs(folder, exist_ok=True)
        write_png(os.path.join(folder, "melodrome.png"), draw_hicolor(size))
    folder = os.path.join(root, "hicolor", "scalable", "apps")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "melodrome.svg"), "w") as f:
        f.write(svg_of(logo_elements(0, 0, 256), 256))
    frames = 12
    for scale, suffix in ((1, ""), (2, "@2x")):
        write_gif(os.path.join(root, "animation", "166%s.gif" % suffix),
                  [draw_animation_frame(scale, i, frames) for i in range(frames)], 8)


if __name__ == "__main__":
    main()
