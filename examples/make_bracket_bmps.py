#!/usr/bin/env python3
"""Writes bracket_A.bmp and bracket_B.bmp: two 200 x 152 renderings of a simple
bracket outline in black on white. Revision B moves the right-hand hole 6 pixels
up and adds a short note line under the part. Run from this folder."""
import struct

W, H = 200, 152


def canvas():
    return [[(255, 255, 255)] * W for _ in range(H)]  # rows from the top


def line(img, x0, y0, x1, y1):
    dx, dy = abs(x1 - x0), -abs(y1 - y0)
    sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
    err = dx + dy
    while True:
        img[y0][x0] = (0, 0, 0)
        if x0 == x1 and y0 == y1:
            return
        e2 = 2 * err
        if e2 >= dy:
            err += dy
            x0 += sx
        if e2 <= dx:
            err += dx
            y0 += sy


def circle(img, cx, cy, r):
    x, y, d = r, 0, 1 - r
    while x >= y:
        for px, py in ((x, y), (y, x), (-y, x), (-x, y), (-x, -y), (-y, -x), (y, -x), (x, -y)):
            img[cy + py][cx + px] = (0, 0, 0)
        y += 1
        if d < 0:
            d += 2 * y + 1
        else:
            x -= 1
            d += 2 * (y - x) + 1


def bracket(hole_y, note):
    img = canvas()
    outline = [(20, 30), (180, 30), (180, 60), (90, 60), (90, 120), (20, 120), (20, 30)]
    for (a, b), (c, d) in zip(outline, outline[1:]):
        line(img, a, b, c, d)
    circle(img, 45, 90, 10)
    circle(img, 150, hole_y, 8)
    if note:
        line(img, 100, 135, 170, 135)
    return img


def write_bmp(path, img):
    row_bytes = W * 3  # 600, already a multiple of 4
    data = bytearray()
    for row in reversed(img):  # bottom-up
        for r, g, b in row:
            data += bytes((b, g, r))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    assert row_bytes % 4 == 0
    with open(path, "wb") as f:
        f.write(header + info + data)


write_bmp("bracket_A.bmp", bracket(45, False))
write_bmp("bracket_B.bmp", bracket(39, True))
