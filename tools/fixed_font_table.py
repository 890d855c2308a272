#!/usr/bin/env python3
"""Writes platform/gdi/fixed_font.cpp, the glyphs of the font engine's built-in
face: the printable ASCII characters (0x20-0x7E) of the public-domain
"misc-fixed" 6x13 font, as its PCF file in Debian's xfonts-base package holds
them. Each glyph is its 13 rows in the 6x13 cell, a byte a row, the leftmost
pixel in the top bit. Not part of the build: run it by hand when the table is
to be made again.

    python3 tools/fixed_font_table.py [/usr/share/fonts/X11/misc/6x13.pcf.gz] \
        >platform/gdi/fixed_font.cpp
"""
import gzip
import struct
import sys

CELL_WIDTH = 6
CELL_HEIGHT = 13
CELL_ASCENT = 11
FIRST, LAST = 0x20, 0x7E

PCF_PROPERTIES = 1 << 0
PCF_ACCELERATORS = 1 << 1
PCF_METRICS = 1 << 2
PCF_BITMAPS = 1 << 3
PCF_BDF_ENCODINGS = 1 << 5
PCF_BDF_ACCELERATORS = 1 << 8

PCF_COMPRESSED_METRICS = 0x100
PCF_BYTE_MASK = 1 << 2  # integers most significant byte first
PCF_BIT_MASK = 1 << 3  # pixels most significant bit first


class Table:
    def __init__(self, data, offset):
        self.data = data
        self.pos = offset
        (self.format,) = struct.unpack_from("<I", data, offset)
        self.pos += 4
        self.order = ">" if self.format & PCF_BYTE_MASK else "<"

    def read(self, fmt):
        values = struct.unpack_from(self.order + fmt, self.data, self.pos)
        self.pos += struct.calcsize(self.order + fmt)
        return values if len(values) > 1 else values[0]


def read_pcf(path):
    data = gzip.open(path).read() if path.endswith(".gz") else open(path, "rb").read()
    if data[:4] != b"\x01fcp":
        sys.exit(path + ": not a PCF font")
    (count,) = struct.unpack_from("<I", data, 4)
    tables = {}
    for i in range(count):
        kind, _fmt, _size, offset = struct.unpack_from("<IIII", data, 8 + 16 * i)
        tables[kind] = offset
    return data, tables


def properties(data, offset):
    t = Table(data, offset)
    n = t.read("i")
    raw = [t.read("ibi") for _ in range(n)]
    t.pos += (4 - n % 4) % 4
    size = t.read("i")
    strings = data[t.pos : t.pos + size]

    def string_at(o):
        return strings[o : strings.index(b"\0", o)].decode("latin-1")

    return {string_at(name): (string_at(value) if is_string else value) for name, is_string, value in raw}


def font_ascent_descent(data, offset):
    t = Table(data, offset)
    t.read("8B")  # the accelerator flags
    return t.read("ii")


def metrics(data, offset):
    t = Table(data, offset)
    out = []
    if t.format & PCF_COMPRESSED_METRICS:
        for _ in range(t.read("h")):
            left, right, width, ascent, descent = (v - 0x80 for v in t.read("BBBBB"))
            out.append((left, right, width, ascent, descent))
    else:
        for _ in range(t.read("i")):
            left, right, width, ascent, descent, _attributes = t.read("hhhhhH")
            out.append((left, right, width, ascent, descent))
    return out


def bitmaps(data, offset):
    t = Table(data, offset)
    n = t.read("i")
    offsets = [t.read("i") for _ in range(n)]
    t.read("iiii")  # the bitmaps' sizes for each row padding
    return t.format, offsets, data[t.pos :]


def encodings(data, offset):
    t = Table(data, offset)
    first_col, last_col, first_row, last_row, _default = t.read("hhhhh")
    index = {}
    for row in range(first_row, last_row + 1):
        for col in range(first_col, last_col + 1):
            g = t.read("H")
            if g != 0xFFFF:
                index[(row << 8) | col] = g
    return index


def glyph_rows(code, index, glyph_metrics, bitmap_format, offsets, bits, ascent):
    left, right, _width, g_ascent, g_descent = glyph_metrics[index[code]]
    pad = 1 << (bitmap_format & 3)
    unit = 1 << ((bitmap_format >> 4) & 3)
    msb_bit = bool(bitmap_format & PCF_BIT_MASK)
    msb_byte = bool(bitmap_format & PCF_BYTE_MASK)
    columns = right - left
    stride = ((columns + 7) // 8 + pad - 1) // pad * pad
    start = offsets[index[code]]
    rows = [0] * CELL_HEIGHT
    for y in range(g_ascent + g_descent):
        line = bytearray(bits[start + y * stride : start + (y + 1) * stride])
        if msb_bit != msb_byte and unit > 1:
            for u in range(0, len(line), unit):
                line[u : u + unit] = line[u : u + unit][::-1]
        cell_y = ascent - g_ascent + y
        for x in range(columns):
            byte = line[x >> 3]
            on = byte & (0x80 >> (x & 7)) if msb_bit else byte & (1 << (x & 7))
            if not on:
                continue
            cell_x = left + x
            if not (0 <= cell_x < CELL_WIDTH and 0 <= cell_y < CELL_HEIGHT):
                sys.exit("glyph 0x%02X leaves the %dx%d cell" % (code, CELL_WIDTH, CELL_HEIGHT))
            rows[cell_y] |= 0x80 >> cell_x
    return rows


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/fonts/X11/misc/6x13.pcf.gz"
    data, tables = read_pcf(path)
    props = properties(data, tables[PCF_PROPERTIES])
    ascent, descent = font_ascent_descent(data, tables.get(PCF_BDF_ACCELERATORS, tables[PCF_ACCELERATORS]))
    if (ascent, descent) != (CELL_ASCENT, CELL_HEIGHT - CELL_ASCENT):
        sys.exit("%s: ascent %d and descent %d, not the cell of fixed_font.h" % (path, ascent, descent))
    glyph_metrics = metrics(data, tables[PCF_METRICS])
    bitmap_format, offsets, bits = bitmaps(data, tables[PCF_BITMAPS])
    index = encodings(data, tables[PCF_BDF_ENCODINGS])
    for code in range(FIRST, LAST + 1):
        if glyph_metrics[index[code]][2] != CELL_WIDTH:
            sys.exit("glyph 0x%02X is not %d pixels wide" % (code, CELL_WIDTH))

    out = sys.stdout
    out.write("// The glyphs of the font engine's built-in face, made by tools/fixed_font_table.py\n")
    out.write("// from the \"misc-fixed\" 6x13 font of the X Window System (Debian's xfonts-base,\n")
    out.write("// %s), which is in the public domain:\n" % path.rsplit("/", 1)[-1])
    out.write("//   FONT %s\n" % props.get("FONT", "?"))
    out.write("//   COPYRIGHT \"%s\"\n" % props.get("COPYRIGHT", "?"))
    out.write("// Printable ASCII, 0x20-0x7E: 13 rows a glyph in its 6x13 cell, the leftmost\n")
    out.write("// pixel in the top bit; the baseline lies below row %d.\n" % (ascent - 1))
    out.write('#include "platform/gdi/fixed_font.h"\n\n')
    out.write("namespace plat::gdi_impl {\n\n")
    out.write("const uint8_t kFixedGlyphs[kFixedLast - kFixedFirst + 1][kFixedHeight] = {\n")
    for code in range(FIRST, LAST + 1):
        rows = glyph_rows(code, index, glyph_metrics, bitmap_format, offsets, bits, ascent)
        char = chr(code)
        shown = "'%s'" % ("\\" + char if char in "\\'" else char)
        out.write("    {%s},  // %s\n" % (", ".join("0x%02X" % r for r in rows), shown))
    out.write("};\n\n}  // namespace plat::gdi_impl\n")


if __name__ == "__main__":
    main()
