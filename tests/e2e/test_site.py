"""The sample site under Apache: every link a reader can follow from the root
listing works, and answers stay whole when many readers come at once."""
import io
import os
import re
import unittest
from concurrent.futures import ThreadPoolExecutor
from html.parser import HTMLParser
from urllib.parse import unquote_to_bytes, urljoin, urlsplit

import served
from served import sitebuild

PAGE = "text/html; charset=EUC-KR"
CONTENT_TYPES = {"nph-jdx2html": PAGE, "nph-lsjdx": PAGE, "nph-lsupload": PAGE, "nph-viewfile": PAGE,
                 "nph-image": "image/gif"}
# How each program's answer ends when it is whole.
ENDINGS = {"nph-jdx2html": b"</HTML>\n", "nph-lsjdx": b"</HTML>\n", "nph-lsupload": b"</HTML>\n",
           "nph-viewfile": b"</BODY> </HTML>\n"}
# Every answer's policy (the sample site's style file sets none): no script runs.
POLICY = "script-src 'none'; object-src 'none'; base-uri 'none'"


def setUpModule():
    served.start_module()


class Links(HTMLParser):
    """HREF and SRC attributes, as the page's bytes (read as Latin-1)."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.hrefs, self.images, self.anchors = [], [], set()

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "a" and attrs.get("href") is not None:
            self.hrefs.append(attrs["href"])
        if tag == "a" and attrs.get("name") is not None:
            self.anchors.add(attrs["name"])
        if tag == "img" and attrs.get("src") is not None:
            self.images.append(attrs["src"])


def links_of(body):
    parser = Links()
    parser.feed(body.decode("latin-1"))
    parser.close()
    return parser


def program_of(path):
    match = re.match(r"/cgi-bin/(nph-[a-z0-9]+)(/.*)?$", path)
    return (match.group(1), match.group(2) or "") if match else (None, path)


def assert_whole_and_typed(test, pages):
    """Every crawled answer (url -> program, status, headers, body) is a
    200 of its program's type under the kit's policy, and whole: a picture
    is a GIF, a page ends as that program ends its pages."""
    for url, (program, status, headers, body) in sorted(pages.items()):
        with test.subTest(url=url):
            test.assertEqual(status, 200)
            test.assertEqual(headers.get("content-type"), CONTENT_TYPES[program])
            test.assertEqual(headers.get("content-security-policy"), POLICY)
            if program == "nph-image":
                test.assertTrue(is_gif(body), body[:40])
            else:
                test.assertTrue(body.endswith(ENDINGS[program]), body[-80:])


def is_gif(data):
    from PIL import Image
    try:
        with Image.open(io.BytesIO(data)) as image:
            image.load()
            return image.format == "GIF" and image.size[0] > 0
    except Exception:  # noqa: BLE001  (any decoding failure means "not a GIF")
        return False


class Crawl(unittest.TestCase):
    """Every link reachable from the root listing, in both modes."""

    @classmethod
    def setUpClass(cls):
        cls.site = served.SITE
        cls.pages = {}        # URL -> (program, status, headers, body)
        cls.broken = []       # (from page, link, why)
        cls.fragments = []    # (from page, target URL, anchor name)
        cls.skipped = set()   # programs not built, whose links were not followed
        cls.icons = set()     # the server's icons that listings show
        cls.crawl()

    @classmethod
    def crawl(cls):
        seeds = ["/cgi-bin/nph-lsjdx/", "/cgi-bin/nph-lsjdx/?mode=para"]
        if not cls.site.has("nph-lsjdx"):
            # Without the lister, start from every sample document.
            seeds = ["/cgi-bin/nph-jdx2html/%s%s" % (d, q) for d in cls.documents() for q in ("", "?mode=para")]
        queue = [("(start)", s) for s in seeds]
        while queue:
            origin, url = queue.pop(0)
            if url in cls.pages:
                continue
            program, rest = program_of(urlsplit(url).path)
            if program is not None and not cls.site.has(program):
                cls.skipped.add(program)
                continue
            status, headers, body, _ = cls.site.get(url)
            cls.pages[url] = (program, status, headers, body)
            if program in ("nph-image", "nph-viewfile", None):
                continue  # a viewed text file's links are its author's
            found = links_of(body)
            for href in found.hrefs + found.images:
                cls.follow(url, href, queue)

    @classmethod
    def follow(cls, page, href, queue):
        target = urljoin("http://127.0.0.1" + page, href)
        if urlsplit(target).path.startswith("/icons/"):
            cls.icons.add(urlsplit(target).path)  # the server's own icons in listings
            return
        parts = urlsplit(target)
        if parts.netloc != "127.0.0.1":
            cls.broken.append((page, href, "leaves the site"))
            return
        url = parts.path + ("?" + parts.query if parts.query else "")
        program, rest = program_of(parts.path)
        if program == "nph-delfile":
            return  # deletion belongs to another program; only linked
        if program not in CONTENT_TYPES:
            cls.broken.append((page, href, "not a program of the kit"))
            return
        if program in cls.site.paths["programs"] and program != "nph-lsupload":
            path = unquote_to_bytes(rest).decode("latin-1")
            if not os.path.exists(cls.site.file_of(path)):
                cls.broken.append((page, href, "no such file"))
                return
        if parts.fragment:
            cls.fragments.append((page, url, parts.fragment))
        queue.append((page, url))

    @classmethod
    def documents(cls):
        root = cls.site.paths["docroot"]
        found = []
        for folder, _, files in os.walk(root):
            found += [os.path.relpath(os.path.join(folder, f), root) for f in files if f.endswith(".jdx")]
        return sorted(found)

    def test_every_answer_is_whole_and_typed(self):
        self.assertGreater(len(self.pages), 20)
        assert_whole_and_typed(self, self.pages)

    def test_no_link_leads_nowhere(self):
        self.assertEqual(self.broken, [])

    def test_listing_icons_are_the_servers(self):
        self.assertEqual(self.icons, {"/icons/back.gif", "/icons/folder.gif", "/icons/image2.gif",
                                      "/icons/layout.gif", "/icons/text.gif"})
        for icon in sorted(self.icons):
            with self.subTest(icon=icon):
                status, headers, body, _ = self.site.get(icon)
                self.assertEqual((status, headers.get("content-type")), (200, "image/gif"))
                self.assertTrue(is_gif(body))

    def test_bookmark_links_find_their_anchor(self):
        self.assertTrue(self.fragments)
        for page, url, name in self.fragments:
            with self.subTest(page=page, url=url):
                anchors = links_of(self.pages[url][3]).anchors
                self.assertIn(name, anchors)

    def test_every_document_in_both_modes_and_every_program(self):
        converted = {(program_of(urlsplit(u).path)[1], "mode=para" in u)
                     for u, page in self.pages.items() if page[0] == "nph-jdx2html"}
        expected = {("/" + d, para) for d in self.documents() for para in (False, True)}
        self.assertEqual(expected - converted, set())
        visited = {page[0] for page in self.pages.values()}
        for program in sitebuild.PROGRAMS:
            with self.subTest(program=program):
                if not self.site.has(program):
                    self.skipTest("%s is not built" % program)
                self.assertIn(program, visited)

    def test_pictures_were_shown(self):
        if not self.site.has("nph-image"):
            self.skipTest("nph-image is not built")
        shown = {program_of(urlsplit(u).path)[1] for u, page in self.pages.items() if page[0] == "nph-image"}
        # Embedded pictures of every kind, linked ones, and files listed.
        for path in ("/jdx_images/jdxdoc_2fpictures_2ejdx_2fstamp.bmp", "/jdx_images/jdxdoc_2fpictures_2ejdx_2ftiles.pcx",
                     "/jdx_images/jdxdoc_2fpictures_2ejdx_2fmark.gif", "/jdx_images/pictures.jdxlogo.bmp",
                     "/jdx_images/old20.jdxmono.bmp", "/jdxdoc/chart.pcx", "/jdxdoc/logo.bmp"):
            self.assertIn(path, shown)

    def test_programs_wrote_nothing_to_the_error_log(self):
        # mod_cgi logs what a script writes to standard error with AH01215.
        self.assertNotIn("AH01215", self.site.error_log())


class Crowd(unittest.TestCase):
    """Many readers at once get what one reader alone gets."""

    def test_concurrent_answers_equal_lone_answers(self):
        site = served.SITE
        urls = ["/cgi-bin/nph-jdx2html/jdxdoc/pictures.jdx", "/cgi-bin/nph-jdx2html/jdxdoc/pictures.jdx?mode=para"]
        if site.has("nph-image"):
            # Embedded pictures, rewritten by every conversion above while
            # they are read, and BMP and PCX files converted on each request.
            urls += ["/cgi-bin/nph-image/jdx_images/jdxdoc_2fpictures_2ejdx_2f%s" % n
                     for n in ("stamp.bmp", "tiles.pcx", "mark.gif")]
            urls += ["/cgi-bin/nph-image/jdxdoc/logo.bmp", "/cgi-bin/nph-image/jdxdoc/chart.pcx",
                     "/cgi-bin/nph-image/jdx_images/pictures.jdxflag.bmp"]
        folders = [os.path.join(site.paths["docroot"], "jdxdoc"), site.paths["images"]]
        lone = {}
        for url in urls:
            status, _, body, raw = site.get(url)
            self.assertEqual(status, 200, url)
            self.assertTrue(body, url)
            lone[url] = raw
        before = [sorted(os.listdir(f)) for f in folders]
        requests = [urls[i % len(urls)] for i in range(200)]
        with ThreadPoolExecutor(max_workers=16) as pool:
            answers = list(pool.map(lambda u: (u, site.get(u)[3]), requests))
        differing = sorted({u for u, raw in answers if raw != lone[u]})
        self.assertEqual(differing, [])
        # No temporary file is left behind.
        self.assertEqual([sorted(os.listdir(f)) for f in folders], before)


class OutsideTheTree(unittest.TestCase):
    """The server maps PATH_INFO through its aliases: a program named again
    after itself, or a listing of the CGI folder, must be answered as a
    missing file is, and nothing outside the tree may be sent at all."""

    PROBES = [
        # program, probe through the alias, a missing file of the tree
        ("nph-viewfile", "/cgi-bin/nph-viewfile/cgi-bin/nph-viewfile", "/cgi-bin/nph-viewfile/jdxdoc/missing.txt"),
        ("nph-jdx2html", "/cgi-bin/nph-jdx2html/cgi-bin/nph-jdx2html", "/cgi-bin/nph-jdx2html/jdxdoc/missing.jdx"),
        ("nph-image", "/cgi-bin/nph-image/cgi-bin/nph-image", "/cgi-bin/nph-image/jdxdoc/missing.bmp"),
        ("nph-lsjdx", "/cgi-bin/nph-lsjdx/cgi-bin/", "/cgi-bin/nph-lsjdx/missing/"),
    ]

    def test_aliases_reach_nothing(self):
        site = served.SITE
        for program, probe, missing in self.PROBES:
            with self.subTest(program=program):
                if not site.has(program):
                    self.skipTest("%s is not built" % program)
                self.assertEqual(site.get(probe)[3], site.get(missing)[3])
        if site.has("nph-lsupload"):
            # The upload lister lists its own folder whatever the path names.
            body = site.get("/cgi-bin/nph-lsupload/cgi-bin/")[2]
            for program in sitebuild.PROGRAMS:
                self.assertNotIn(program.encode() + b" </a>", body)

    def test_climbing_out_never_sends_a_file_outside(self):
        site = served.SITE
        for program in sorted(CONTENT_TYPES):
            for climb in ("/../../../../etc/passwd", "/%2e%2e/%2e%2e/%2e%2e/etc/passwd",
                          "/jdxdoc/..%2f..%2f..%2f..%2fetc/passwd"):
                with self.subTest(program=program, climb=climb):
                    self.assertNotIn(b"root:", site.get("/cgi-bin/" + program + climb)[2])


if __name__ == "__main__":
    unittest.main()
