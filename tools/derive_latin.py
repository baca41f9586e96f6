#!/usr/bin/env python3
"""Derive the installer's Latin glyphs from DejaVu Sans and write them as
text pictures (installer/hangul/font/latin.txt, the source of truth, checked in).

The printable ASCII characters are rasterised once with the font's own
hinting at 13 pixels, one-bit, baseline on row 11 of the 14-row cell; each
glyph is as wide as its advance (3 to 13 pixels). A few that read badly at
this size are drawn by hand instead (OVERRIDES). The other codes of the set
(0 to 31 and 127 to 133) are drawn as a small empty box, so that a stray
control code shows. The licence of the source font is in
installer/hangul/font/LICENSE-DejaVu.txt.

Needs the helper tools/ttf_mono.cpp compiled (see its first lines):

    python3 tools/derive_latin.py /tmp/ttf_mono \
        /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf installer/hangul/font/latin.txt
"""

import subprocess
import sys

ROWS, BASELINE, PIXELS = 14, 11, 13
GLYPHS = 134


def rasterise(helper, font, codes):
    requests = "".join(f"{code} {PIXELS} {PIXELS}\n" for code in codes)
    out = subprocess.run([helper, font], input=requests, capture_output=True, text=True,
                         check=True).stdout.split("\n")
    glyphs, i = {}, 0
    for code in codes:
        width, rows, left, top, advance = map(int, out[i].split())
        glyphs[code] = (left, top, advance, out[i + 1:i + 1 + rows])
        i += 1 + rows
    return glyphs


def placed(left, top, advance, bitmap):
    shift = max(0, -left)
    ink_right = left + shift + max((len(r) for r in bitmap), default=0)
    width = min(13, max(3, advance, ink_right))
    cell = [["."] * width for _ in range(ROWS)]
    for r, row in enumerate(bitmap):
        y = BASELINE - top + r
        for col, ch in enumerate(row):
            x = left + shift + col
            if ch == "#" and 0 <= y < ROWS and 0 <= x < width:
                cell[y][x] = "#"
    return ["".join(row) for row in cell]


# Glyphs drawn by hand where the rasterised ones read badly: a slash that
# leans enough not to pass for f or j, an underscore inside the cell, and a
# full stop, colon and semicolon whose dots do not pass for commas or an i,
# and a c that does not pass for an e.
OVERRIDES = {
    "/": [".......", ".....#.", ".....#.", "....#..", "....#..", "...#...", "...#...",
          "..#....", "..#....", ".#.....", ".#.....", "#......", "#......", "......."],
    "_": ["......."] * 12 + ["#######", "......."],
    ".": ["...."] * 9 + [".##.", ".##."] + ["...."] * 3,
    ":": ["...."] * 4 + [".##.", ".##."] + ["...."] * 3 + [".##.", ".##."] + ["...."] * 3,
    ";": ["...."] * 4 + [".##.", ".##."] + ["...."] * 3 + [".##.", ".##.", "..#.", ".#.."] + ["...."],
    "c": ["......."] * 4 + ["..####.", ".#.....", "#......", "#......", "#......", ".#.....",
                            "..####."] + ["......."] * 3,
}


def box():
    rows = ["......."] * ROWS
    for y in range(3, 11):
        rows[y] = ".#...#." if 3 < y < 10 else ".#####."
    return rows


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    helper, font, output = sys.argv[1:]
    printable = list(range(32, 127))
    glyphs = rasterise(helper, font, printable)
    with open(output, "w", encoding="utf-8") as f:
        f.write("; Latin glyphs 0 to 133: '#' set, '.' clear; the row length is the width.\n"
                "; Printable ASCII derived from DejaVu Sans (tools/derive_latin.py);\n"
                "; the other codes are a small box.\n")
        for code in range(GLYPHS):
            label = repr(chr(code)) if code in glyphs else "box"
            f.write(f"glyph {code} {label}\n")
            if chr(code) in OVERRIDES:
                rows = OVERRIDES[chr(code)]
            elif code in glyphs:
                rows = placed(*glyphs[code])
            else:
                rows = box()
            f.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
