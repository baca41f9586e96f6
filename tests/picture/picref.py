"""A second reading of BMP and PCX pictures by the readers' rules, written
apart from the C++ readers. The public-picture test uses it only for the files
where Pillow and ImageMagick read otherwise than the rules; every other file
is compared with those libraries.

Each function returns (width, height, rows of RGB tuples, warning) or raises
Refused."""
import struct


class Refused(Exception):
    pass


def _palette_colour(palette, index):
    # Indices past the table keep the image's unset entries: black.
    return palette[index] if index < len(palette) else (0, 0, 0)


class _Bytes:
    """The file as a byte source with the stdio end-of-file rule: the end is
    reached only by asking for more than is left."""

    def __init__(self, data):
        self.data, self.pos, self.eof = data, 0, False

    def take(self, n):
        part = self.data[self.pos:self.pos + n]
        self.pos += len(part)
        if len(part) < n:
            self.eof = True
        return part

    def byte(self):
        part = self.take(1)
        return part[0] if part else None


def read_bmp(data):
    f = _Bytes(data)
    if f.take(2) != b"BM":
        raise Refused("not BM")
    # bfSize and the reserved words are not used.
    off_bits, info_size = struct.unpack("<8xII", f.take(16).ljust(16, b"\0"))
    long_layout = info_size in (40, 64)
    if long_layout:
        fields = f.take(36).ljust(36, b"\0")
        width, height, planes, bits, compression = struct.unpack("<iiHHI", fields[:16])
        clr_used = struct.unpack("<I", fields[28:32])[0]
    else:
        width, height, planes, bits = struct.unpack("<HHHH", f.take(8).ljust(8, b"\0"))
        compression, clr_used = 0, 0
    if bits not in (1, 4, 8, 24) or planes != 1 or compression > 2:
        raise Refused("Bogus BMP File!  (bitCount=%d, Planes=%d, Compression=%d)" % (bits, planes, compression))
    if (bits in (1, 24) and compression) or (bits, compression) in ((4, 1), (8, 2)):
        raise Refused("Bogus BMP File!  (bitCount=%d, Compression=%d)" % (bits, compression))
    top_down, height = height < 0, abs(height)
    if not (1 <= width <= 16384 and 1 <= height <= 16384) or width * height > 32000000 or bits == 24:
        raise Refused("size or depth")
    entries = clr_used or 1 << bits
    if entries > 256:
        raise Refused("colour table")
    size = 4 if long_layout else 3
    if long_layout:
        f.take(info_size - 40)
    table = f.take(entries * size)
    if f.eof:
        raise Refused("EOF reached in BMP colormap")
    palette = [(table[i + 2], table[i + 1], table[i]) for i in range(0, len(table), size)]
    if long_layout:
        f.take(max(0, off_bits - 14 - info_size - 4 * entries))
    index = [[0] * width for _ in range(height)]

    def put(x, y, value):
        if 0 <= x < width and 0 <= y < height:
            index[y if top_down else height - 1 - y][x] = value

    complete = True
    if compression == 0:
        row_bytes = (width * bits + 31) // 32 * 4
        per_byte = 8 // bits
        for y in range(height):
            row = f.take(row_bytes)
            for x in range(min(width, len(row) * per_byte)):
                byte = row[x // per_byte]
                shift = 8 - bits * (x % per_byte + 1)
                put(x, y, (byte >> shift) & ((1 << bits) - 1))
            if f.eof:
                complete = False
                break
    else:
        complete = _read_rle(f, put, height, compression == 2)
    rows = [[_palette_colour(palette, i) for i in row] for row in index]
    return width, height, rows, None if complete else "File appears truncated."


def _read_rle(f, put, height, rle4):
    x = y = 0

    def pixel(value, i):
        if not rle4:
            return value
        return value & 15 if i % 2 else value >> 4

    while y < height:
        n = f.byte()
        if n is None:
            return False
        if n:
            value = f.byte()
            if value is None:
                return False
            for i in range(n):
                put(x + i, y, pixel(value, i))
            x += n
        else:
            e = f.byte()
            if e is None:
                return False
            if e == 0:
                x, y = 0, y + 1
            elif e == 1:
                return True
            elif e == 2:
                move = f.take(2)
                if len(move) < 2:
                    return False
                x, y = x + move[0], y + move[1]
            else:
                count = (e + 1) // 2 if rle4 else e
                pad = (e % 4 in (1, 2)) if rle4 else e % 2
                raw = f.take(count + pad)
                for i in range(e):
                    j = i // 2 if rle4 else i
                    if j < min(len(raw), count):
                        put(x + i, y, pixel(raw[j], i))
                x += e
        if f.eof:
            return False
    return True


def read_pcx(data):
    f = _Bytes(data)
    head = f.take(128)
    if len(head) < 128:
        raise Refused("EOF reached in PCX header.")
    if head[0] != 0x0A or head[1] >= 6:
        raise Refused("unrecognized magic number")
    bpp, planes = head[3], head[65]
    xmin, ymin, xmax, ymax = struct.unpack("<4H", head[4:12])
    width, height = xmax - xmin + 1, ymax - ymin + 1
    per_row = struct.unpack("<H", head[66:68])[0]
    if (bpp * planes > 8 or head[2] != 1 or bpp not in (1, 8) or not (1 <= width <= 16384 and 1 <= height <= 16384)
            or width * height > 32000000):
        raise Refused("header")
    decoded = bytearray()
    need = per_row * planes * height
    while len(decoded) < need:
        c = f.byte()
        if c is None:
            raise Refused("PCX file appears to be truncated.")
        if c >= 0xC0:
            value = f.byte()
            if value is None:
                raise Refused("PCX file appears to be truncated.")
            decoded += bytes([value]) * (c & 63)
        else:
            decoded.append(c)
    if f.eof:
        raise Refused("PCX file appears to be truncated.")
    index = [[0] * width for _ in range(height)]
    for y in range(height):
        for p in range(planes):
            plane = decoded[(y * planes + p) * per_row:(y * planes + p + 1) * per_row]
            for x in range(min(width, per_row * (8 if bpp == 1 else 1))):
                if bpp == 8:
                    index[y][x] = plane[x]
                elif plane[x // 8] & (0x80 >> (x % 8)):
                    index[y][x] |= 1 << p
    colors = 1 << (bpp * planes)
    warning = None
    if colors <= 16:
        palette = [tuple(head[16 + 3 * i:19 + 3 * i]) for i in range(colors)]
    else:
        while f.byte() not in (None, 0x0C):
            pass
        table = f.take(3 * colors)
        if f.eof:
            warning = "Error reading PCX colormap.  Using grayscale."
            palette = [(i, i, i) for i in range(256)]
        else:
            palette = [tuple(table[i:i + 3]) for i in range(0, len(table), 3)]
    if colors == 2:
        bright = [(11 * r + 16 * g + 5 * b) // 32 for r, g, b in palette]
        if bright[0] == bright[1]:
            palette = [(255, 255, 255), (0, 0, 0)]
    rows = [[_palette_colour(palette, i) for i in row] for row in index]
    return width, height, rows, warning
