#!/usr/bin/env python3
"""nph-image against ImageMagick and Pillow on three 1024 x 768 pictures: an
8-bit BMP, an RLE8 BMP and a 256-colour PCX, each converted to an interlaced
GIF. Whole processes are timed (best of --runs, the three programs taking
turns) and their peak resident memory is taken from wait4's rusage.

    /usr/bin/python3 bench/bench_image.py [--build build] [--runs 15]

Prints times, the ratios nph-image / ImageMagick and nph-image / Pillow, and
peak memory.
"""
import argparse
import os
import shutil
import struct
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import launcher  # noqa: E402
WIDTH, HEIGHT = 1024, 768
PILLOW_SAVE = ("import sys\nfrom PIL import Image\nwith Image.open(sys.argv[1]) as im:\n"
               "    im.save(sys.stdout.buffer, 'GIF', interlace=True)\n")


def picture():
    """Palette indices of a picture with large flat areas, gradients and
    some detail, rows from the top."""
    rows = []
    for y in range(HEIGHT):
        row = bytearray(WIDTH)
        for x in range(WIDTH):
            if (x - 512) ** 2 + (y - 384) ** 2 < 200 ** 2:
                row[x] = 200 + ((x ^ y) & 15)           # detailed disc
            elif y < 256:
                row[x] = x // 8                          # horizontal gradient
            else:
                row[x] = 128 + (y // 48) + (x // 256)    # flat bands
        rows.append(bytes(row))
    return rows


def palette():
    return [((i * 37) & 255, (i * 91 + 40) & 255, (255 - i) & 255) for i in range(256)]


def bmp(rows, compression, pixels):
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette())
    off = 14 + 40 + len(table)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 8, compression, len(pixels), 2835, 2835, 256, 0)
    return b"BM" + struct.pack("<IHHI", off + len(pixels), 0, 0, off) + info + table + pixels


def bmp_plain(rows):
    pad = b"\0" * (-WIDTH % 4)
    return bmp(rows, 0, b"".join(row + pad for row in reversed(rows)))


def runs(row, limit):
    x = 0
    while x < len(row):
        n = 1
        while x + n < len(row) and n < limit and row[x + n] == row[x]:
            n += 1
        yield row[x], n
        x += n


def bmp_rle8(rows):
    out = bytearray()
    for row in reversed(rows):
        for value, n in runs(row, 255):
            out += bytes((n, value))
        out += b"\0\0"
    out[-2:] = b"\0\1"
    return bmp(rows, 1, bytes(out))


def pcx(rows):
    head = struct.pack("<BBBBHHHHHH", 0x0A, 5, 1, 8, 0, 0, WIDTH - 1, HEIGHT - 1, 72, 72)
    head += b"\0" * 48 + bytes((0, 1)) + struct.pack("<HH", WIDTH, 1)
    out = bytearray(head.ljust(128, b"\0"))
    for row in rows:
        for value, n in runs(row, 63):
            if n > 1 or value >= 0xC0:
                out += bytes((0xC0 | n, value))
            else:
                out.append(value)
    out.append(0x0C)
    out += b"".join(bytes(c) for c in palette())
    return bytes(out)


def measure(peak, argv, env):
    """Wall time (s) and peak RSS (KiB) of one run, standard output discarded."""
    elapsed, rss, status, out = launcher.run(peak, argv, env, capture=True)
    if status != 0 or not out:
        raise SystemExit("%s failed (status %d)" % (argv[0], status))
    return elapsed, rss


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--runs", type=int, default=15)
    args = parser.parse_args()
    program = os.path.join(args.build, "bin", "nph-image")
    convert = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else shutil.which("convert")
    python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
    work = tempfile.mkdtemp(prefix="zel-bench-image-")
    try:
        peak_tool = os.path.join(work, "peak")
        launcher.build_launcher(peak_tool)
        rows = picture()
        pictures = (("8-bit BMP", "plain.bmp", bmp_plain(rows)), ("RLE8 BMP", "rle8.bmp", bmp_rle8(rows)),
                    ("256-colour PCX", "colours.pcx", pcx(rows)))
        base_env = {"PATH": "/usr/bin:/bin"}
        for label, name, data in pictures:
            path = os.path.join(work, name)
            with open(path, "wb") as f:
                f.write(data)
            commands = {
                "nph-image": ([program], dict(base_env, PATH_TRANSLATED=path, REQUEST_METHOD="GET")),
                "ImageMagick": ([convert, path, "-interlace", "GIF", "gif:-"], base_env),
                "Pillow": ([python, "-c", PILLOW_SAVE, path], base_env),
            }
            best = {k: None for k in commands}
            peak = {k: 0 for k in commands}
            for _ in range(args.runs):
                for key, (argv, env) in commands.items():
                    elapsed, rss = measure(peak_tool, argv, env)
                    best[key] = elapsed if best[key] is None else min(best[key], elapsed)
                    peak[key] = max(peak[key], rss)
            print("%-15s %7d bytes: nph-image %6.1f ms %5d KiB | ImageMagick %6.1f ms %6d KiB | "
                  "Pillow %6.1f ms %6d KiB | ratio to ImageMagick %.2fx, to Pillow %.2fx"
                  % (label, len(data), best["nph-image"] * 1e3, peak["nph-image"], best["ImageMagick"] * 1e3,
                     peak["ImageMagick"], best["Pillow"] * 1e3, peak["Pillow"],
                     best["nph-image"] / best["ImageMagick"], best["nph-image"] / best["Pillow"]))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
