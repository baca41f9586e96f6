"""Hostile markup in hidden comments, read by headless Chromium. Every row's
payload would set the page's title; the title must stay the document's.

Each row is loaded alone from the converter under Apache (the markup filter
and the policy header together). One document holding every row is then
loaded with one defence turned off at a time (HIDDEN_HTML = raw under the
default policy; the filter under a policy that allows inline script), from
the converter and as the exporter's page (its policy in a META, read from a
file), so that either defence alone keeps the script from running; with
both turned off the title changes, which shows that the check sees a
script that runs."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import served
from test_browser import CHROMIUM, Text, chromium

sys.path.insert(0, os.path.join(served.SOURCE, "tests", "integration"))
from hostile_markup import HOSTILE, PWNED, TITLE, document, file_name  # noqa: E402

jdxbuild = served.sitebuild.jdxbuild
EXPORT = os.path.join(served.BIN, "jdx-export")
ALL = "all-rows.jdx"
INLINE_SCRIPT = "CSP = script-src 'unsafe-inline'\n"
RAW = "HIDDEN_HTML = raw\n"


def setUpModule():
    if not os.path.exists(CHROMIUM):
        raise unittest.SkipTest("Chromium is not installed")
    served.start_module()


def every_row():
    """One document whose hidden comments are every row's, in turn."""
    return document([comment for _, comments in HOSTILE for comment in comments])


class Hostile(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.site = served.SITE
        cls.profile = tempfile.mkdtemp(prefix="zel-chromium-")
        cls.scratch = tempfile.mkdtemp(prefix="zel-hostile-")
        os.chmod(cls.scratch, 0o755)
        cls.folder = os.path.join(cls.site.paths["docroot"], "hostile")
        os.makedirs(cls.folder, exist_ok=True)
        os.chmod(cls.folder, 0o755)
        docs = {file_name(name): document(comments) for name, comments in HOSTILE}
        docs[ALL] = every_row()
        for name, desc in docs.items():
            path = os.path.join(cls.folder, name)
            with open(path, "wb") as f:
                f.write(jdxbuild.build(desc))
            os.chmod(path, 0o644)
        with open(cls.site.paths["style"], encoding="utf-8") as f:
            cls.style = f.read()

    @classmethod
    def tearDownClass(cls):
        cls.restyle("")
        shutil.rmtree(cls.folder, ignore_errors=True)
        shutil.rmtree(cls.profile, ignore_errors=True)
        shutil.rmtree(cls.scratch, ignore_errors=True)

    @classmethod
    def restyle(cls, extra):
        """The served site's style file with extra lines (every request reads it)."""
        with open(cls.site.paths["style"], "w", encoding="utf-8") as f:
            f.write(cls.style + extra)

    def title(self, url):
        dom = Text()
        dom.feed(chromium(self.profile, "--dump-dom", url).decode("utf-8", "replace"))
        return dom.title.strip()

    def served_title(self, name):
        return self.title("http://127.0.0.1:%d/cgi-bin/nph-jdx2html/hostile/%s" % (self.site.port, name))

    def exported_title(self, extra):
        """The title of the exported page of every row, exported with the
        served style file and extra lines."""
        out = os.path.join(self.scratch, "out")
        shutil.rmtree(out, ignore_errors=True)
        style = os.path.join(self.scratch, "zelcgi.sty")
        with open(style, "w", encoding="utf-8") as f:
            f.write(self.style + extra)
        proc = subprocess.run([EXPORT, "--style", style, self.folder, out], stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        return self.title("file://" + os.path.join(out, ALL + ".html"))

    def test_no_row_runs_on_a_served_page(self):
        self.restyle("")
        for name, _ in HOSTILE:
            with self.subTest(row=name):
                self.assertEqual(self.served_title(file_name(name)), TITLE)

    def test_either_defence_alone_stops_every_row(self):
        for extra, expected in (("", TITLE), (RAW, TITLE), (INLINE_SCRIPT, TITLE), (RAW + INLINE_SCRIPT, PWNED)):
            with self.subTest(style=extra):
                self.restyle(extra)
                self.assertEqual(self.served_title(ALL), expected)
                self.assertEqual(self.exported_title(extra), expected)
        self.restyle("")


if __name__ == "__main__":
    unittest.main()
