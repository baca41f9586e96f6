#!/usr/bin/env python3
"""Draw the installer's Hangul jamo pieces and write them as text pictures.

The pieces are drawn anew from stroke descriptions: every consonant is a
small function that strokes a letter into whatever box its variant gives it
(one-pixel strokes, as bitmap fonts of this size draw them), every vowel a
set of bars and ticks on a fixed grid. The boxes of the variants follow the
composition rules: an initial stands beside vertical vowels, above
horizontal ones, in the corner of mixed ones, and shrinks when a final
follows; a medial stands right or below, shorter with a final; a final
stands at the bottom. The medial variants 1 and 2 (after ㄱ ㅋ, ㄴ ㄷ, ㅊ ㅎ)
keep the shape of variant 0: the initials' boxes already leave the vowels
their room.

The pictures in installer/hangul/font/{initials,medials,finals}.txt are the source
of truth and are checked in; run this once after changing a stroke:

    python3 tools/draw_hangul.py installer/hangul/font
"""

import os
import sys

W, H = 12, 14


class Cell:
    def __init__(self, side=False):
        self.px = [[False] * W for _ in range(H)]
        self.side = side  # an initial standing beside a vertical vowel

    def set(self, x, y):
        if 0 <= x < W and 0 <= y < H:
            self.px[y][x] = True

    def hline(self, x0, x1, y):
        for x in range(min(x0, x1), max(x0, x1) + 1):
            self.set(x, y)

    def vline(self, x, y0, y1):
        for y in range(min(y0, y1), max(y0, y1) + 1):
            self.set(x, y)

    def line(self, x0, y0, x1, y1):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self.set(x0, y0)
            if x0 == x1 and y0 == y1:
                break
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def picture(self):
        return ["".join("#" if p else "." for p in row) for row in self.px]


# Consonants: each strokes its letter into the box x0..x1, y0..y1 (inclusive).

def giyeok(c, x0, y0, x1, y1):
    c.hline(x0, x1, y0)
    if c.side and y1 - y0 >= 6:
        # Beside a vertical vowel the leg bends down to the left.
        bend = (y1 - y0) // 3
        c.vline(x1, y0, y1 - bend)
        c.line(x1 - 1, y1 - bend + 1, x1 - bend, y1)
    else:
        c.vline(x1, y0, y1)


def nieun(c, x0, y0, x1, y1):
    c.vline(x0, y0, y1)
    c.hline(x0, x1, y1)


def digeut(c, x0, y0, x1, y1):
    c.hline(x0, x1, y0)
    nieun(c, x0, y0, x1, y1)


def rieul(c, x0, y0, x1, y1):
    ym = (y0 + y1) // 2
    c.hline(x0, x1, y0)
    c.vline(x1, y0, ym)
    c.hline(x0, x1, ym)
    c.vline(x0, ym, y1)
    c.hline(x0, x1, y1)


def mieum(c, x0, y0, x1, y1):
    c.hline(x0, x1, y0)
    c.hline(x0, x1, y1)
    c.vline(x0, y0, y1)
    c.vline(x1, y0, y1)


def bieup(c, x0, y0, x1, y1):
    c.vline(x0, y0, y1)
    c.vline(x1, y0, y1)
    c.hline(x0, x1, (y0 + y1 + 1) // 2)
    c.hline(x0, x1, y1)


def siot(c, x0, y0, x1, y1):
    # A short upright stem from the top centre, then two legs splaying to
    # the bottom corners.
    xc = (x0 + x1) // 2
    h = y1 - y0
    split = y0 + (h - 1) // 2 if h >= 5 else y0
    c.vline(xc, y0, split)
    c.line(xc, split, x0, y1)
    c.line(xc + 1, split + 1, x1, y1)


def ieung(c, x0, y0, x1, y1):
    # A circle, never much taller or wider than round.
    w, h = x1 - x0 + 1, y1 - y0 + 1
    if w >= 7 and h > 5:
        # Smaller than the square letters, so that it reads as a circle.
        x0 += 1
        w -= 1
    if h > w + 2:
        y0 += (h - w - 2) // 2
        y1 = y0 + w + 1
    if w > h + 4:
        x0 += (w - h - 4) // 2
        x1 = x0 + h + 3
    # A short ring: flat top and bottom, thickened corners; a taller one:
    # cut corners.
    r = 2 if x1 - x0 >= 4 and (y1 - y0 >= 5 or x1 - x0 <= 5) and y1 - y0 >= 4 else 1
    if r == 1 and x1 - x0 >= 6 and y1 - y0 >= 4:
        for x, y in ((x0 + 1, y0 + 1), (x1 - 1, y0 + 1), (x0 + 1, y1 - 1), (x1 - 1, y1 - 1)):
            c.set(x, y)
    c.hline(x0 + r, x1 - r, y0)
    c.hline(x0 + r, x1 - r, y1)
    c.vline(x0, y0 + r, y1 - r)
    c.vline(x1, y0 + r, y1 - r)
    if r == 2:
        for x, y in ((x0 + 1, y0 + 1), (x1 - 1, y0 + 1), (x0 + 1, y1 - 1), (x1 - 1, y1 - 1)):
            c.set(x, y)


def jieut(c, x0, y0, x1, y1):
    c.hline(x0, x1, y0)
    siot(c, x0, y0 + 1, x1, y1)


def top_tick(c, x0, y0, x1):
    # The short dash on top of ㅊ and ㅎ.
    w = x1 - x0 + 1
    half = max(1, w // 2)
    start = x0 + (w - half) // 2
    c.hline(start, start + half - 1, y0)


def chieut(c, x0, y0, x1, y1):
    top_tick(c, x0, y0, x1)
    gap = 1 if y1 - y0 >= 6 else 0
    jieut(c, x0, y0 + 1 + gap, x1, y1)


def kieuk(c, x0, y0, x1, y1):
    giyeok(c, x0, y0, x1, y1)
    c.hline(x0, x1 - 1, (y0 + y1 + 1) // 2 - (c.side and y1 - y0 >= 6))


def tieut(c, x0, y0, x1, y1):
    digeut(c, x0, y0, x1, y1)
    c.hline(x0, x1, (y0 + y1) // 2)


def pieup(c, x0, y0, x1, y1):
    c.hline(x0, x1, y0)
    c.hline(x0, x1, y1)
    inset = 1 if x1 - x0 >= 4 else 0
    c.vline(x0 + inset, y0, y1)
    c.vline(x1 - inset, y0, y1)


def hieut(c, x0, y0, x1, y1):
    top_tick(c, x0, y0, x1)
    gap = 1 if y1 - y0 >= 6 else 0
    c.hline(x0, x1, y0 + 1 + gap)
    inset = 1 if x1 - x0 >= 5 else 0
    ieung(c, x0 + inset, y0 + 2 + gap + (y1 - y0 >= 7), x1 - inset, y1)


def pair(first, second):
    """A letter made of two side by side, with a one-pixel gap."""
    def draw(c, x0, y0, x1, y1):
        w = x1 - x0 + 1
        gap = 2 if w >= 10 and w % 2 == 0 else 1
        if first is second is siot and w >= 10:
            gap = 0  # ㅆ: the inner legs meet
        left = (w - gap) // 2
        first(c, x0, y0, x0 + left - 1, y1)
        second(c, x0 + left + gap, y0, x1, y1)
    return draw


BASIC = {"ㄱ": giyeok, "ㄴ": nieun, "ㄷ": digeut, "ㄹ": rieul, "ㅁ": mieum, "ㅂ": bieup,
         "ㅅ": siot, "ㅇ": ieung, "ㅈ": jieut, "ㅊ": chieut, "ㅋ": kieuk, "ㅌ": tieut,
         "ㅍ": pieup, "ㅎ": hieut}


def consonant(name):
    if len(name) == 1:
        return BASIC[name]
    return pair(BASIC[name[0]], BASIC[name[1]])


INITIALS = ["ㄱ", "ㄱㄱ", "ㄴ", "ㄷ", "ㄷㄷ", "ㄹ", "ㅁ", "ㅂ", "ㅂㅂ", "ㅅ", "ㅅㅅ", "ㅇ",
            "ㅈ", "ㅈㅈ", "ㅊ", "ㅋ", "ㅌ", "ㅍ", "ㅎ"]
FINALS = ["ㄱ", "ㄱㄱ", "ㄱㅅ", "ㄴ", "ㄴㅈ", "ㄴㅎ", "ㄷ", "ㄹ", "ㄹㄱ", "ㄹㅁ", "ㄹㅂ", "ㄹㅅ",
          "ㄹㅌ", "ㄹㅍ", "ㄹㅎ", "ㅁ", "ㅂ", "ㅂㅅ", "ㅅ", "ㅅㅅ", "ㅇ", "ㅈ", "ㅊ", "ㅋ", "ㅌ",
          "ㅍ", "ㅎ"]

# Boxes (x0, y0, x1, y1) of the 13 initial variants, with what they stand by.
INITIAL_BOX = [
    (0, 1, 6, 10),   # 0: beside ㅏ ㅑ ㅓ ㅕ ㅣ
    (0, 1, 5, 10),   # 1: beside ㅐ ㅒ ㅔ ㅖ
    (1, 1, 8, 7),    # 2: above ㅗ ㅛ ㅡ ㆍ
    (1, 0, 8, 6),    # 3: above ㅜ ㅠ
    (0, 1, 7, 7),    # 4: corner of ㅘ ㅚ ㅢ
    (0, 1, 6, 7),    # 5: corner of ㅙ
    (0, 0, 6, 6),    # 6: corner of ㅝ ㅟ
    (0, 0, 5, 6),    # 7: corner of ㅞ
    (0, 1, 6, 7),    # 8: beside a vertical vowel, final below
    (0, 1, 5, 7),    # 9: beside a double-bar vowel, final below
    (1, 0, 8, 4),    # 10: above a horizontal vowel, final below
    (0, 0, 6, 4),    # 11: corner of ㅘ ㅙ ㅚ ㅢ, final below
    (0, 0, 5, 4),    # 12: corner of ㅝ ㅞ ㅟ, final below
]

FINAL_BOX = [(1, 9, 10, 13), (1, 9, 10, 13)]
SINGLE_FINAL_WIDTH = 8


# Vowels, drawn on the grid. `low` is True when a final follows: vertical
# bars then stop at row 7 and horizontal bars rise to rows 6 and 7.

def vbar(c, x, low):
    c.vline(x, 0, 7 if low else 13)


def ticks(c, x0, x1, low, count):
    rows = {1: (4,) if low else (6,), 2: (2, 5) if low else (4, 8)}[count]
    for y in rows:
        c.hline(x0, x1, y)


def horizontal(c, x1, low, kind):
    """ㅗ ㅛ ㅜ ㅠ ㅡ ㆍ shapes from column 0 to x1."""
    mid = (x1 + 1) // 2
    if kind in ("o", "yo"):
        bar = 7 if low else 11
        c.hline(0, x1, bar)
        stems = (mid,) if kind == "o" else (mid - 2, mid + 2)
        for x in stems:
            c.vline(x, bar - (1 if low else 2), bar - 1)
    elif kind in ("u", "yu"):
        bar = 6 if low else 8
        c.hline(0, x1, bar)
        stems = (mid,) if kind == "u" else (mid - 2, mid + 2)
        for x in stems:
            c.vline(x, bar + 1, bar + (1 if low else 4))
    elif kind == "eu":
        c.hline(0, x1, 6 if low else 10)
    elif kind == "arae":
        y = 6 if low else 9
        for dx in (0, 1):
            c.vline(mid + dx, y, y + 1)


def vertical(c, low, kind):
    """The right-hand part of a vowel."""
    if kind == "a":
        vbar(c, 9, low); ticks(c, 10, 11, low, 1)
    elif kind == "ya":
        vbar(c, 9, low); ticks(c, 10, 11, low, 2)
    elif kind == "eo":
        vbar(c, 10, low); ticks(c, 8, 9, low, 1)
    elif kind == "yeo":
        vbar(c, 10, low); ticks(c, 8, 9, low, 2)
    elif kind == "i":
        vbar(c, 10, low)
    elif kind == "ae":
        vbar(c, 8, low); vbar(c, 11, low); ticks(c, 9, 9, low, 1)
    elif kind == "yae":
        vbar(c, 8, low); vbar(c, 11, low); ticks(c, 9, 9, low, 2)
    elif kind == "e":
        ticks(c, 7, 8, low, 1); vbar(c, 9, low); vbar(c, 11, low)
    elif kind == "ye":
        ticks(c, 7, 8, low, 2); vbar(c, 9, low); vbar(c, 11, low)
    elif kind == "dot_i":   # ㆎ: a dot before the bar
        vbar(c, 10, low)
        y = 3 if low else 6
        c.hline(7, 8, y); c.hline(7, 8, y + 1)


# Each medial index (1 to 25): (horizontal part, its right end, vertical part).
MEDIALS = [
    (None, 0, "a"),        # 1 ㅏ
    (None, 0, "ae"),       # 2 ㅐ
    (None, 0, "ya"),       # 3 ㅑ
    (None, 0, "yae"),      # 4 ㅒ
    (None, 0, "eo"),       # 5 ㅓ
    (None, 0, "e"),        # 6 ㅔ
    (None, 0, "yeo"),      # 7 ㅕ
    (None, 0, "ye"),       # 8 ㅖ
    ("o", 10, None),       # 9 ㅗ
    ("o", 8, "a2"),        # 10 ㅘ
    ("o", 6, "ae"),        # 11 ㅙ
    ("o", 8, "i"),         # 12 ㅚ
    ("yo", 10, None),      # 13 ㅛ
    ("u", 10, None),       # 14 ㅜ
    ("u", 7, "eo2"),       # 15 ㅝ
    ("u", 5, "e"),         # 16 ㅞ
    ("u", 8, "i"),         # 17 ㅟ
    ("yu", 10, None),      # 18 ㅠ
    ("eu", 10, None),      # 19 ㅡ
    ("eu", 8, "i"),        # 20 ㅢ
    (None, 0, "i1"),       # 21 ㅣ
    (None, 0, "dot_i"),    # 22 (field 17): ㆎ
    (None, 0, "dot_i"),    # 23 (field 24): ㆎ
    (None, 0, "dot_i"),    # 24 (field 25): ㆎ
    ("arae", 10, None),    # 25 ㆍ (field 30)
]


def draw_medial(index, variant):
    c = Cell()
    low = variant >= 3
    kind, end, right = MEDIALS[index - 1]
    if kind:
        horizontal(c, end, low, kind)
    if right == "a2":        # ㅘ: the bar of ㅏ one column further right
        vbar(c, 10, low); ticks(c, 11, 11, low, 1)
    elif right == "eo2":     # ㅝ: the tick of ㅓ above the bar of ㅜ
        vbar(c, 10, low); c.hline(8, 9, 3 if low else 5)
    elif right == "i1":      # ㅣ alone stands where ㅏ stands
        vbar(c, 9, low)
    elif right:
        vertical(c, low, right)
    return c


# The initial variants that stand beside a vertical vowel.
SIDE_VARIANTS = (0, 1, 4, 5, 6, 7, 8, 9, 11, 12)


def draw_initial(index, variant):
    c = Cell(side=variant in SIDE_VARIANTS)
    consonant(INITIALS[index - 1])(c, *INITIAL_BOX[variant])
    return c


def draw_final(index, variant):
    c = Cell()
    name = FINALS[index - 1]
    x0, y0, x1, y1 = FINAL_BOX[variant]
    if len(name) == 1:
        x1 = x0 + SINGLE_FINAL_WIDTH - 1  # one letter: under the initial, not the whole cell
    consonant(name)(c, x0, y0, x1, y1)
    return c


def write(path, name, pieces, origin="Made by tools/draw_hangul.py"):
    with open(path, "w", encoding="utf-8") as f:
        f.write(f"; {name} pieces, 12 x 14: '#' set, '.' clear. {origin}.\n")
        for (index, variant, label), cell in pieces:
            f.write(f"{name} {index} variant {variant} {label}\n")
            f.write("\n".join(cell.picture()) + "\n")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "installer", "hangul", "font")
    write(os.path.join(out, "initials.txt"), "initial",
          [((k, v, INITIALS[k - 1]), draw_initial(k, v)) for k in range(1, 20) for v in range(13)])
    medial_names = "ㅏㅐㅑㅒㅓㅔㅕㅖㅗㅘㅙㅚㅛㅜㅝㅞㅟㅠㅡㅢㅣㆎㆎㆎㆍ"
    write(os.path.join(out, "medials.txt"), "medial",
          [((k, v, medial_names[k - 1]), draw_medial(k, v)) for k in range(1, 26) for v in range(6)])
    write(os.path.join(out, "finals.txt"), "final",
          [((k, v, FINALS[k - 1]), draw_final(k, v)) for k in range(1, 28) for v in range(2)])


if __name__ == "__main__":
    main()
