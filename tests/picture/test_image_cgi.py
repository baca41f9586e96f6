"""nph-image run as a web server runs it: PATH_TRANSLATED in, the header lines
and a GIF (or nothing) out, messages on standard error only."""
import os
import shutil
import subprocess
import tempfile
import unittest

from pictures import CSP_LINE, HEADER, PROGRAM, bmp, gif_layout, gif_pixels, pcx, run

RED, GREEN, BLUE, WHITE = (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)

# A 3 x 2 picture, top row red green blue, bottom row white red red: stored
# bottom row first, rows padded to 4 bytes.
BMP8 = bmp(3, 2, 8, bytes((3, 0, 0, 0, 0, 1, 2, 0)), [RED, GREEN, BLUE, WHITE])
BMP8_PIXELS = [[RED, GREEN, BLUE], [WHITE, RED, RED]]
# The same picture in RLE4: runs, an end of line and an end of bitmap.
BMP_RLE4 = bmp(3, 2, 4, bytes((1, 0x30, 2, 0x00, 0, 0, 1, 0x00, 2, 0x12, 0, 1)), [RED, GREEN, BLUE, WHITE],
               compression=2)
# A 1-bit, 2-plane PCX: plane 0 holds bit 0 of the index, plane 1 bit 1; the
# run of two 0x20 bytes goes from row 0's second plane into row 1's first.
PCX2 = pcx(3, 2, 1, 2, 1, bytes((0x40, 0xC2, 0x20, 0x80)), [RED, GREEN, BLUE, WHITE])
PCX2_PIXELS = [[RED, GREEN, BLUE], [BLUE, RED, GREEN]]


class ImageCgiTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zel-pic-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def add(self, name, data):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def folder(self):
        """Names and contents of the picture folder."""
        result = {}
        for name in os.listdir(self.dir):
            with open(os.path.join(self.dir, name), "rb") as f:
                result[name] = f.read()
        return result

    def assert_gif(self, proc, pixels):
        self.assertEqual(proc.returncode, 0)
        self.assertEqual(proc.stderr, b"")
        self.assertTrue(proc.stdout.startswith(HEADER), proc.stdout[:60])
        gif = proc.stdout[len(HEADER):]
        self.assertEqual(gif[:6], b"GIF87a")
        self.assertEqual(gif_layout(gif), (len(pixels[0]), len(pixels), True))
        self.assertEqual(gif_pixels(gif), pixels)

    def test_bmp_and_pcx_become_interlaced_gif_and_leave_nothing_behind(self):
        for name, data, pixels in (("a.bmp", BMP8, BMP8_PIXELS), ("b.bmp", BMP_RLE4, BMP8_PIXELS),
                                   ("c.pcx", PCX2, PCX2_PIXELS), ("noext", BMP8, BMP8_PIXELS)):
            with self.subTest(name):
                path = self.add(name, data)
                before = self.folder()
                self.assert_gif(run(path), pixels)
                self.assertEqual(self.folder(), before)

    def test_every_height_gives_rows_in_place(self):
        # Interlacing orders rows in four passes; pictures of fewer rows than
        # the passes' starts (4 and 2) must still come out whole.
        colours = [(25 * i, 255 - 25 * i, 10 * i) for i in range(10)]
        for height in range(1, 11):
            with self.subTest(height=height):
                rows = b"".join(bytes((y, 9 - y, 0, 0)) for y in reversed(range(height)))
                path = self.add("h%d.bmp" % height, bmp(2, height, 8, rows, colours))
                self.assert_gif(run(path), [[colours[y], colours[9 - y]] for y in range(height)])

    def test_gif_files_are_sent_byte_for_byte(self):
        # The program sends GIF files without looking past the signature.
        for name, data in (("87.gif", b"GIF87a" + bytes(range(256)) * 3),
                           ("89.gif", b"GIF89a" + os.urandom(300000)),
                           ("exact.gif", b"GIF89a" + b"\0" * 24)):
            with self.subTest(name):
                proc = run(self.add(name, data))
                self.assertEqual((proc.returncode, proc.stdout, proc.stderr), (0, HEADER + data, b""))

    def test_other_files_give_the_header_alone(self):
        long_enough = b"\0" * 40
        cases = {
            "jpeg": b"\xff\xd8\xff\xe0\0\x10JFIF\0" + long_enough,
            "tiff": b"II*\0" + long_enough,
            "text": b"This is just a text file, long enough to be typed.\n",
            "gif88a": b"GIF88a" + long_enough,
            "gif8": b"GIF8" + long_enough,
            "short.gif": b"GIF89a" + b"\0" * 23,
            "short.bmp": BMP8[:29],
            "pcx_version6": b"\x0a\x06" + long_enough,
            "empty": b"",
        }
        for name, data in cases.items():
            with self.subTest(name):
                proc = run(self.add(name, data))
                self.assertEqual((proc.returncode, proc.stdout, proc.stderr), (0, HEADER, b""))
        fifo = os.path.join(self.dir, "pipe.bmp")
        os.mkfifo(fifo)
        for label, translated in (("folder", self.dir), ("pipe", fifo)):
            with self.subTest(label):
                proc = run(translated)
                self.assertEqual((proc.returncode, proc.stdout, proc.stderr), (0, HEADER, b""))
        # What is not there is a 404 page, with a line for the error log.
        for label, translated, path_info in (("missing", os.path.join(self.dir, "missing.bmp"), b"/missing.bmp"),
                                             ("empty value", "", b"/"), ("unset", None, b"(no path)")):
            with self.subTest(label):
                proc = run(translated)
                self.assertEqual((proc.returncode, proc.stdout, proc.stderr),
                                 (0, b"HTTP/1.0 404 Not Found\nContent-type: text/html; charset=EUC-KR\n" + CSP_LINE + b"\n"
                                     b"<HTML><HEAD><TITLE>404 Not Found</TITLE></HEAD><BODY>Not Found</BODY></HTML>\n",
                                  b"nph-image: " + path_info + b": not found\n"))

    def test_gif_suffix_file_beside_the_picture_is_never_touched(self):
        sentinel = b"GIF89a not this one" + b"\0" * 20
        for name, data in (("x.jpg", b"\xff\xd8\xff" + b"\0" * 40), ("x.bmp", BMP8), ("x.pcx", PCX2)):
            with self.subTest(name):
                path = self.add(name, data)
                gif = self.add(name + ".gif", sentinel)
                os.utime(gif, (1000000000, 1000000000))
                proc = run(path)
                self.assertNotIn(sentinel, proc.stdout)
                with open(gif, "rb") as f:
                    self.assertEqual(f.read(), sentinel)
                self.assertEqual(os.stat(gif).st_mtime, 1000000000)

    def test_refusals_and_warnings_go_to_standard_error_only(self):
        bmp24 = bmp(2, 2, 24, b"\0" * 16, [])
        truncated = BMP8[:-4]
        cases = (("24.bmp", bmp24, False, b"Cannot support 24 bit bmp\n"),
                 ("bits2.pcx", pcx(2, 2, 2, 1, 1, b"\0\0"), False, b"Unsupported # of bits per plane."),
                 ("cut.pcx", PCX2[:-1], False, b"PCX file appears to be truncated."),
                 ("cut.bmp", truncated, True, b"File appears truncated.  Winging it.\n\n"))
        for name, data, image, message in cases:
            with self.subTest(name):
                proc = run(self.add(name, data))
                self.assertEqual(proc.returncode, 0)
                self.assertEqual(proc.stderr, message)
                self.assertTrue(proc.stdout.startswith(HEADER))
                body = proc.stdout[len(HEADER):]
                if image:
                    self.assertEqual(gif_layout(body)[:2], (3, 2))
                else:
                    self.assertEqual(body, b"")

    def test_path_longer_than_a_kilobyte(self):
        deep = self.dir
        while len(deep) < 1100:
            deep = os.path.join(deep, "d" * 100)
        os.makedirs(deep)
        path = os.path.join(deep, "p.bmp")
        with open(path, "wb") as f:
            f.write(BMP8)
        self.assert_gif(run(path), BMP8_PIXELS)

    def test_read_only_folder_and_simultaneous_requests(self):
        path = self.add("same.bmp", BMP8)
        os.chmod(self.dir, 0o555)
        try:
            env = {"PATH_TRANSLATED": path, "PATH": "/usr/bin:/bin"}
            for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
                if key in os.environ:
                    env[key] = os.environ[key]
            procs = [subprocess.Popen([PROGRAM], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE) for _ in range(4)]
            outputs = [p.communicate(timeout=60) for p in procs]
        finally:
            os.chmod(self.dir, 0o755)
        first = run(path).stdout
        self.assertEqual(gif_pixels(first[len(HEADER):]), BMP8_PIXELS)
        for out, err in outputs:
            self.assertEqual((out, err), (first, b""))
        self.assertEqual(os.listdir(self.dir), ["same.bmp"])


if __name__ == "__main__":
    unittest.main()
