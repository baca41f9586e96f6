"""The public test pictures of data/ (see data/SOURCES.md) through nph-image:
each gives a well-formed interlaced GIF or the header alone, never a crash.
The GIF's pixels are compared with Pillow's reading of the source, or with
ImageMagick's, or, where both read otherwise than the readers' rules, with
picref (a second reading by those rules) and the reason named."""
import os
import subprocess
import unittest

import picref
from pictures import DATA, HEADER, gif_layout, gif_pixels, rgb_rows, run

TRUNCATED = b"File appears truncated.  Winging it.\n\n"

# Refused files and their message on standard error.
REFUSED = {
    "bmpsuite-bad/badbitcount.bmp": "Bogus BMP File!  (bitCount=30000, Planes=1, Compression=0)\n",
    "bmpsuite-bad/badheadersize.bmp": "Bogus BMP File!  (bitCount=0, Planes=64, Compression=0)\n",
    "bmpsuite-bad/badpalettesize.bmp": "BMP colour table of 305402420 entries refused (at most 256)\n",
    "bmpsuite-bad/badplanes.bmp": "Bogus BMP File!  (bitCount=1, Planes=30000, Compression=0)\n",
    "bmpsuite-bad/badwidth.bmp": "BMP picture of -127 x 64 pixels refused (each side must be 1 to 16384)\n",
    "bmpsuite-bad/reallybig.bmp": "BMP picture of 3000000 x 2000000 pixels refused (each side must be 1 to 16384)\n",
    "bmpsuite-bad/rgb16-880.bmp": "Bogus BMP File!  (bitCount=16, Planes=1, Compression=3)\n",
    # 108- and 124-byte headers read in the short layout.
    "bmpsuite-good/pal8v4.bmp": "Bogus BMP File!  (bitCount=0, Planes=64, Compression=0)\n",
    "bmpsuite-good/pal8v5.bmp": "Bogus BMP File!  (bitCount=0, Planes=64, Compression=0)\n",
    "bmpsuite-good/rgb16-565.bmp": "Bogus BMP File!  (bitCount=16, Planes=1, Compression=3)\n",
    "bmpsuite-good/rgb16-565pal.bmp": "Bogus BMP File!  (bitCount=16, Planes=1, Compression=3)\n",
    "bmpsuite-good/rgb16.bmp": "Bogus BMP File!  (bitCount=16, Planes=1, Compression=0)\n",
    "bmpsuite-good/rgb16bfdef.bmp": "Bogus BMP File!  (bitCount=16, Planes=1, Compression=3)\n",
    "bmpsuite-good/rgb24.bmp": "Cannot support 24 bit bmp\n",
    "bmpsuite-good/rgb24pal.bmp": "Cannot support 24 bit bmp\n",
    "bmpsuite-good/rgb32.bmp": "Bogus BMP File!  (bitCount=32, Planes=1, Compression=0)\n",
    "bmpsuite-good/rgb32bf.bmp": "Bogus BMP File!  (bitCount=32, Planes=1, Compression=3)\n",
    "bmpsuite-good/rgb32bfdef.bmp": "Bogus BMP File!  (bitCount=32, Planes=1, Compression=3)\n",
    "bmpsuite-questionable/pal1huffmsb.bmp": "Bogus BMP File!  (bitCount=1, Planes=1, Compression=3)\n",
    "bmpsuite-questionable/pal2.bmp": "Bogus BMP File!  (bitCount=2, Planes=1, Compression=0)\n",
    "bmpsuite-questionable/pal2color.bmp": "Bogus BMP File!  (bitCount=2, Planes=1, Compression=0)\n",
    "bmpsuite-questionable/pal8os2v2-16.bmp": "Bogus BMP File!  (bitCount=0, Planes=64, Compression=0)\n",
    "bmpsuite-questionable/pal8oversizepal.bmp": "BMP colour table of 300 entries refused (at most 256)\n",
    "bmpsuite-questionable/rgb16-231.bmp": "Bogus BMP File!  (bitCount=16, Planes=1, Compression=3)\n",
    "bmpsuite-questionable/rgb24jpeg.bmp": "Bogus BMP File!  (bitCount=0, Planes=64, Compression=0)\n",
    "bmpsuite-questionable/rgb24largepal.bmp": "Cannot support 24 bit bmp\n",
    "bmpsuite-questionable/rgb24png.bmp": "Bogus BMP File!  (bitCount=0, Planes=64, Compression=0)\n",
    "bmpsuite-questionable/rgb24rle24.bmp": "Bogus BMP File!  (bitCount=24, Planes=1, Compression=4)\n",
    "bmpsuite-questionable/rgb32h52.bmp": "Bogus BMP File!  (bitCount=0, Planes=64, Compression=0)\n",
    "bmpsuite-questionable/rgba32abf.bmp": "Bogus BMP File!  (bitCount=32, Planes=1, Compression=6)\n",
    "bmpsuite-questionable/rgba64.bmp": "Bogus BMP File!  (bitCount=64, Planes=1, Compression=0)\n",
    "pcx/24bit.pcx": "Canno load 24 bit PCX file.",
    "pcx/ossfuzz-4836216264589312.pcx": "Unsupported PCX encoding format.",
    "pcx/pcx_overrun.bin": "PCX file appears to be truncated.",
}

# Converted files whose reader warns.
WARNINGS = {
    "bmpsuite-bad/shortfile.bmp": TRUNCATED,
    "bmpsuite-questionable/pal8os2sp.bmp": TRUNCATED,
    "pcx/01r_00.pcx": b"Error reading PCX colormap.  Using grayscale.",
}

# Converted files that Pillow reads otherwise: compared with ImageMagick.
MAGICK = {
    "bmpsuite-good/pal4rle.bmp": "Pillow takes the nibbles of RLE4 runs in another order",
    "bmpsuite-questionable/pal4rletrns.bmp": "pixels skipped by RLE deltas keep index 0; Pillow colours them otherwise",
    "bmpsuite-questionable/pal8rletrns.bmp": "pixels skipped by RLE deltas keep index 0; Pillow colours them otherwise",
    "pcx/p_4_planes.pcx": "Pillow does not combine the four 1-bit planes into one index",
}

# Converted files that both libraries read otherwise: compared with picref.
RULES = {
    "bmpsuite-bad/badrle.bmp": "RLE runs past the right edge are dropped, not wrapped onto the next row",
    "bmpsuite-bad/badrlebis.bmp": "RLE runs and deltas past the edges are dropped, not wrapped",
    "bmpsuite-bad/badrleter.bmp": "RLE runs and deltas past the edges are dropped, not wrapped",
    "bmpsuite-bad/badrle4.bmp": "RLE4 runs past the right edge are dropped, not wrapped onto the next row",
    "bmpsuite-bad/badrle4bis.bmp": "RLE4 runs and deltas past the edges are dropped, not wrapped",
    "bmpsuite-bad/badrle4ter.bmp": "RLE4 runs and deltas past the edges are dropped, not wrapped",
    "bmpsuite-bad/pal8badindex.bmp": "indices past the 101-entry table give black (unset palette entries); "
                                     "Pillow extends the table, ImageMagick refuses the file",
    "bmpsuite-bad/shortfile.bmp": "a cut file keeps the rows read, the rest at index 0; both libraries refuse it",
    "bmpsuite-questionable/pal4rlecut.bmp": "pixels left by early end of line and end of bitmap keep index 0; "
                                            "Pillow colours them otherwise, ImageMagick refuses the file",
    "bmpsuite-questionable/pal8rlecut.bmp": "pixels left by early end of line and end of bitmap keep index 0; "
                                            "Pillow colours them otherwise, ImageMagick refuses the file",
    "bmpsuite-questionable/pal8os2sp.bmp": "the 12-byte header's table is read as 256 entries and the pixels "
                                           "right after it, bfOffBits unused; the libraries honour bfOffBits",
    "pcx/01r_00.pcx": "no 256-colour table after the raster: grey levels; both libraries refuse the file",
    "pcx/pcx_overrun2.bin": "BytePerRow 2 for 256 pixels: the pixels past 16 stay at index 0; "
                            "both libraries refuse the file",
}


def public_pictures():
    names = []
    for folder in sorted(os.listdir(DATA)):
        if os.path.isdir(os.path.join(DATA, folder)):
            names += [folder + "/" + name for name in sorted(os.listdir(os.path.join(DATA, folder)))]
    return names


def pillow_reading(path):
    from PIL import Image
    with Image.open(path) as im:
        im.load()
        return rgb_rows(im)


def magick_tool(name):
    """Debian's ImageMagick, whatever else the PATH holds under that name."""
    debian = os.path.join("/usr/bin", name)
    return debian if os.path.exists(debian) else name


def magick_reading(path):
    size = subprocess.run([magick_tool("identify"), "-format", "%w %h", path + "[0]"], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, check=True).stdout
    width, height = map(int, size.split())
    raw = subprocess.run([magick_tool("convert"), path + "[0]", "-depth", "8", "rgb:-"], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, check=True).stdout
    pixels = [tuple(raw[i:i + 3]) for i in range(0, len(raw), 3)]
    return [pixels[y * width:(y + 1) * width] for y in range(height)]


def rules_reading(path):
    with open(path, "rb") as f:
        data = f.read()
    return (picref.read_bmp if data[:2] == b"BM" else picref.read_pcx)(data)[2]


def first_difference(got, want):
    if (len(got), len(got[0]) if got else 0) != (len(want), len(want[0]) if want else 0):
        return "size %dx%d, expected %dx%d" % (len(got[0]) if got else 0, len(got), len(want[0]) if want else 0,
                                                 len(want))
    for y, (a, b) in enumerate(zip(got, want)):
        for x, (p, q) in enumerate(zip(a, b)):
            if p != q:
                return "first at (%d, %d): %r, expected %r" % (x, y, p, q)
    return None


class PublicPicturesTest(unittest.TestCase):
    def test_tables_name_existing_files(self):
        listed = set(REFUSED) | set(WARNINGS) | set(MAGICK) | set(RULES)
        self.assertEqual(listed - set(public_pictures()), set())
        self.assertEqual(set(MAGICK) & set(RULES), set())
        self.assertEqual(set(REFUSED) & (set(WARNINGS) | set(MAGICK) | set(RULES)), set())

    def test_refused_files_give_the_header_alone(self):
        for name, message in REFUSED.items():
            with self.subTest(name):
                proc = run(os.path.join(DATA, name))
                self.assertEqual(proc.returncode, 0)
                self.assertEqual(proc.stdout, HEADER)
                self.assertEqual(proc.stderr.decode(), message)

    def test_converted_files_match_an_independent_reading(self):
        for name in public_pictures():
            if name in REFUSED:
                continue
            path = os.path.join(DATA, name)
            with self.subTest(name):
                proc = run(path)
                self.assertEqual(proc.returncode, 0)
                self.assertEqual(proc.stderr, WARNINGS.get(name, b""))
                self.assertTrue(proc.stdout.startswith(HEADER))
                gif = proc.stdout[len(HEADER):]
                width, height, interlaced = gif_layout(gif)
                self.assertTrue(interlaced)
                if name in RULES:
                    reference, want = "picref (%s)" % RULES[name], rules_reading(path)
                elif name in MAGICK:
                    reference, want = "ImageMagick (%s)" % MAGICK[name], magick_reading(path)
                else:
                    reference, want = "Pillow", pillow_reading(path)
                got = gif_pixels(gif)
                self.assertEqual((width, height), (len(got[0]), len(got)))
                self.assertIsNone(first_difference(got, want), "against " + reference)


if __name__ == "__main__":
    unittest.main()
