#!/usr/bin/env python3
"""Draw the installer's font sheet (docs/fontsheet.png) with hangul-render:
the Latin set, every jamo piece in its variant order (initials, medials,
finals; one line per jamo), and the 2350 Hangul syllables of KS C 5601 in
their code order, 50 to a line.

    /usr/bin/python3 tools/font_sheet.py [--build build] [--output docs/fontsheet.png]

Needs python3-pil.
"""
import argparse
import io
import os
import subprocess

from PIL import Image

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCALE = 2
GAP = 10


def render(binary, *args, text=None):
    data = subprocess.run([binary, *args], input=text, capture_output=True, check=True).stdout
    return Image.open(io.BytesIO(data)).convert("1")


def ks_syllables():
    syllables = []
    for lead in range(0xB0, 0xC9):
        for trail in range(0xA1, 0xFF):
            syllables.append(bytes((lead, trail)).decode("euc_kr"))
    assert len(syllables) == 2350
    return syllables


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--output", default=os.path.join(ROOT, "docs", "fontsheet.png"))
    args = parser.parse_args()
    binary = os.path.join(args.build, "bin", "hangul-render")

    printable = "".join(chr(c) for c in range(32, 127))
    latin_text = "Latin set, codes 32 to 126 (the other codes are small boxes):\n" + "\n".join(
        printable[i:i + 32] for i in range(0, len(printable), 32))
    latin = render(binary, text=latin_text.encode())
    boxes = render(binary, "--johab", text=b"codes 1 to 9, 11 to 31, 127: " +
                   bytes(c for c in list(range(1, 32)) + [127] if c != 10))
    pieces_title = render(binary, text="Jamo pieces: 19 initials x 13, 25 medials x 6, 27 finals x 2".encode())
    pieces = render(binary, "--pieces")
    syllables = ks_syllables()
    ks_title = render(binary, text="The 2350 syllables of KS C 5601".encode())
    ks = render(binary, text="\n".join("".join(syllables[i:i + 50])
                                       for i in range(0, len(syllables), 50)).encode())

    # The pieces stand in three columns: initials, medials, finals.
    lines = [19, 25, 27]
    columns, top = [], 5
    for count in lines:
        columns.append(pieces.crop((0, top - 5, pieces.width, top + 20 * count - 5)))
        top += 20 * count
    pieces_block = Image.new("1", (sum(c.width for c in columns), max(c.height for c in columns)), 1)
    x = 0
    for c in columns:
        pieces_block.paste(c, (x, 0))
        x += c.width

    parts = [latin, boxes, pieces_title, pieces_block, ks_title, ks]
    sheet = Image.new("1", (max(p.width for p in parts), sum(p.height for p in parts) + GAP * len(parts)), 1)
    y = 0
    for p in parts:
        sheet.paste(p, (0, y))
        y += p.height + GAP
    sheet = sheet.resize((sheet.width * SCALE, sheet.height * SCALE), Image.NEAREST)
    os.makedirs(os.path.dirname(args.output), exist_ok=True)
    sheet.save(args.output, optimize=True)


if __name__ == "__main__":
    main()
