"""The served site as an administrator puts it on the internet: uploaded
documents that try to plant pages, the server's protected files in the
tree, equal document names in two folders, missing paths, folders with
their own index page, file names in UTF-8, and paragraph mode followed
from document to document. The private server is set up as Debian's
(types by extension, index pages, the standard icons, ".ht*" refused)."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from urllib.parse import unquote_to_bytes

import served
from served import BIN, SOURCE
from test_browser import CHROMIUM, FLAGS, Text
from test_site import is_gif, links_of

sys.path.insert(0, os.path.join(SOURCE, "tools"))
import jdxbuild  # noqa: E402

PROGRAMS = ("nph-jdx2html", "nph-lsjdx", "nph-lsupload", "nph-image", "nph-viewfile")
# What the uploaded document stores besides its one picture.
PLANTED = ("EVIL.HTML", "X.PHP", ".htaccess")
UTF8_FOLDER = "자료"
UTF8_FILE = "한글 메모.txt"


def picture_paragraph(name):
    return {"text": [{"control": 11, "kind": 2, "name": name, "width": 1200, "height": 1200}]}


def stored_document(pictures):
    """A 3.0 document showing and storing the pictures given (name -> bytes)."""
    return jdxbuild.build({"version": "3.0", "title": "t",
                           "paragraphs": [picture_paragraph(n) for n in pictures],
                           "blocks": [{"id": 1, "name": n, "kind": "BMP", "data": d.hex()}
                                      for n, d in pictures.items()]})


class AdminSite(served.Site):
    """The sample site with what an administrator's tree holds besides."""

    def __init__(self):
        super().__init__()
        root = self.paths["docroot"]
        with open(os.path.join(root, "jdxdoc", "logo.bmp"), "rb") as f:
            self.logo = f.read()
        with open(os.path.join(root, "jdxdoc", "archive", "stamp.bmp"), "rb") as f:
            self.stamp = f.read()
        planted = {name: b"<script>alert(1)</script>\n" for name in PLANTED}
        files = {
            "upload/evil.jdx": stored_document(dict(planted, **{"X.PHP.BMP": self.logo})),
            "one/report.jdx": stored_document({"PIC.BMP": self.logo}),
            "two/report.jdx": stored_document({"PIC.BMP": self.stamp}),
            "admin/.htpasswd": b"admin:$apr1$secret\n",
            ".git/config": b"[core]\n\tsecret = 1\n",
            "index.html": b"<HTML>the site's own start page</HTML>\n",
            "withindex/index.html": b"<HTML>a folder's own page</HTML>\n",
            "withindex/notes.txt": b"listed beside the index page\n",
            UTF8_FOLDER + "/" + UTF8_FILE: "UTF-8 이름의 글\n".encode(),
        }
        for rel, data in files.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        for folder, dirs, names in os.walk(root):
            for name in dirs + names:
                path = os.path.join(folder, name)
                if not os.path.islink(path):
                    os.chmod(path, 0o755 if os.path.isdir(path) else 0o644)

    def log(self, name):
        with open(os.path.join(self.paths["site"], "logs", name), errors="replace") as f:
            return f.read()


def setUpModule():
    served.start_module(AdminSite)


class Admin(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.site = served.SITE
        for program in PROGRAMS:
            if not cls.site.has(program):
                raise unittest.SkipTest("%s is not built" % program)

    def get(self, url):
        return self.site.get(url)[:3]

    def images(self):
        return set(os.listdir(self.site.paths["images"]))

    def test_an_upload_plants_nothing(self):
        before = self.images()
        listing = self.get("/cgi-bin/nph-lsupload/upload/")[2]
        self.assertIn(b"evil.jdx </a>", listing)
        status, headers, page = self.get("/cgi-bin/nph-jdx2html/upload/evil.jdx")
        self.assertEqual(status, 200)
        written = self.images() - before
        # Only the picture is written, with one picture extension.
        self.assertEqual(written, {"upload_2fevil_2ejdx_2fx_2ephp.bmp"})
        self.assertEqual(re.findall(rb'<IMG SRC="([^"]*)"', page),
                         [b"/cgi-bin/nph-image/jdx_images/upload_2fevil_2ejdx_2fx_2ephp.bmp"])
        for name in sorted(written):
            with self.subTest(name=name):
                status, headers, _ = self.get("/jdx_images/" + name)
                self.assertEqual(status, 200)
                self.assertNotIn("html", headers.get("content-type", ""))
                self.assertNotIn("php", headers.get("content-type", ""))
        for name in ("upload.jdxevil.html", "evil.jdxevil.html", "evil.jdxx.php", "evil.jdx.htaccess"):
            self.assertEqual(self.get("/jdx_images/" + name)[0], 404)

    def test_protected_files_are_refused_and_left_out(self):
        for url in ("/cgi-bin/nph-viewfile/admin/.htpasswd", "/cgi-bin/nph-viewfile/.git/config",
                    "/cgi-bin/nph-viewfile/admin/x/../.htpasswd", "/cgi-bin/nph-image/admin/.htpasswd",
                    "/cgi-bin/nph-jdx2html/admin/.htpasswd", "/cgi-bin/nph-lsjdx/.git/",
                    "/admin/.htpasswd"):
            with self.subTest(url=url):
                status, _, body = self.get(url)
                self.assertIn(status, (403, 404))
                self.assertNotIn(b"secret", body)
        for url in ("/cgi-bin/nph-lsjdx/", "/cgi-bin/nph-lsjdx/admin/"):
            with self.subTest(url=url):
                body = self.get(url)[2]
                self.assertNotIn(b".git", body)
                self.assertNotIn(b".htpasswd", body)

    def test_the_export_copies_no_protected_file_and_keeps_pictures_apart(self):
        out = tempfile.mkdtemp(prefix="zel-admin-export-")
        self.addCleanup(shutil.rmtree, out, True)
        proc = subprocess.run([os.path.join(BIN, "jdx-export"), "--style", self.site.paths["style"],
                               self.site.paths["docroot"], out + "/site"], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=300)
        self.assertIn(proc.returncode, (0, 1), proc.stderr)
        exported = [os.path.relpath(os.path.join(p, n), out + "/site") for p, _, names in os.walk(out + "/site")
                    for n in names]
        self.assertEqual([p for p in exported if "/." in "/" + p and not p.startswith(".jdx-export")], [])
        pictures = {}
        for folder in ("one", "two"):
            name = "jdx_images/%s_2freport_2ejdx_2fpic.bmp.gif" % folder
            with open(os.path.join(out, "site", folder, "report.jdx.html"), "rb") as f:
                self.assertIn(b'SRC="../' + name.encode() + b'"', f.read())
            with open(os.path.join(out, "site", name), "rb") as f:
                pictures[folder] = f.read()
        self.assertNotEqual(pictures["one"], pictures["two"])

    def test_equal_document_names_show_their_own_pictures(self):
        shots = {}
        for folder, picture in (("one", self.site.logo), ("two", self.site.stamp)):
            page = self.get("/cgi-bin/nph-jdx2html/%s/report.jdx" % folder)[2]
            src = re.search(rb'<IMG SRC="([^"]*)"', page).group(1).decode()
            self.assertEqual(src, "/cgi-bin/nph-image/jdx_images/%s_2freport_2ejdx_2fpic.bmp" % folder)
            sent = self.get(src)[2]
            with open(os.path.join(self.site.paths["images"], src.rsplit("/", 1)[1]), "rb") as f:
                self.assertEqual(f.read(), picture)
            self.assertTrue(is_gif(sent))
            shots[folder] = self.screenshot("report-" + folder, "/cgi-bin/nph-jdx2html/%s/report.jdx" % folder)
        # Each page shows a picture in its own colours: the stamp's red and
        # the logo's blue.
        self.assertGreater(shots["two"].count((176, 24, 24)), 100)
        self.assertGreater(shots["one"].count((0, 71, 160)), 100)
        self.assertEqual(shots["one"].count((176, 24, 24)), 0)

    def test_missing_paths_answer_404_and_are_logged(self):
        for program, path in (("nph-jdx2html", "/jdxdoc/missing.jdx"), ("nph-lsjdx", "/missing/"),
                              ("nph-image", "/jdxdoc/missing.bmp"), ("nph-viewfile", "/jdxdoc/missing.txt")):
            with self.subTest(program=program):
                status, headers, body = self.get("/cgi-bin/" + program + path)
                self.assertEqual((status, headers.get("content-type")), (404, "text/html; charset=EUC-KR"))
                self.assertEqual(body.count(b"\n"), 1)
                self.assertIn("%s: %s: not found" % (program, path), self.wait_for_log(program + ": " + path))

    def test_the_top_and_a_folder_with_an_index_page_are_listed(self):
        top = self.get("/cgi-bin/nph-lsjdx/")[2]
        self.assertIn(b'<a href="/cgi-bin/nph-lsjdx/jdxdoc/"> jdxdoc </a>', top)
        self.assertNotIn(b"back.gif", top)
        folder = self.get("/cgi-bin/nph-lsjdx/withindex/")[2]
        self.assertIn(b"notes.txt </a>", folder)
        self.assertIn(b'<a href="/cgi-bin/nph-lsjdx/"> .. </a>', folder)

    def test_utf8_names_read_right_and_their_links_work(self):
        url = "/cgi-bin/nph-lsjdx/%s/" % "".join("%%%02X" % b for b in UTF8_FOLDER.encode())
        dom = Text()
        dom.feed(self.chromium("--dump-dom", "http://127.0.0.1:%d%s" % (self.site.port, url)).decode("utf-8"))
        self.assertIn(UTF8_FILE, dom.text())
        top = Text()
        top.feed(self.chromium("--dump-dom", "http://127.0.0.1:%d/cgi-bin/nph-lsjdx/" % self.site.port)
                 .decode("utf-8"))
        self.assertIn(UTF8_FOLDER, top.text())
        href = [h for h in links_of(self.get(url)[2]).hrefs if "nph-viewfile" in h][0]
        self.assertEqual(unquote_to_bytes(href).decode(), "/cgi-bin/nph-viewfile/%s/%s" % (UTF8_FOLDER, UTF8_FILE))
        status, headers, body = self.get(href)
        self.assertEqual((status, headers.get("content-type")), (200, "text/html; charset=UTF-8"))
        self.assertIn("UTF-8 이름의 글".encode(), body)

    def test_paragraph_mode_is_kept_from_document_to_document(self):
        page = self.get("/cgi-bin/nph-jdx2html/jdxdoc/welcome.jdx?mode=para")[2]
        others = [h for h in links_of(page).hrefs if "nph-jdx2html" in h and "welcome.jdx" not in h]
        self.assertTrue(others)
        self.assertTrue(all("?mode=para" in h for h in others), others)
        # The paragraph rendering names the Windows word processor.
        for href in others:
            with self.subTest(href=href):
                self.assertIn(b"Jdxw 96", self.get(href.split("#")[0])[2])

    def test_a_listing_costs_one_cgi_run_and_shows_its_icons(self):
        before = len(self.site.log("access.log").splitlines())
        self.screenshot("admin-listing", "/cgi-bin/nph-lsjdx/jdxdoc/")
        time.sleep(0.5)
        requests = self.site.log("access.log").splitlines()[before:]
        cgi = [r for r in requests if "/cgi-bin/" in r]
        icons = [r for r in requests if "/icons/" in r]
        self.assertEqual(len(cgi), 1, requests)
        self.assertTrue(icons, requests)
        for line in icons:
            self.assertRegex(line, r'"GET /icons/[a-z0-9]+\.gif HTTP/1\.1" (200|304) ')

    # Helpers

    def chromium(self, *args):
        profile = tempfile.mkdtemp(prefix="zel-chromium-")
        self.addCleanup(shutil.rmtree, profile, True)
        proc = subprocess.run([CHROMIUM] + FLAGS + ["--user-data-dir=" + profile] + list(args),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        self.assertEqual(proc.returncode, 0, proc.stderr[-2000:])
        return proc.stdout

    def screenshot(self, name, path):
        """The page as Chromium draws it: its pixels, kept as an artifact."""
        from PIL import Image
        os.makedirs(served.ARTIFACTS, exist_ok=True)
        shot = os.path.join(served.ARTIFACTS, name + ".png")
        self.chromium("--screenshot=" + shot, "--window-size=800,600",
                      "http://127.0.0.1:%d%s" % (self.site.port, path))
        with Image.open(shot) as image:
            return list(image.convert("RGB").getdata())

    def wait_for_log(self, text):
        for _ in range(50):
            log = self.site.log("error.log")
            if text in log:
                return log
            time.sleep(0.1)
        return self.site.log("error.log")


if __name__ == "__main__":
    unittest.main()
