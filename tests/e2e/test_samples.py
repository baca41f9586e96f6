"""The sample site's own builders: pictures decode to the ASCII art they were
drawn from, documents are what the converter reads, the archive holds the
tree the installer's style file expects."""
import io
import os
import re
import subprocess
import tarfile
import tempfile
import unittest

from served import sitebuild

pictures = sitebuild.pictures


def decoded(data):
    """(size, RGB pixels) as another program reads the file: ImageMagick for
    PCX (Pillow reads neither planes nor the palette of 1-bit pictures),
    Pillow for the rest."""
    if data[:1] == b"\x0a":
        ppm = subprocess.run(["convert", "pcx:-", "-depth", "8", "ppm:-"], input=data,
                             stdout=subprocess.PIPE, check=True).stdout
        head = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", ppm)
        width, height = int(head.group(1)), int(head.group(2))
        pixels = ppm[head.end():]
        return (width, height), [tuple(pixels[i:i + 3]) for i in range(0, 3 * width * height, 3)]
    from PIL import Image
    with Image.open(io.BytesIO(data)) as image:
        rgb = image.convert("RGB")
        return rgb.size, list(rgb.getdata())


def expected(desc):
    width, height, rows, palette = pictures.pixels(desc)
    return (width, height), [palette[v] for row in rows for v in row]


class Pictures(unittest.TestCase):
    def test_every_sample_picture_decodes_to_its_art(self):
        for name, desc in sorted(sitebuild.sample_pictures().items()):
            with self.subTest(picture=name):
                self.assertEqual(decoded(pictures.picture(desc)), expected(desc))

    def test_every_writer_and_depth(self):
        art = {"palette": {".": "ffffff", "a": "ff0000", "b": "00ff00", "c": "0000ff", "d": "101010"},
               "rows": ["abcd.abcd.abc", "....aaaaaaaaa", "dddddd.......", "a.b.c.d.a.b.c"]}
        two = {"palette": {".": "ffffff", "#": "000000"}, "rows": ["#.#.#.#.#", "..#####.."]}
        cases = [("bmp", 8, False, art), ("bmp", 8, True, art), ("bmp", 4, False, art),
                 ("bmp", 1, False, two), ("pcx", 8, False, art), ("pcx", 1, False, art),
                 ("pcx", 1, False, two), ("gif", 8, False, art)]
        for fmt, bits, rle, base in cases:
            for scale in (1, 3):
                desc = dict(base, file="t", format=fmt, bits=bits, rle=rle, scale=scale)
                with self.subTest(format=fmt, bits=bits, rle=rle, scale=scale):
                    self.assertEqual(decoded(pictures.picture(desc)), expected(desc))

    def test_long_runs_and_run_markers(self):
        # Runs longer than one count holds (255 in RLE8, 63 in PCX), and PCX
        # pixel values of 0xC0 and above, which must not pass for counts.
        palette = {chr(0x100 + i): "%02x%02x%02x" % (i, 255 - i, i // 2) for i in range(256)}
        marked = "".join(chr(0x100 + i) for i in range(0xBE, 0xC8))
        rows = [chr(0x100) * 300, chr(0x1C1) * 299 + chr(0x101), marked * 30]
        for fmt, rle in (("bmp", True), ("bmp", False), ("pcx", False)):
            with self.subTest(format=fmt, rle=rle):
                desc = {"file": "t", "format": fmt, "bits": 8, "rle": rle, "palette": palette, "rows": rows}
                self.assertEqual(decoded(pictures.picture(desc)), expected(desc))

    def test_colours_that_do_not_fit_are_refused(self):
        many = {"palette": {chr(65 + i): "000000" for i in range(17)}, "rows": ["A"]}
        for fmt, bits in (("bmp", 4), ("bmp", 1), ("pcx", 1)):
            with self.subTest(format=fmt, bits=bits):
                with self.assertRaises(ValueError):
                    pictures.picture(dict(many, file="t", format=fmt, bits=bits))


class Tree(unittest.TestCase):
    def test_linked_pictures_are_laid_out_under_their_published_names(self):
        self.assertEqual(sitebuild.published_name("jdxdoc/Pictures.jdx", "C:\\PICS\\LOGO.BMP"),
                         "pictures.jdxlogo.bmp")
        with tempfile.TemporaryDirectory() as out:
            documents = sitebuild.build_samples(out)
            self.assertIn("jdxdoc/welcome.jdx", documents)
            versions = set()
            for doc in documents:
                with open(os.path.join(out, doc), "rb") as f:
                    versions.add(f.read(30)[18:23])
            self.assertEqual(versions, {b"V2.00", b"V2.10", b"V3.00"})
            images = os.path.join(out, "jdx_images")
            for doc in documents:
                desc = sitebuild.load_json(os.path.join(sitebuild.SAMPLES, "tree", doc + ".json"))
                for name in sitebuild.linked_pictures(desc):
                    with self.subTest(document=doc, picture=name):
                        self.assertTrue(os.path.isfile(os.path.join(images, sitebuild.published_name(doc, name))))

    def test_archive_holds_the_tree_and_the_page_header(self):
        with tempfile.TemporaryDirectory() as out:
            path = os.path.join(out, "cgi_sample.tar")
            sitebuild.archive(path)
            with tarfile.open(path) as tar:
                names = set(tar.getnames())
                self.assertTrue(all(not n.startswith(("/", "..")) for n in names))
            self.assertTrue({"jdxdoc/header.zel", "jdxdoc/welcome.jdx", "jdx_images/pictures.jdxlogo.bmp",
                             "upload/report.jdx"} <= names)
            again = os.path.join(out, "again.tar")
            sitebuild.archive(again)
            with open(path, "rb") as a, open(again, "rb") as b:
                self.assertEqual(a.read(), b.read())


if __name__ == "__main__":
    unittest.main()
