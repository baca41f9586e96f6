"""What the picture program's Python tests share: the program run as a web
server runs it, a reading of the GIF it sends, and builders for small BMP and
PCX files."""
import io
import os
import struct
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("ZEL_SOURCE_DIR", os.path.join(HERE, "..", ".."))
BIN = os.environ.get("ZEL_BIN", os.path.join(SOURCE, "build", "bin"))
PROGRAM = os.path.join(BIN, "nph-image")
DATA = os.path.join(HERE, "data")
# nph-image reads no style file: the default policy.
CSP_LINE = b"Content-Security-Policy: script-src 'none'; object-src 'none'; base-uri 'none'\n"
HEADER = b"HTTP/1.0 200 OK\nContent-type: image/gif\n" + CSP_LINE + b"\n"


def run(translated=None):
    """nph-image with the CGI environment of a GET request; translated None
    leaves PATH_TRANSLATED unset."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "REQUEST_METHOD": "GET",
           "GATEWAY_INTERFACE": "CGI/1.1", "SERVER_PROTOCOL": "HTTP/1.0", "QUERY_STRING": ""}
    for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
        if key in os.environ:
            env[key] = os.environ[key]
    if translated is not None:
        env["PATH_TRANSLATED"] = translated
        env["PATH_INFO"] = "/" + os.path.basename(translated)
    return subprocess.run([PROGRAM], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=60)


class GifError(Exception):
    pass


def gif_layout(data):
    """Walks a GIF's blocks to its trailer and returns (width, height,
    interlaced) of its first image; raises GifError when the stream is not a
    whole, well-formed GIF."""
    if data[:6] not in (b"GIF87a", b"GIF89a") or len(data) < 13:
        raise GifError("no GIF signature")
    flags = data[10]
    pos = 13 + (3 << ((flags & 7) + 1) if flags & 0x80 else 0)
    first = None

    def skip_sub_blocks(pos):
        while True:
            if pos >= len(data):
                raise GifError("data ends inside sub-blocks")
            n = data[pos]
            pos += 1 + n
            if n == 0:
                return pos

    while True:
        if pos >= len(data):
            raise GifError("no trailer")
        kind = data[pos]
        if kind == 0x3B:
            if pos + 1 != len(data):
                raise GifError("bytes after the trailer")
            break
        if kind == 0x21:
            pos = skip_sub_blocks(pos + 2)
        elif kind == 0x2C:
            if pos + 10 > len(data):
                raise GifError("image descriptor cut")
            width, height, iflags = struct.unpack("<4xHHB", data[pos + 1:pos + 10])
            if first is None:
                first = (width, height, bool(iflags & 0x40))
            pos += 10 + (3 << ((iflags & 7) + 1) if iflags & 0x80 else 0)
            pos = skip_sub_blocks(pos + 1)  # LZW minimum code size, then the data
        else:
            raise GifError("unknown block 0x%02x" % kind)
    if first is None:
        raise GifError("no image")
    return first


def gif_pixels(data):
    """The GIF's pixels as a list of RGB rows, decoded by Pillow."""
    from PIL import Image
    with Image.open(io.BytesIO(data)) as im:
        return rgb_rows(im)


def rgb_rows(im):
    rgb = im.convert("RGB")
    values = list(rgb.getdata())
    return [values[y * rgb.width:(y + 1) * rgb.width] for y in range(rgb.height)]


def bmp(width, height, bits, pixels, palette, compression=0):
    """A bitmap with a 40-byte header, its table of (r, g, b) and the pixel
    data as stored."""
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    off = 14 + 40 + len(table)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, len(pixels),
                       2835, 2835, len(palette), 0)
    return b"BM" + struct.pack("<IHHI", off + len(pixels), 0, 0, off) + info + table + pixels


def pcx(width, height, bits, planes, bytes_per_row, raster, header_palette=(), tail=b""):
    """A PCX file from its run-length encoded raster and what follows it."""
    head = struct.pack("<BBBBHHHHHH", 0x0A, 5, 1, bits, 0, 0, width - 1, height - 1, 72, 72)
    colours = list(header_palette) + [(0, 0, 0)] * (16 - len(header_palette))
    head += b"".join(bytes(c) for c in colours) + bytes((0, planes)) + struct.pack("<HH", bytes_per_row, 1)
    return head.ljust(128, b"\0") + raster + tail
