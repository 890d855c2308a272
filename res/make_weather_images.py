#!/usr/bin/env python3
"""Draws the six particle images of the weather layer as kind-32 .abm files
(run-length B, G, R bytes with alpha, top row first): far and near snow
flakes, rain streaks and cherry petals (16 frames stacked vertically, a petal
turning and tumbling).

Run from this folder: python3 make_weather_images.py
"""
import math
import struct

SUB = 4  # samples a pixel side, for smooth edges


def encode(pixels, w, h):
    """The run-length stream of rows of (b, g, r, a) pixels."""
    data = []
    alphas = []
    for y in range(h):
        for x in range(w):
            b, g, r, a = pixels[y][x]
            data += [b, g, r]
            alphas += [a, a, a]
    out = bytearray()
    i, n = 0, len(data)
    while i < n:
        a = alphas[i]
        if a in (0, 255):
            j = i
            while j < n and j - i < 255 and alphas[j] == a:
                j += 1
            out += bytes([a, j - i])
            if a == 255:
                out += bytes(data[i:j])
            i = j
        else:
            out += bytes([a, data[i]])
            i += 1
    return bytes(out)


def write_abm32(path, pixels, w, h):
    stream = encode(pixels, w, h)
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 32, 0, 0, 2835, 2835, 0, 0)
    size = 14 + len(info) + len(stream)
    head = b'BM' + struct.pack('<IHHI', size, 0, 0, 54)
    with open(path, 'wb') as f:
        f.write(head + info + stream)


def coverage(inside, x, y):
    hits = 0
    for sy in range(SUB):
        for sx in range(SUB):
            if inside(x + (sx + 0.5) / SUB, y + (sy + 0.5) / SUB):
                hits += 1
    return hits / (SUB * SUB)


def snow(size):
    c = size / 2.0
    core = size * 0.18
    halo = size * 0.45
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            d = math.hypot(x + 0.5 - c, y + 0.5 - c)
            if d <= core:
                a = 1.0
            elif d >= halo:
                a = 0.0
            else:
                t = (d - core) / (halo - core)
                a = (1 - t) ** 2
            row.append((255, 250, 245, int(round(a * 255))))
        rows.append(row)
    return rows


def rain(w, h):
    # A thin streak from the top right to the bottom left, as the drops fall.
    x0, y0, x1, y1 = w - 3.0, 1.0, 3.0, h - 1.0
    length = math.hypot(x1 - x0, y1 - y0)
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            px, py = x + 0.5, y + 0.5
            t = ((px - x0) * (x1 - x0) + (py - y0) * (y1 - y0)) / (length * length)
            t = min(max(t, 0.0), 1.0)
            d = math.hypot(px - (x0 + t * (x1 - x0)), py - (y0 + t * (y1 - y0)))
            a = max(0.0, 1.0 - d / 1.2) * (0.35 + 0.65 * t)
            row.append((255, 235, 215, int(round(min(a, 1.0) * 200))))
        rows.append(row)
    return rows


def petal_frame(size, k, frames):
    c = size / 2.0
    angle = 2 * math.pi * k / frames
    tumble = 0.35 + 0.65 * abs(math.cos(2 * math.pi * k / frames * 0.5 * 2))
    rx, ry = size * 0.40, size * 0.24 * tumble + size * 0.04
    ca, sa = math.cos(angle), math.sin(angle)

    def inside(px, py):
        u = (px - c) * ca + (py - c) * sa
        v = -(px - c) * sa + (py - c) * ca
        # A petal: an ellipse with a notch at its outer tip.
        if (u / rx) ** 2 + (v / ry) ** 2 > 1:
            return False
        return not (u > rx * 0.7 and abs(v) < (u - rx * 0.7) * 0.9)

    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            a = coverage(inside, x, y)
            u = ((x + 0.5 - c) * ca + (y + 0.5 - c) * sa) / rx
            # Paler towards the base, deeper pink at the tip.
            r, g, b = 250, int(200 - 40 * max(u, 0)), int(215 - 25 * max(u, 0))
            row.append((b, g, r, int(round(a * 235))))
        rows.append(row)
    return rows


def petals(size, frames=16):
    rows = []
    for k in range(frames):
        rows += petal_frame(size, k, frames)
    return rows


if __name__ == '__main__':
    write_abm32('snow01.abm', snow(16), 16, 16)
    write_abm32('snow02.abm', snow(24), 24, 24)
    write_abm32('rain01.abm', rain(16, 64), 16, 64)
    write_abm32('rain02.abm', rain(24, 128), 24, 128)
    write_abm32('hana01.abm', petals(16), 16, 256)
    write_abm32('hana02.abm', petals(24), 24, 384)
