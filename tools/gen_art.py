#!/usr/bin/env python3
"""Draws the installer's pictures from installer/toolkit/art.

    gen_art.py --art installer/toolkit/art --out DIR [--render hangul-render]

Reads pictures.txt (its header says what each line means) and the XPM
sources beside it, and writes DIR/art_pictures.cpp (the tables the toolkit
links) and one DIR/NAME.xpm per picture, for looking at and for the tests.
Labels and logo texts are drawn by hangul-render with the installer's own
font; without --render they are left out (a warning says so).
Standard library only.
"""
import argparse
import os
import re
import subprocess
import sys

SHOWN_W, SHOWN_H = 32, 38          # what a button shows of its picture
LABEL_COLOUR = '#000000'
SHADOW_COLOUR = '#808080'
EDGE_COLOUR = '#404040'
DIGIT_COLOUR = '#000080'
CELL_ROWS = 14
RENDER_MARGIN = 5                  # hangul-render draws at (5, 5)
PIXEL_CHARS = ('.#abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ'
               '0123456789+@$%&*=-;:>,<1')


class ArtError(Exception):
    pass


def read_xpm(path):
    """Returns (width, height, rows of colours); None is transparent."""
    with open(path, encoding='ascii') as f:
        strings = re.findall(r'"((?:[^"\\]|\\.)*)"', f.read())
    if not strings:
        raise ArtError('%s: no XPM strings' % path)
    w, h, ncolours, cpp = (int(v) for v in strings[0].split()[:4])
    if len(strings) < 1 + ncolours + h:
        raise ArtError('%s: %d colours and %d rows expected' % (path, ncolours, h))
    palette = {}
    for line in strings[1:1 + ncolours]:
        key, rest = line[:cpp], line[cpp:].split()
        if 'c' not in rest:
            raise ArtError('%s: colour line without c: %r' % (path, line))
        value = rest[rest.index('c') + 1]
        palette[key] = None if value.lower() == 'none' else value.upper()
    rows = []
    for y, line in enumerate(strings[1 + ncolours:1 + ncolours + h]):
        if len(line) != w * cpp:
            raise ArtError('%s: row %d is %d long, not %d' % (path, y, len(line), w * cpp))
        rows.append([palette[line[i:i + cpp]] for i in range(0, len(line), cpp)])
    return w, h, rows


def read_pbm(data):
    """Parses a binary PBM: returns rows of booleans (True = ink)."""
    fields = []
    pos = 0
    while len(fields) < 3:
        match = re.compile(rb'\s*(#[^\n]*\n\s*)*(\S+)').match(data, pos)
        if not match:
            raise ArtError('hangul-render wrote no PBM header')
        fields.append(match.group(2))
        pos = match.end()
    if fields[0] != b'P4':
        raise ArtError('hangul-render wrote no binary PBM')
    w, h = int(fields[1]), int(fields[2])
    pos += 1
    stride = (w + 7) // 8
    if len(data) < pos + stride * h:
        raise ArtError('hangul-render wrote a short PBM')
    return [[bool(data[pos + y * stride + x // 8] & (0x80 >> (x % 8))) for x in range(w)] for y in range(h)]


class Renderer:
    def __init__(self, program):
        self.program = program

    def ink(self, text, scale=1):
        """Rows of booleans cropped to the text's ink, or None without a renderer."""
        if not self.program:
            return None
        done = subprocess.run([self.program, '--scale', str(scale), text], capture_output=True, check=False)
        if done.returncode != 0:
            raise ArtError('hangul-render failed on %r: %s' % (text, done.stderr.decode(errors='replace')))
        return crop(read_pbm(done.stdout))


def crop(rows):
    ys = [y for y, row in enumerate(rows) if any(row)]
    xs = [x for row in rows for x, v in enumerate(row) if v]
    if not ys:
        return [[]]
    return [row[min(xs):max(xs) + 1] for row in rows[min(ys):max(ys) + 1]]


def squeeze(rows, width):
    """Narrows a bitmap to width columns, keeping every stroke (columns that
    fall together are ORed)."""
    old = len(rows[0]) if rows and rows[0] else 0
    if old <= width:
        return rows
    out = []
    for row in rows:
        new = [False] * width
        for x, v in enumerate(row):
            if v:
                new[x * width // old] = True
        out.append(new)
    return out


class Canvas:
    def __init__(self, w, h, colour):
        self.w, self.h = w, h
        self.pixels = [[colour] * w for _ in range(h)]

    def put(self, x, y, colour):
        if colour is not None and 0 <= x < self.w and 0 <= y < self.h:
            self.pixels[y][x] = colour

    def paste(self, rows, x0, y0, colour=None):
        """Pastes colour rows (None transparent), or a bitmap in colour."""
        for y, row in enumerate(rows):
            for x, v in enumerate(row):
                if colour is None:
                    self.put(x0 + x, y0 + y, v)
                elif v:
                    self.put(x0 + x, y0 + y, colour)

    def colours(self):
        return sorted({c for row in self.pixels for c in row})


def symbol_rows(art, symbol, renderer):
    if symbol.startswith('text:'):
        ink = renderer.ink(symbol[5:], scale=2)
        if ink is None:
            return [[]]
        return [[DIGIT_COLOUR if v else None for v in row] for row in ink]
    return read_xpm(os.path.join(art, symbol + '.xpm'))[2]


def draw_button(art, renderer, size, face, label, symbol, flags):
    w, h = size
    canvas = Canvas(w, h, face)
    for y in range(h):
        for x in range(w):
            if x >= SHOWN_W or y >= SHOWN_H:
                canvas.put(x, y, EDGE_COLOUR)
    shift = 1 if 'pressed' in flags else 0
    label_ink = renderer.ink(label)
    label_top = SHOWN_H - CELL_ROWS - 1
    if label_ink is not None:
        label_ink = squeeze(label_ink, SHOWN_W - 1)
        lw = len(label_ink[0])
        canvas.paste(label_ink, (SHOWN_W - lw) // 2 + shift, label_top + (CELL_ROWS - len(label_ink)) // 2 + shift,
                     LABEL_COLOUR)
    sym = symbol_rows(art, symbol, renderer)
    sw, sh = len(sym[0]), len(sym)
    if sw > SHOWN_W - 2 or sh > label_top - 1:
        raise ArtError('symbol %s is %dx%d, larger than the room above the label' % (symbol, sw, sh))
    sx, sy = (SHOWN_W - sw) // 2, 1 + (label_top - 1 - sh) // 2
    if 'shadow' in flags:
        canvas.paste([[v is not None for v in row] for row in sym], sx + shift + 1, sy + shift + 1, SHADOW_COLOUR)
    canvas.paste(sym, sx + shift, sy + shift)
    return canvas


def draw_logo(renderer, size, background, title_colour, title, line_colour, line):
    w, h = size
    canvas = Canvas(w, h, background)
    title_ink = renderer.ink(title.replace('_', ' '), scale=3)
    line_ink = renderer.ink(line.replace('_', ' '))
    if title_ink is None or line_ink is None:
        return canvas
    gap = 10
    total = len(title_ink) + gap + len(line_ink)
    top = (h - total) // 2
    for ink, colour, y in ((title_ink, title_colour, top), (line_ink, line_colour, top + len(title_ink) + gap)):
        if len(ink[0]) > w:
            raise ArtError('logo text %r is wider than %d' % (title, w))
        canvas.paste(ink, (w - len(ink[0])) // 2, y, colour)
    return canvas


def xpm_lines(canvas):
    colours = canvas.colours()
    if len(colours) > len(PIXEL_CHARS):
        raise ArtError('too many colours')
    key = {c: PIXEL_CHARS[i] for i, c in enumerate(colours)}
    lines = ['%d %d %d 1' % (canvas.w, canvas.h, len(colours))]
    lines += ['%s c %s' % (key[c], c) for c in colours]
    lines += [''.join(key[c] for c in row) for row in canvas.pixels]
    return lines


def source_lines(art, name):
    with open(os.path.join(art, name + '.xpm'), encoding='ascii') as f:
        return re.findall(r'"((?:[^"\\]|\\.)*)"', f.read())


def bitmap_bytes(art, name):
    """The two-colour source as X bitmap rows: least significant bit leftmost,
    set where the second colour of the source is."""
    path = os.path.join(art, name + '.xpm')
    strings = source_lines(art, name)
    if int(strings[0].split()[2]) != 2:
        raise ArtError('%s: a bitmap has two colours' % path)
    set_colour = strings[2].split()[-1].upper()
    w, h, rows = read_xpm(path)
    out = []
    for row in rows:
        for byte in range((w + 7) // 8):
            out.append(sum(1 << bit for bit in range(8) if byte * 8 + bit < w and row[byte * 8 + bit] == set_colour))
    return w, h, out


def c_string(text):
    return '"' + text.replace('\\', '\\\\').replace('"', '\\"') + '"'


def parse_size(text):
    match = re.fullmatch(r'(\d+)x(\d+)', text)
    if not match:
        raise ArtError('bad size %r' % text)
    return int(match.group(1)), int(match.group(2))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--art', required=True)
    parser.add_argument('--out', required=True)
    parser.add_argument('--render')
    args = parser.parse_args()
    if not args.render:
        print('gen_art: no hangul-render: pictures without labels', file=sys.stderr)
    renderer = Renderer(args.render)
    os.makedirs(args.out, exist_ok=True)
    tables = []   # (name, lines) of XPM data
    bitmaps = []  # (name, bytes)
    with open(os.path.join(args.art, 'pictures.txt'), encoding='utf-8') as f:
        entries = [line.split() for line in f if line.strip() and not line.lstrip().startswith('#')]
    for fields in entries:
        kind, name = fields[0], fields[1]
        if kind == 'button':
            size, face, label, symbol, flags = parse_size(fields[2]), fields[3], fields[4], fields[5], fields[6:]
            canvas = draw_button(args.art, renderer, size, face, label, symbol, flags)
            wanted = [int(v.split('=')[1]) for v in flags if v.startswith('colours=')]
            if wanted and args.render and len(canvas.colours()) != wanted[0]:
                raise ArtError('%s has %d colours, not %d: %s' % (name, len(canvas.colours()), wanted[0],
                                                                   canvas.colours()))
            tables.append((name, xpm_lines(canvas)))
        elif kind == 'logo':
            canvas = draw_logo(renderer, parse_size(fields[2]), *fields[3:8])
            tables.append((name, xpm_lines(canvas)))
        elif kind == 'copy':
            tables.append((name, source_lines(args.art, fields[2])))
        elif kind == 'bits':
            bitmaps.append((name, bitmap_bytes(args.art, fields[2])))
        else:
            raise ArtError('unknown picture kind %r' % kind)

    for name, lines in tables:
        with open(os.path.join(args.out, name + '.xpm'), 'w', encoding='ascii') as f:
            f.write('/* XPM */\nstatic char *%s[] = {\n%s\n};\n' % (name, ',\n'.join(c_string(l) for l in lines)))
    cpp = ['// Generated by tools/gen_art.py from installer/toolkit/art: edit those, not this.',
           '#include "installer/toolkit/OArt.h"', '']
    for name, lines in tables:
        cpp.append('const char* const %s[] = {' % name)
        cpp += ['    %s,' % c_string(l) for l in lines]
        cpp += ['};', '']
    for name, (w, h, data) in bitmaps:
        cpp.append('// %d x %d' % (w, h))
        cpp.append('const unsigned char %s[] = {' % name)
        cpp += ['    ' + ', '.join('0x%02x' % b for b in data[i:i + 12]) + ',' for i in range(0, len(data), 12)]
        cpp += ['};', '']
    target = os.path.join(args.out, 'art_pictures.cpp')
    with open(target + '.tmp', 'w', encoding='ascii') as f:
        f.write('\n'.join(cpp))
    os.replace(target + '.tmp', target)
    return 0


if __name__ == '__main__':
    try:
        sys.exit(main())
    except (ArtError, OSError, ValueError) as error:
        print('gen_art: %s' % error, file=sys.stderr)
        sys.exit(1)
