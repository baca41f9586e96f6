#!/usr/bin/env python3
"""Build the installer's built-in font data from the glyph pictures.

Reads the readable sources in installer/hangul/font/ (one text picture per glyph,
'#' for a set pixel, '.' for a clear one) and writes a C++ source with three
byte arrays in the word processor's font formats, all numbers little-endian:

  kLatinSegment   segment header + 134 Latin glyphs of 28 bytes
  kWidthFile      width file: 128-byte header, then the width table
  kHangulSegment  segment header + HanCombTable (684 bytes) + 451 pieces

The width of a Latin glyph is the length of its picture rows, so the width
table always agrees with the glyphs. The build runs this script; nobody edits
its output.

Usage: python3 tools/gen_font.py FONT_DIR OUTPUT.cpp
"""

import os
import re
import struct
import sys

ROWS = 14
CELL_BYTES = 28
LATIN_GLYPHS = 134
HANGUL_COLUMNS = 12

# Jamo per class and shape variants per jamo: initials, medials, finals.
CLASS_NAMES = ("initial", "medial", "final")
JAMO_COUNT = (19, 25, 27)
VARIANTS = (13, 6, 2)
HANGUL_PIECES = sum(n * v for n, v in zip(JAMO_COUNT, VARIANTS))  # 451

# Groups of each jamo index (0 to 31), per class.
INITIAL_GROUP = {1: 1, 16: 1,   # ㄱ ㅋ
                 3: 2, 4: 2,    # ㄴ ㄷ
                 15: 3, 19: 3}  # ㅊ ㅎ
MEDIAL_GROUP = {5: 1,            # ㅓ
                6: 2,            # ㅔ
                7: 3,            # ㅕ
                8: 4,            # ㅖ
                2: 5,            # ㅐ
                4: 6,            # ㅒ
                9: 7, 13: 7,     # ㅗ ㅛ
                14: 8, 18: 8,    # ㅜ ㅠ
                10: 9,           # ㅘ
                11: 10,          # ㅙ
                12: 11, 20: 11,  # ㅚ ㅢ
                15: 12, 17: 12,  # ㅝ ㅟ
                16: 13,          # ㅞ
                19: 14, 25: 14,  # ㅡ ㆍ
                21: 15}          # ㅣ  (fill, ㅏ, ㅑ, 22 to 24 and the rest: 0)

# Variants by medial group, as (without final, with final).
INITIAL_VARIANT = [(0, 8), (0, 8), (1, 9), (0, 8), (1, 9), (1, 9), (1, 9), (2, 10),
                   (3, 10), (4, 11), (5, 11), (4, 11), (6, 12), (7, 12), (2, 10), (0, 8)]
# Medial variant by initial group: (variant, medial groups it applies to).
MEDIAL_SHIFTED = {1: (1, (7, 8)),        # ㄱ ㅋ over ㅗ ㅛ ㅜ ㅠ
                  2: (1, (1, 2, 3, 4)),  # ㄴ ㄷ before ㅓ ㅔ ㅕ ㅖ
                  3: (2, (3, 4))}        # ㅊ ㅎ before ㅕ ㅖ
FINAL_VARIANT = [(0, 0), (0, 1), (0, 1), (0, 1), (0, 1), (0, 1), (0, 1), (0, 1),
                 (0, 1), (0, 0), (0, 1), (0, 1), (0, 1), (0, 1), (0, 1), (0, 1)]


def group_table():
    rows = [[0] * 32 for _ in range(3)]
    for index, group in INITIAL_GROUP.items():
        rows[0][index] = group
    for index, group in MEDIAL_GROUP.items():
        rows[1][index] = group
    for index in range(1, 32):
        rows[2][index] = 1   # every final (fill, index 0, is group 0)
    return rows


def comb_table():
    initial, medial, final = [], [], []
    for gi in range(4):
        for gm in range(16):
            for gf in range(2):
                initial.append(INITIAL_VARIANT[gm][gf])
                variant, shifted = MEDIAL_SHIFTED.get(gi, (0, ()))
                medial.append((variant if gm in shifted else 0) + 3 * gf)
                final.append(FINAL_VARIANT[gm][gf])
    return initial + medial + final


def han_comb_table():
    n_fonts = []
    for count, variants in zip(JAMO_COUNT, VARIANTS):
        n_fonts += [0] + [variants] * count + [0] * (31 - count)
    groups = group_table()
    data = struct.pack("<HH3BB", 684, 0x090F, *JAMO_COUNT, 0)
    data += struct.pack("<96H", *n_fonts)
    data += bytes((4, 16, 2, 0))
    data += bytes(groups[0] + groups[1] + groups[2])
    data += bytes(comb_table())
    assert len(data) == 684, len(data)
    return data


def segment_header(size, seg_type, start, end, count):
    # The last two bytes of the 24 are the first two of what follows.
    return struct.pack("<IHHHHHhhHH", size, seg_type, start, end, count, 15, 0, 15, 14, 14)


def fail(path, line, message):
    sys.exit(f"{path}:{line}: {message}")


def read_pictures(path, header_re):
    """Yield (match, rows, line number) for every picture of the file."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    i = 0
    while i < len(lines):
        line = lines[i].rstrip()
        i += 1
        if not line or line.startswith(";"):
            continue
        match = re.fullmatch(header_re, line)
        if not match:
            fail(path, i, f"expected a glyph header, got {line!r}")
        rows = [r.rstrip() for r in lines[i:i + ROWS]]
        for n, row in enumerate(rows):
            if not re.fullmatch(r"[.#]*", row):
                fail(path, i + n + 1, "picture rows hold only '.' and '#'")
        if len(rows) != ROWS:
            fail(path, i, "a picture has 14 rows")
        yield match, rows, i
        i += ROWS


def cell(rows):
    out = bytearray()
    for row in rows:
        bits = 0
        for col, ch in enumerate(row):
            if ch == "#":
                bits |= 0x8000 >> col
        out += struct.pack(">H", bits)
    return bytes(out)


def latin(font_dir):
    path = os.path.join(font_dir, "latin.txt")
    glyphs, widths = [], []
    for match, rows, line in read_pictures(path, r"glyph (\d+)(?: .*)?"):
        code = int(match.group(1))
        if code != len(glyphs):
            fail(path, line, f"glyph {len(glyphs)} expected, got {code}")
        width = len(rows[0])
        if not 3 <= width <= 13 or any(len(r) != width for r in rows):
            fail(path, line, "every row of a Latin glyph has its width, 3 to 13")
        glyphs.append(cell(rows))
        widths.append(width)
    if len(glyphs) != LATIN_GLYPHS:
        fail(path, 0, f"{LATIN_GLYPHS} Latin glyphs expected, got {len(glyphs)}")
    size = 22 + LATIN_GLYPHS * CELL_BYTES
    segment = segment_header(size, 16, 0, LATIN_GLYPHS - 1, LATIN_GLYPHS) + b"".join(glyphs)
    header = b"ZEL WIDTH TABLE\x1a" + struct.pack("<H", 0x0100)
    header += b"Variable width(Pixel)".ljust(80, b"\0")
    header += struct.pack("<HI", 14, 128)
    header = header.ljust(128, b"\0")
    table = struct.pack("<IHHH", 10 + 2 * LATIN_GLYPHS, 0, LATIN_GLYPHS - 1, 1)
    table += struct.pack(f"<{LATIN_GLYPHS}H", *widths)
    return segment, header + table


def hangul(font_dir):
    pieces = []
    for cls, (name, count, variants) in enumerate(zip(CLASS_NAMES, JAMO_COUNT, VARIANTS)):
        path = os.path.join(font_dir, f"{name}s.txt")
        expected = [(k, v) for k in range(1, count + 1) for v in range(variants)]
        got = 0
        for match, rows, line in read_pictures(path, rf"{name} (\d+) variant (\d+)(?: .*)?"):
            key = (int(match.group(1)), int(match.group(2)))
            if got >= len(expected) or key != expected[got]:
                fail(path, line, f"piece {expected[got] if got < len(expected) else None} expected")
            if any(len(r) != HANGUL_COLUMNS for r in rows):
                fail(path, line, "every row of a Hangul piece is 12 pixels wide")
            pieces.append(cell(rows))
            got += 1
        if got != len(expected):
            fail(path, 0, f"{len(expected)} pieces expected, got {got}")
    assert len(pieces) == HANGUL_PIECES
    size = 22 + 684 + HANGUL_PIECES * CELL_BYTES
    header = segment_header(size, 18, 0x8000, 0xFFFF, HANGUL_PIECES)
    return header + han_comb_table() + b"".join(pieces)


def c_array(name, data):
    lines = [f"extern const unsigned char {name}[{len(data)}] = {{"]
    for i in range(0, len(data), 16):
        lines.append("  " + ", ".join(f"0x{b:02x}" for b in data[i:i + 16]) + ",")
    lines.append("};")
    return "\n".join(lines)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    font_dir, output = sys.argv[1], sys.argv[2]
    latin_segment, width_file = latin(font_dir)
    hangul_segment = hangul(font_dir)
    text = ["// Generated by tools/gen_font.py from installer/hangul/font/*.txt; do not edit.",
            '#include "installer/hangul/font_data.h"', "", "namespace zelfont {",
            c_array("kLatinSegment", latin_segment),
            c_array("kWidthFile", width_file),
            c_array("kHangulSegment", hangul_segment),
            "}  // namespace zelfont", ""]
    tmp = output + ".tmp"
    with open(tmp, "w", encoding="ascii") as f:
        f.write("\n".join(text))
    os.replace(tmp, output)


if __name__ == "__main__":
    main()
