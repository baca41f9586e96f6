"""Requests as an attacker sends them, to the built programs run as a web
server runs them: paths that leave the document tree, a body of a gigabyte,
pictures that claim hundreds of megapixels, and a document carrying a
gigabyte picture. Memory is the peak that the harness measures with wait4."""
import os
import shutil
import struct
import tempfile
import unittest
import zlib

from harness import BIN, CSP_LINE, HTTP_HEADER, Site, cgi_env, euc, jdxbuild, p, run_measured

CONVERTER = os.path.join(BIN, "nph-jdx2html")
LSJDX = os.path.join(BIN, "nph-lsjdx")
LSUPLOAD = os.path.join(BIN, "nph-lsupload")
VIEWFILE = os.path.join(BIN, "nph-viewfile")
IMAGE = os.path.join(BIN, "nph-image")
IMAGE_HEADER = b"HTTP/1.0 200 OK\nContent-type: image/gif\n" + CSP_LINE + b"\n"
PEAK_LIMIT_KIB = 64 * 1024
GIGABYTE = 1 << 30

# A 2 x 1 picture, one byte a pixel.
SMALL_BMP = (b"BM" + struct.pack("<IHHI", 66, 0, 0, 62) +
             struct.pack("<IiiHHIIiiII", 40, 2, 1, 1, 8, 0, 4, 0, 0, 2, 0) +
             bytes((0, 0, 255, 0, 255, 0, 0, 0)) + bytes((0, 1, 0, 0)))


def request(program, translated, path_info="/docs/x", extra=None):
    """One GET request; returns (status, standard output, standard error, peak KiB)."""
    env = {"REQUEST_METHOD": "GET", "PATH_INFO": path_info}
    if translated is not None:
        env["PATH_TRANSLATED"] = translated
    env.update(extra or {})
    return run_measured(program, cgi_env(env))


class OutsideTheTreeTest(unittest.TestCase):
    """Every program answers a path outside the document tree exactly as it
    answers a missing file: the server's aliases (a request for the CGI
    folder through PATH_INFO), "..", and a neighbour whose name merely starts
    with the root's. Paths that only look odd but stay inside are served."""

    def setUp(self):
        self.site = Site()
        self.addCleanup(self.site.close)
        root = self.site.root
        self.outside = tempfile.mkdtemp(prefix="zel-outside-")
        self.addCleanup(shutil.rmtree, self.outside, True)
        self.neighbour = root + "x"  # shares the root's name as a prefix
        os.mkdir(self.neighbour)
        self.addCleanup(shutil.rmtree, self.neighbour, True)
        files = {"a.jdx": jdxbuild.build({"version": "3.0", "title": "secret"}), "t.txt": b"secret text\n",
                 "p.bmp": SMALL_BMP, "folder/secret.txt": b"s"}
        for base in (os.path.join(root, "docs"), self.outside, self.neighbour):
            os.makedirs(os.path.join(base, "folder"), exist_ok=True)
            for name, data in files.items():
                with open(os.path.join(base, name), "wb") as f:
                    f.write(data)
        self.style = {"ZELCGI_STY": self.site.style_path, "DOCUMENT_ROOT": root}

    def escapes(self, name, alias):
        """Requests for name (a file, or a folder ending in "/") outside the tree."""
        root = self.site.root
        out = os.path.basename(self.outside) + "/" + name
        return [("alias", alias), ("dotdot", root + "/docs/../../" + out),
                ("dots_and_slashes", root + "/./docs//./folder/../../../" + out),
                ("neighbour", self.neighbour + "/" + name)]

    def inside(self, name):
        root = self.site.root
        return [("doubled_slashes", root + "//docs//" + name), ("dot", root + "/./docs/./" + name),
                ("dotdot_back_in", root + "/docs/folder/../" + name)]

    def check(self, program, name, alias, extra=None):
        extra = dict(self.style, **(extra or {}))
        missing = request(program, os.path.join(self.site.root, "docs", "missing" + name), extra=extra)
        served = request(program, os.path.join(self.site.root, "docs", name), extra=extra)
        self.assertEqual(missing[0], 0)
        self.assertNotEqual(served[1], missing[1])
        for label, translated in self.escapes(name, alias):
            with self.subTest(program=os.path.basename(program), request=label):
                self.assertEqual(request(program, translated, extra=extra)[:3], missing[:3])
        for label, translated in self.inside(name):
            with self.subTest(program=os.path.basename(program), request=label):
                self.assertEqual(request(program, translated, extra=extra)[:3], served[:3])
        return served

    def test_converter(self):
        self.check(CONVERTER, "a.jdx", CONVERTER)

    def test_text_viewer(self):
        self.check(VIEWFILE, "t.txt", VIEWFILE)

    def test_picture_program(self):
        self.check(IMAGE, "p.bmp", IMAGE)
        # Without a DOCUMENT_ROOT from the server nothing bounds it, as before.
        env = cgi_env({"PATH_TRANSLATED": os.path.join(self.outside, "p.bmp")})
        self.assertEqual(run_measured(IMAGE, env)[1][:len(IMAGE_HEADER) + 6], IMAGE_HEADER + b"GIF87a")

    def test_lister(self):
        # The lister lists the folder PATH_INFO names under the tree; it does
        # not read PATH_TRANSLATED, which the server rewrites to a folder's
        # index page.
        def listed(path_info, translated=None):
            return request(LSJDX, translated, path_info, self.style)[:2]
        outside = os.path.basename(self.outside)
        neighbour = os.path.basename(self.neighbour)
        missing = listed("/docs/missing/")
        self.assertTrue(missing[1].startswith(b"HTTP/1.0 404 Not Found\n"), missing[1])
        for path_info in ("/../" + outside + "/folder/", "/docs/../../" + outside + "/folder",
                          "/./docs//./folder/../../../" + outside + "/folder/", "/../" + neighbour + "/folder/",
                          "/docs/.hidden/", "/docs/t.txt"):
            with self.subTest(path_info=path_info):
                self.assertEqual(listed(path_info), missing)
        os.mkdir(os.path.join(self.site.root, "docs", ".hidden"))
        self.assertEqual(listed("/docs/.hidden/"), missing)
        for path_info, translated in (("/docs/folder/", None), ("/docs/folder", BIN), ("//docs//folder/", None),
                                      ("/./docs/./folder/", None), ("/docs/folder/../folder/", None),
                                      ("/docs/folder/", os.path.join(self.site.root, "docs", "index.html"))):
            with self.subTest(path_info=path_info, translated=translated):
                status, out = listed(path_info, translated)
                self.assertEqual(status, 0)
                self.assertIn(b"secret.txt </a>", out)

    def test_style_root_comes_before_the_servers(self):
        # The style file names the tree; the server's root counts only without it.
        outside = os.path.join(self.outside, "t.txt")
        shown = request(VIEWFILE, outside, extra={"ZELCGI_STY": self.site.style_path, "DOCUMENT_ROOT": "/"})[1]
        self.assertNotIn(b"secret", shown)
        no_style = {"ZELCGI_STY": os.path.join(self.site.root, "none.sty")}
        for root, seen in ((self.outside, True), (self.site.root, False), (None, False)):
            with self.subTest(server_root=root):
                env = dict(no_style, **({"DOCUMENT_ROOT": root} if root else {}))
                self.assertEqual(b"secret" in request(VIEWFILE, outside, extra=env)[1], seen)

    def test_links_inside_the_tree_are_followed(self):
        link = os.path.join(self.site.root, "docs", "link.txt")
        os.symlink(os.path.join(self.outside, "t.txt"), link)
        self.assertIn(b"secret text", request(VIEWFILE, link, extra=self.style)[1])

    def test_upload_lister(self):
        # The upload build lists its own folder, where the style file puts
        # it, whatever the request names.
        root = self.site.root
        cases = [
            # UPLOAD_PATH, PATH_TRANSLATED, listed
            (root + "/docs/missing", root + "/docs", False),
            (root + "/docs/folder", root + "/docs", True),
            (root + "/docs/folder", BIN, True),
            (root + "//docs/./folder/", root + "/docs", True),
            (root + "/docs/../../" + os.path.basename(self.outside) + "/folder", root + "/docs", True),
            (self.neighbour + "/folder", root + "/docs", True),
        ]
        for upload, translated, listed in cases:
            with self.subTest(upload=upload, translated=translated):
                self.site.write_style("UPLOAD_PATH = %s\n" % upload)
                status, out, err, _ = request(LSUPLOAD, translated, "/docs/folder", self.style)
                # A missing upload folder is the administrator's to see in
                # the error log.
                said = b"" if listed else b"nph-lsupload: " + upload.encode() + b": not found\n"
                self.assertEqual((status, err), (0, said))
                self.assertEqual(b"secret.txt" in out, listed)
                self.assertNotIn(b"nph-image", out)  # nothing of the CGI folder


class RequestSizeTest(unittest.TestCase):
    """A POST body of a gigabyte is read in one pass with flat memory; the
    pairs after the huge value still count."""

    def test_gigabyte_post(self):
        site = Site()
        self.addCleanup(site.close)
        path = site.add("a.jdx", jdxbuild.build({"version": "3.0", "title": "t"}))
        expected = request(CONVERTER, path, "/docs/a.jdx", {"ZELCGI_STY": site.style_path,
                                                            "QUERY_STRING": "mode=para"})[1]
        block = b"v" * (1 << 20)
        bodies = [
            # name, the blocks between the start and the end of the body
            ("one huge value", b"big=", lambda: (block for _ in range(GIGABYTE // len(block)))),
            ("huge name", b"", lambda: (block for _ in range(GIGABYTE // len(block)))),
            ("many pairs", b"mode=para&", lambda: (b"a=1&" * (1 << 18) for _ in range(GIGABYTE >> 20))),
        ]
        for name, start, middle in bodies:
            with self.subTest(name):
                def feed():
                    yield start
                    yield from middle()
                    yield b"&mode=para"
                env = cgi_env({"REQUEST_METHOD": "POST", "CONTENT_LENGTH": str(len(start) + GIGABYTE + 10),
                               "ZELCGI_STY": site.style_path, "PATH_INFO": "/docs/a.jdx", "PATH_TRANSLATED": path})
                status, out, err, peak = run_measured(CONVERTER, env, feed(), timeout=300)
                self.assertEqual((status, err), (0, b""))
                self.assertEqual(out, expected)
                self.assertLess(peak, PEAK_LIMIT_KIB)


def bmp_head(width, height, bits, compression, colours, off_bits, file_size):
    return (b"BM" + struct.pack("<IHHI", file_size, 0, 0, off_bits) +
            struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, 0, 0, 0, colours, 0))


class GiantPictureTest(unittest.TestCase):
    """Tiny files that claim 16384 x 16384 pixels are refused with their
    message before any image is made."""

    CASES = [
        # name, file, message
        ("rle8.bmp", bmp_head(16384, 16384, 8, 1, 1, 58, 64) + bytes(4) + bytes((0, 0, 255, 0, 0, 1)),
         b"BMP picture of 16384 x 16384 pixels refused (more than 32000000 pixels)\n"),
        ("cut.bmp", bmp_head(16384, 16384, 4, 0, 16, 118, 126) + bytes(64) + bytes(8),
         b"BMP picture of 16384 x 16384 pixels refused (more than 32000000 pixels)\n"),
        ("cut.pcx", (struct.pack("<BBBBHHHH", 10, 5, 1, 8, 0, 0, 16383, 16383).ljust(65, b"\0") +
                     bytes((1,)) + struct.pack("<HH", 16384, 1)).ljust(128, b"\0") + bytes((0xC1, 7)) * 16,
         b"PCX picture of 16384 x 16384 pixels refused (more than 32000000 pixels)\n"),
    ]

    def test_refused_with_little_memory(self):
        folder = tempfile.mkdtemp(prefix="zel-giant-")
        self.addCleanup(shutil.rmtree, folder, True)
        for name, data, message in self.CASES:
            with self.subTest(name):
                path = os.path.join(folder, name)
                with open(path, "wb") as f:
                    f.write(data)
                self.assertEqual(len(data), {"rle8.bmp": 64, "cut.bmp": 126, "cut.pcx": 160}[name])
                status, out, err, peak = run_measured(IMAGE, cgi_env({"PATH_TRANSLATED": path}))
                self.assertEqual((status, out, err), (0, IMAGE_HEADER, message))
                self.assertLess(peak, PEAK_LIMIT_KIB)


# Where a document's body starts when it has no information blocks: after
# the 158-byte header and the 1008-byte summary.
BODY_START = 158 + 1008
MEGABYTE = 1 << 20


def document_with_picture(size, fill=0):
    """A compressed 3.0 document of one paragraph and one embedded picture
    PIC.BMP of size bytes of fill. After a full flush a deflate stream
    starts afresh, so one compressed megabyte is repeated: a gigabyte picture
    makes a document of about a megabyte, at once."""
    desc = {"version": "3.0", "title": "t", "compress_flag": 1, "paragraphs": [p("본문")], "end_block": False,
            "blocks": [{"id": 1, "name": "PIC.BMP", "kind": "BMP", "length": 32 + size}]}
    plain = jdxbuild.build(desc)
    z = zlib.compressobj(9, zlib.DEFLATED, jdxbuild.DEFLATE_WBITS)
    out = [plain[:BODY_START], z.compress(plain[BODY_START:]), z.flush(zlib.Z_FULL_FLUSH)]
    whole, part = divmod(size, MEGABYTE)
    if whole:
        out.append((z.compress(bytes((fill,)) * MEGABYTE) + z.flush(zlib.Z_FULL_FLUSH)) * whole)
    out += [z.compress(bytes((fill,)) * part + jdxbuild.block_head(0, 0)), z.flush()]
    return b"".join(out)


class EmbeddedPictureTest(unittest.TestCase):
    def setUp(self):
        self.site = Site()
        self.addCleanup(self.site.close)
        self.images = os.path.join(self.site.root, "images")
        self.saved = os.path.join(self.images, "docs_2fa_2ejdx_2fpic.bmp")

    def convert(self, data):
        path = self.site.add("a.jdx", data)
        env = cgi_env({"REQUEST_METHOD": "GET", "ZELCGI_STY": self.site.style_path, "PATH_INFO": "/docs/a.jdx",
                       "PATH_TRANSLATED": path})
        status, out, err, peak = run_measured(CONVERTER, env, timeout=300)
        self.assertEqual((status, err), (0, b""))
        self.assertLess(peak, PEAK_LIMIT_KIB)
        return out

    def test_the_builder_makes_what_it_says(self):
        small = document_with_picture(MEGABYTE + 5, 7)
        desc = {"version": "3.0", "title": "t", "compress": True, "paragraphs": [p("본문")],
                "blocks": [{"id": 1, "name": "PIC.BMP", "kind": "BMP", "data": "07" * (MEGABYTE + 5)}]}
        built = jdxbuild.build(desc)
        inflate = lambda d: zlib.decompress(d[BODY_START:], jdxbuild.DEFLATE_WBITS)  # noqa: E731
        self.assertEqual((small[:BODY_START], inflate(small)), (built[:BODY_START], inflate(built)))

    def test_pictures_over_32_mib_are_not_written(self):
        page = self.convert(document_with_picture(16))
        self.assertTrue(page.startswith(HTTP_HEADER) and euc("본문") in page, page)
        # A picture too large to write also takes away the one an earlier
        # version of the document left under its name.
        for size, written in ((32 * MEGABYTE, True), (32 * MEGABYTE + 1, False), (16, True), (GIGABYTE, False)):
            with self.subTest(size=size):
                # The page is the same whatever the picture's size.
                self.assertEqual(self.convert(document_with_picture(size)), page)
                self.assertEqual(os.listdir(self.images), ["docs_2fa_2ejdx_2fpic.bmp"] if written else [])
                if written:
                    self.assertEqual(os.path.getsize(self.saved), size)

    def test_a_repeated_view_leaves_the_file_alone(self):
        def doc(data):
            return jdxbuild.build({"version": "3.0", "title": "t", "paragraphs": [p("x")],
                                   "blocks": [{"id": 1, "name": "PIC.BMP", "kind": "BMP", "data": data.hex()}]})
        first = bytes(range(256)) * 40  # more than one piece of the copy
        cases = [
            # picture bytes, rewritten
            (first, False),
            (first[:-1] + b"\0", True),   # same length, last byte differs
            (b"\1" + first[1:-1] + b"\0", True),  # the first byte differs
            (first, True),
            (first + b"more", True),      # longer
            (first, True),                # shorter
            (b"", True),
            (b"", False),
        ]
        self.convert(doc(first))
        for data, rewritten in cases:
            with self.subTest(length=len(data), rewritten=rewritten):
                os.utime(self.saved, (1000000000, 1000000000))
                before = os.stat(self.saved).st_ino
                self.convert(doc(data))
                with open(self.saved, "rb") as f:
                    self.assertEqual(f.read(), data)
                after = os.stat(self.saved)
                self.assertEqual((after.st_mtime != 1000000000, after.st_ino != before), (rewritten, rewritten))
        self.assertEqual(os.listdir(self.images), ["docs_2fa_2ejdx_2fpic.bmp"])


if __name__ == "__main__":
    unittest.main()
