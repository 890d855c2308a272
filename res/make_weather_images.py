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


def over(top, under):
    """(r, g, b, a) of a top colour over an under colour, both with alpha 0..1."""
    (tr, tg, tb, ta), (ur, ug, ub, ua) = top, under
    a = ta + ua * (1 - ta)
    if a <= 0:
        return (0, 0, 0, 0.0)
    mix = lambda t, u: (t * ta + u * ua * (1 - ta)) / a
    return (mix(tr, ur), mix(tg, ug), mix(tb, ub), a)


def pixel(c):
    """The (b, g, r, a) bytes of an (r, g, b, a) colour with alpha 0..1."""
    r, g, b, a = c
    return (int(round(b)), int(round(g)), int(round(r)), int(round(min(a, 1.0) * 255)))


# A light body with a soft dark edge shows over night scenes and pale skies
# alike: the body over dark pictures, the edge over bright ones.
EDGE = (70, 84, 104)


def snow(size):
    # White at the heart, blue-grey towards the rim of the halo.
    c = size / 2.0
    core = size * 0.18
    halo = size * 0.45
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            d = math.hypot(x + 0.5 - c, y + 0.5 - c)
            if d <= core:
                a, t = 1.0, 0.0
            elif d >= halo:
                a, t = 0.0, 1.0
            else:
                t = (d - core) / (halo - core)
                a = (1 - t) ** 1.5
            colour = tuple(w + (e - w) * min(1.0, t * 1.4) for w, e in zip((245, 250, 255), EDGE))
            row.append(pixel(colour + (a,)))
        rows.append(row)
    return rows


def rain(w, h):
    # A thin streak from the top right to the bottom left, as the drops fall,
    # with its dark edge on the right.
    x0, y0, x1, y1 = w - 3.0, 1.0, 3.0, h - 1.0
    length = math.hypot(x1 - x0, y1 - y0)
    nx, ny = (y1 - y0) / length, -(x1 - x0) / length  # the unit normal to the right
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            px, py = x + 0.5, y + 0.5
            t = ((px - x0) * (x1 - x0) + (py - y0) * (y1 - y0)) / (length * length)
            t = min(max(t, 0.0), 1.0)
            side = (px - x0) * nx + (py - y0) * ny
            d = abs(side)
            taper = 0.35 + 0.65 * t
            body = max(0.0, 1.0 - d / 1.0) * taper * 0.8
            edge = max(0.0, 1.0 - abs(side - 1.1) / 0.9) * taper * 0.7
            row.append(pixel(over((215, 235, 255, body), EDGE + (edge,))))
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
