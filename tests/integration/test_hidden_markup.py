"""Markup in hidden comments, on the converter's page and on the exporter's:
hostile rows leave nothing that runs, safe formatting passes unchanged, the
style file's HIDDEN_HTML switch and CSP key do what they say."""
import os
import shutil
import subprocess
import tempfile
import unittest

import hostile_markup
from harness import BIN, CSP_LINE, HTTP_HEADER, Site, font, jdxbuild, page_body, run
from hostile_markup import HOSTILE, dangers, document, file_name

EXPORT = os.path.join(BIN, "jdx-export")
DEFAULT_POLICY = b"script-src 'none'; object-src 'none'; base-uri 'none'"

# (name, hidden comments, text between the first two, the body between the
# start anchor and the body's end, preformatted rendering).
SAFE = [
    ("bold", [["<b>bold</b>"]], None, b"<b>bold</b>\n"),
    ("a link", [["<a href=\"http://example.com/a?b=1&amp;c=2\">link</a>"]], None,
     b"<a href=\"http://example.com/a?b=1&amp;c=2\">link</a>\n"),
    ("a picture", [["<img src=\"pic.gif\" alt=\"p\" width=\"10\" height=\"20\">"]], None,
     b"<img src=\"pic.gif\" alt=\"p\" width=\"10\" height=\"20\">\n"),
    ("a table opened and closed in separate comments",
     [["<table border=\"1\"><tr><td>"], ["</td></tr></table>"]], "cell",
     b"<table border=\"1\"><tr><td>\n" + font(b"cell") + b"</td></tr></table>\n"),
]


def body_of(hidden):
    return b"\n<P>" + font(b"before ") + hidden + font(b" after")


class HiddenMarkup(unittest.TestCase):
    def setUp(self):
        self.site = Site()
        self.out = tempfile.mkdtemp(prefix="zel-export-out-")

    def tearDown(self):
        self.site.close()
        shutil.rmtree(self.out, ignore_errors=True)

    def style(self, extra):
        self.site.write_style(extra)

    def add(self, rows):
        """The documents of rows (name, comments[, between]) in the site's
        docs folder; their names."""
        names = []
        for row in rows:
            name = file_name(row[0])
            between = row[2] if len(row) > 2 else None
            self.site.add(name, jdxbuild.build(document(row[1], between)))
            names.append(name)
        return names

    def converted(self, name):
        proc = run(self.site, "/docs/" + name, os.path.join(self.site.root, "docs", name))
        self.assertEqual((proc.returncode, proc.stderr), (0, b""), name)
        return proc.stdout

    def exported(self):
        """The site's docs exported with its style file: page bytes by name."""
        env = {"PATH": "/usr/bin:/bin"}
        for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            if key in os.environ:
                env[key] = os.environ[key]
        proc = subprocess.run([EXPORT, "--style", self.site.style_path, os.path.join(self.site.root, "docs"),
                               self.out], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=300)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        pages = {}
        for name in os.listdir(self.out):
            if name.endswith(".jdx.html"):
                with open(os.path.join(self.out, name), "rb") as f:
                    pages[name[:-len(".html")]] = f.read()
        return pages

    def test_hostile_rows_leave_nothing_that_runs(self):
        names = self.add(HOSTILE)
        pages = self.exported()
        for (row, _), name in zip(HOSTILE, names):
            with self.subTest(row=row):
                cgi = self.converted(name)
                self.assertTrue(cgi.startswith(HTTP_HEADER), cgi[:200])
                self.assertEqual(dangers(cgi), [], cgi)
                self.assertIn(b"<TITLE>" + hostile_markup.TITLE.encode() + b"</TITLE>", cgi)
                self.assertEqual(dangers(pages[name]), [], pages[name])

    def test_safe_markup_passes_unchanged(self):
        names = self.add(SAFE)
        pages = self.exported()
        for (row, _, _, hidden), name in zip(SAFE, names):
            with self.subTest(row=row):
                self.assertEqual(page_body(self, self.converted(name)), body_of(hidden))
                self.assertIn(body_of(hidden), pages[name])

    def test_raw_passes_markup_as_it_is_under_the_policy(self):
        self.style("HIDDEN_HTML = raw\n")
        script = "<ScRiPt>%s</sCrIpT>" % hostile_markup.SET_TITLE
        name, = self.add([("raw", [[script]])])
        cgi = self.converted(name)
        self.assertTrue(cgi.startswith(HTTP_HEADER), cgi[:200])
        self.assertEqual(page_body(self, cgi), body_of(script.encode() + b"\n"))
        # The checker sees what the filter would have removed.
        self.assertEqual(dangers(cgi), ["a script element"])
        self.assertIn(body_of(script.encode() + b"\n"), self.exported()[name])

    def test_text_shows_markup_escaped(self):
        self.style("HIDDEN_HTML = text\n")
        name, = self.add([("text", [["<b>x</b> & <script>"]])])
        expected = body_of(b"&lt;b&gt;x&lt;/b&gt; &amp; &lt;script&gt;\n")
        self.assertEqual(page_body(self, self.converted(name)), expected)
        self.assertIn(expected, self.exported()[name])

    def test_policy_on_answers_and_exported_pages(self):
        for extra, policy in (("", DEFAULT_POLICY), ("CSP = script-src 'self'\n", b"script-src 'self'")):
            with self.subTest(policy=policy):
                self.style(extra)
                name, = self.add([("policy", [["<b>x</b>"]])])
                cgi = self.converted(name)
                header = cgi[:cgi.index(b"\n\n") + 1]
                self.assertEqual(header, b"HTTP/1.0 200\nContent-type: text/html; charset=EUC-KR\nContent-Security-Policy: " +
                                 policy + b"\n")
                page = self.exported()[name]
                meta = b"<META HTTP-EQUIV=\"Content-Security-Policy\" CONTENT=\"" + policy + b"\">\n"
                self.assertTrue(page.startswith(b"<HTML>\n<HEAD>\n" + meta), page[:200])
        self.assertEqual(CSP_LINE, b"Content-Security-Policy: " + DEFAULT_POLICY + b"\n")


if __name__ == "__main__":
    unittest.main()
