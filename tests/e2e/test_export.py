"""The sample site exported in both renderings and served by Apache as plain
files, with no CGI module loaded: every link from each root index.html is
followed and answers, and headless Chromium reads every page's Korean text
as the page's own bytes say it (EUC-KR, which the pages never name)."""
import os
import pwd
import re
import shutil
import subprocess
import tempfile
import unittest
from urllib.parse import urljoin, urlsplit

import served
from served import sitebuild
from test_browser import CHROMIUM, Text, chromium, sample, squeeze
from test_site import is_gif, links_of

EXPORT = os.path.join(served.BIN, "jdx-export")
RENDERINGS = {"pre": [], "para": ["--para"]}
TYPES = {".html": "text/html", ".gif": "image/gif"}
POLICY_META = (b'<META HTTP-EQUIV="Content-Security-Policy" '
               b'CONTENT="script-src \'none\'; object-src \'none\'; base-uri \'none\'">\n')
SITE = None


class ExportedSite(served.Site):
    """The samples exported into htdocs/pre and htdocs/para of a scratch
    folder every user can enter, and Apache serving htdocs as plain files."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="zel-e2e-export-")
        os.chmod(self.root, 0o755)
        self.proc = None
        self.src = os.path.join(self.root, "src")
        sitebuild.build_samples(self.src)
        conf = os.path.join(self.root, "conf")
        sitebuild.conf_files(conf)
        style = os.path.join(conf, "zelcgi.sty")
        text = sitebuild.style_text(self.src, conf, None)
        with open(style, "w") as f:
            f.write(text.replace("/header.zel", "/export_header.zel").replace("/footer.zel", "/export_footer.zel"))
        self.docroot = os.path.join(self.root, "htdocs")
        os.makedirs(self.docroot)
        for name, args in RENDERINGS.items():
            proc = subprocess.run([EXPORT, "--style", style] + args + [self.src, os.path.join(self.docroot, name)],
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  timeout=300)
            if proc.returncode != 0:
                self.close()
                raise RuntimeError("jdx-export %s: %d %s" % (name, proc.returncode, proc.stderr.decode()))
        for sub in ("logs", "run"):
            os.makedirs(os.path.join(self.root, sub))
        for path, dirs, files in os.walk(self.root):
            os.chmod(path, 0o755)
        self.user = ""
        if os.geteuid() == 0:
            account = pwd.getpwnam("www-data")
            self.user = "User #%d\nGroup #%d" % (account.pw_uid, account.pw_gid)
            os.chown(os.path.join(self.root, "logs"), account.pw_uid, account.pw_gid)
        self.serve(self.lay_out)

    def lay_out(self, port):
        paths = {"site": self.root, "port": port, "conf": os.path.join(self.root, "httpd.conf")}
        with open(paths["conf"], "w") as f:
            f.write(sitebuild._fill("httpd-static.conf.in", {
                "SITE": self.root, "PORT": port, "DOCROOT": self.docroot, "USER": self.user,
                "MODULES": sitebuild.APACHE_MODULES}))
        return paths


def setUpModule():
    global SITE
    SITE = served.start_module(ExportedSite)


class Crawl(unittest.TestCase):
    """Every link reachable from each rendering's root index.html."""

    @classmethod
    def setUpClass(cls):
        cls.pages = {}      # URL path -> (status, headers, body)
        cls.broken = []     # (from page, link, status)
        cls.fragments = []  # (from page, target, anchor name)
        for name in RENDERINGS:
            cls.crawl("/%s/index.html" % name)

    @classmethod
    def crawl(cls, start):
        queue = [("(start)", start)]
        while queue:
            origin, url = queue.pop(0)
            if url in cls.pages:
                continue
            status, headers, body, _ = SITE.get(url)
            cls.pages[url] = (status, headers, body)
            if status != 200:
                cls.broken.append((origin, url, status))
                continue
            if not url.endswith(".html"):
                continue
            found = links_of(body)
            for href in found.hrefs + found.images:
                if href.startswith("internal-"):
                    continue  # the browser's own icons in listings
                target = urljoin("http://127.0.0.1" + url, href)
                parts = urlsplit(target)
                if parts.scheme in ("mailto", "file"):
                    continue
                if parts.netloc != "127.0.0.1":
                    cls.broken.append((url, href, "leaves the site"))
                    continue
                if parts.fragment:
                    cls.fragments.append((url, parts.path, parts.fragment))
                queue.append((url, parts.path))

    def test_every_link_answers(self):
        self.assertEqual(self.broken, [])
        self.assertGreater(len(self.pages), 40)

    def test_no_link_names_a_program(self):
        for url, (status, headers, body) in self.pages.items():
            if url.endswith(".html"):
                self.assertNotIn(b"/cgi-bin/", body, url)

    def test_every_answer_is_typed_and_whole(self):
        for url, (status, headers, body) in sorted(self.pages.items()):
            with self.subTest(url=url):
                extension = os.path.splitext(url)[1]
                if extension in TYPES:
                    self.assertEqual(headers.get("content-type", "").split(";")[0], TYPES[extension])
                if extension == ".gif":
                    self.assertTrue(is_gif(body), body[:40])
                elif extension == ".html":
                    self.assertTrue(body.rstrip().endswith(b"</HTML>"), body[-60:])
                    # No server header carries the policy here: the page's HEAD does.
                    self.assertTrue(body.startswith(b"<HTML>\n<HEAD>\n" + POLICY_META), body[:120])

    def test_bookmark_links_find_their_anchor(self):
        self.assertTrue(self.fragments)
        for page, url, name in self.fragments:
            with self.subTest(page=page, url=url):
                anchors = links_of(self.pages[url][2]).anchors
                self.assertIn(name, anchors)

    def test_every_document_and_picture_was_reached(self):
        for name in RENDERINGS:
            for folder, _, files in os.walk(SITE.src):
                rel = os.path.relpath(folder, SITE.src)
                for f in files:
                    path = "/%s/%s" % (name, f if rel == "." else rel + "/" + f)
                    if f.endswith(".jdx") or f.endswith(".txt"):
                        self.assertIn(path + ".html", self.pages)
                    elif re.search(r"\.(bmp|pcx)$", f) or rel == "jdx_images":
                        self.assertIn(path + ".gif", self.pages)
            for stored in ("jdxdoc_2fpictures_2ejdx_2fstamp.bmp.gif", "jdxdoc_2fpictures_2ejdx_2ftiles.pcx.gif",
                           "jdxdoc_2fpictures_2ejdx_2fmark.gif"):
                self.assertIn("/%s/jdx_images/%s" % (name, stored), self.pages)


class Browser(unittest.TestCase):
    """Chromium reads every exported page's text as its EUC-KR bytes say."""

    @classmethod
    def setUpClass(cls):
        if not os.path.exists(CHROMIUM):
            raise unittest.SkipTest("Chromium is not installed")
        cls.profile = tempfile.mkdtemp(prefix="zel-chromium-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.profile, ignore_errors=True)

    def chromium(self, *args):
        return chromium(self.profile, *args)

    def read(self, path):
        dom = Text()
        dom.feed(self.chromium("--dump-dom", "http://127.0.0.1:%d%s" % (SITE.port, path)).decode("utf-8"))
        return dom

    def test_every_page_reads_as_its_bytes(self):
        pages = []
        for name in RENDERINGS:
            for folder, _, files in os.walk(os.path.join(SITE.docroot, name)):
                pages += ["/" + os.path.relpath(os.path.join(folder, f), SITE.docroot)
                          for f in files if f.endswith(".html")]
        self.assertGreater(len(pages), 30)
        for path in sorted(pages):
            with self.subTest(page=path):
                with open(os.path.join(SITE.docroot, path.lstrip("/")), "rb") as f:
                    own = Text()
                    own.feed(f.read().decode("euc_kr"))
                dom = self.read(path)
                self.assertEqual(squeeze(dom.title), squeeze(own.title))
                self.assertEqual(squeeze(dom.text()), squeeze(own.text()))

    def test_korean_text_of_the_samples(self):
        desc = sample("jdxdoc/welcome.jdx.json")
        dom = self.read("/para/jdxdoc/welcome.jdx.html")
        self.assertEqual(squeeze(dom.title), desc["title"])
        for piece in ("JDX 문서를 웹으로 읽습니다", "굵은 글씨", "1997년 10월 9일 목요일 오후 2시 30분", "문서 목록"):
            self.assertIn(squeeze(piece), dom.text())
        listing = self.read("/pre/jdxdoc/index.html").text()
        for name in sorted(os.listdir(os.path.join(served.SOURCE, "site", "samples", "tree", "jdxdoc"))):
            if name.endswith(".jdx.json"):
                d = sample("jdxdoc/" + name)
                for piece in (name[:-len(".json")], d["title"], d["author"]):
                    self.assertIn(squeeze(piece), listing)
        text = self.read("/pre/jdxdoc/readme.txt.html").text()
        for line in sample("jdxdoc/readme.txt").splitlines():
            if line:
                self.assertIn(squeeze(line), text)
        os.makedirs(served.ARTIFACTS, exist_ok=True)
        for name, path in (("exported-page", "/para/jdxdoc/pictures.jdx.html"),
                           ("exported-listing", "/pre/jdxdoc/index.html")):
            shot = os.path.join(served.ARTIFACTS, name + ".png")
            if os.path.exists(shot):
                os.unlink(shot)
            self.chromium("--screenshot=" + shot, "--window-size=1000,900",
                          "http://127.0.0.1:%d%s" % (SITE.port, path))
            with open(shot, "rb") as f:
                self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")


if __name__ == "__main__":
    unittest.main()
