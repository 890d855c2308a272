#!/usr/bin/env python3
"""Draws the two special glyphs of the text renderer, "FONT00" (a heart) and
"FONT01" (a five-pointed star), as 88x88 8-bit bottom-up BMP files whose
pixel values are intensities (the palette is a grey ramp for viewers only).

Run from this folder: python3 make_special_glyphs.py
"""
import math
import struct

SIZE = 88
SUB = 4  # samples a pixel side, for smooth edges


def heart(x, y):
    # The classic implicit heart, scaled into the square (y grows upwards).
    u = (x - 44.0) / 31.0
    v = (y - 42.0) / 31.0 + 0.12
    return (u * u + v * v - 1) ** 3 - u * u * v * v * v <= 0


def star_polygon():
    points = []
    for k in range(10):
        r = 38.0 if k % 2 == 0 else 15.5
        a = math.pi / 2 + k * math.pi / 5
        points.append((44.0 + r * math.cos(a), 41.0 + r * math.sin(a)))
    return points


STAR = star_polygon()


def star(x, y):
    inside = False
    n = len(STAR)
    for i in range(n):
        x1, y1 = STAR[i]
        x2, y2 = STAR[(i + 1) % n]
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            inside = not inside
    return inside


def render(shape):
    rows = []
    for py in range(SIZE):  # py 0 is the bottom row (the file's first row)
        row = bytearray()
        for px in range(SIZE):
            hits = 0
            for sy in range(SUB):
                for sx in range(SUB):
                    if shape(px + (sx + 0.5) / SUB, py + (sy + 0.5) / SUB):
                        hits += 1
            row.append(round(255 * hits / (SUB * SUB)))
        rows.append(bytes(row))
    return rows


def write_bmp(path, rows):
    palette = b"".join(bytes((i, i, i, 0)) for i in range(256))
    pixels = b"".join(rows)  # 88 is a multiple of 4: no row padding
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 8, 0, len(pixels), 2835, 2835, 256, 0)
    with open(path, "wb") as f:
        f.write(header + info + palette + pixels)


if __name__ == "__main__":
    write_bmp("font00.bmp", render(heart))
    write_bmp("font01.bmp", render(star))
