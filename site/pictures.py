"""Sample pictures from ASCII art: palette BMP (1, 4 and 8 bits, plain or
RLE8), PCX (8 bits with a 256-colour table, or 1 bit in up to 4 planes) and
GIF (through Pillow).

A picture description:

    {"file": "logo.bmp", "format": "bmp", "bits": 8, "rle": false,
     "scale": 4, "palette": {".": "ffffff", "#": "1f3f7f"},
     "rows": ["..##..", ".####."]}

Every character of "rows" is one pixel whose colour the palette names; the
palette's order gives the colour indices (the first entry is index 0).
"scale" repeats every pixel that many times in both directions.  The BMP and
PCX writers are written out field by field here, independent of any reader,
so that a picture reader's mistake cannot be copied into its samples.
"""
import io
import struct


def pixels(desc):
    """(width, height, rows of palette indices, palette as (r, g, b))."""
    keys = list(desc["palette"])
    palette = [tuple(bytes.fromhex(desc["palette"][k])) for k in keys]
    index = {k: i for i, k in enumerate(keys)}
    scale = desc.get("scale", 1)
    rows = []
    width = None
    for text in desc["rows"]:
        if width is None:
            width = len(text)
        if len(text) != width:
            raise ValueError("%s: rows of different widths" % desc["file"])
        row = [index[c] for c in text for _ in range(scale)]
        rows.extend([row] * scale)
    return width * scale, len(rows), rows, palette


def _pad4(data):
    return data + bytes(-len(data) % 4)


def _bmp_row(row, bits):
    if bits == 8:
        return _pad4(bytes(row))
    per_byte = 8 // bits
    out = bytearray()
    for start in range(0, len(row), per_byte):
        byte = 0
        for i, v in enumerate(row[start:start + per_byte]):
            byte |= v << (8 - bits * (i + 1))
        out.append(byte)
    return _pad4(bytes(out))


def _rle8_row(row):
    """One row as encoded runs of at most 255 equal pixels, then end of line."""
    out = bytearray()
    i = 0
    while i < len(row):
        n = 1
        while i + n < len(row) and n < 255 and row[i + n] == row[i]:
            n += 1
        out += bytes([n, row[i]])
        i += n
    return bytes(out) + b"\x00\x00"


def bmp(desc):
    width, height, rows, palette = pixels(desc)
    bits = desc.get("bits", 8)
    rle = desc.get("rle", False)
    if bits not in (1, 4, 8) or len(palette) > 1 << bits or (rle and bits != 8):
        raise ValueError("%s: %d colours do not fit %d bits" % (desc["file"], len(palette), bits))
    colours = 1 << bits
    table = b"".join(bytes([b, g, r, 0]) for r, g, b in palette) + bytes(4 * (colours - len(palette)))
    bottom_up = rows[::-1]
    if rle:
        data = b"".join(_rle8_row(r) for r in bottom_up) + b"\x00\x01"
    else:
        data = b"".join(_bmp_row(r, bits) for r in bottom_up)
    offset = 14 + 40 + len(table)
    head = b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 1 if rle else 0, len(data),
                       2835, 2835, colours, 0)
    return head + info + table + data


def _pcx_runs(data):
    out = bytearray()
    i = 0
    while i < len(data):
        n = 1
        while i + n < len(data) and n < 63 and data[i + n] == data[i]:
            n += 1
        if n > 1 or data[i] >= 0xC0:
            out += bytes([0xC0 | n, data[i]])
        else:
            out.append(data[i])
        i += n
    return bytes(out)


def pcx(desc):
    width, height, rows, palette = pixels(desc)
    bits = desc.get("bits", 8)
    if bits == 8:
        planes, per_row = 1, width + (width & 1)
    elif bits == 1:
        planes = max(1, (len(palette) - 1).bit_length())
        per_row = ((width + 15) // 16) * 2
        if planes > 4:
            raise ValueError("%s: at most 16 colours in 1-bit planes" % desc["file"])
    else:
        raise ValueError("%s: PCX pictures have 1 or 8 bits" % desc["file"])
    head = bytearray(128)
    struct.pack_into("<BBBBHHHHHH", head, 0, 0x0A, 5, 1, bits, 0, 0, width - 1, height - 1, 72, 72)
    if bits == 1:
        for i, (r, g, b) in enumerate(palette):
            head[16 + 3 * i:19 + 3 * i] = bytes([r, g, b])
    struct.pack_into("<BHH", head, 65, planes, per_row, 1)
    raster = bytearray()
    for row in rows:
        for plane in range(planes):
            if bits == 8:
                line = bytes(row) + bytes(per_row - width)
            else:
                line = bytearray(per_row)
                for x, v in enumerate(row):
                    if v >> plane & 1:
                        line[x // 8] |= 0x80 >> (x % 8)
            raster += _pcx_runs(bytes(line))
    tail = b""
    if bits == 8:
        tail = b"\x0c" + b"".join(bytes(c) for c in palette) + bytes(3 * (256 - len(palette)))
    return bytes(head) + bytes(raster) + tail


def gif(desc):
    from PIL import Image  # only the GIF samples need Pillow
    width, height, rows, palette = pixels(desc)
    image = Image.new("P", (width, height))
    image.putpalette([c for rgb in palette for c in rgb])
    image.putdata([v for row in rows for v in row])
    out = io.BytesIO()
    image.save(out, "GIF")
    return out.getvalue()


WRITERS = {"bmp": bmp, "pcx": pcx, "gif": gif}


def picture(desc):
    """The file bytes of a picture description."""
    return WRITERS[desc["format"]](desc)
