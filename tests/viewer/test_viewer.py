"""nph-viewfile run as a web server runs it: exact bytes out."""
import os
import subprocess
import unittest

from harness import BIN, CSP_LINE, Site, euc

VIEWFILE = os.path.join(BIN, "nph-viewfile")


def run(site, translated=None, style=None):
    # The server passes its document root, which counts when the style file names none.
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "REQUEST_METHOD": "GET",
           "ZELCGI_STY": style if style is not None else site.style_path, "PATH_INFO": "/docs/t.txt",
           "DOCUMENT_ROOT": site.root}
    for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
        if key in os.environ:
            env[key] = os.environ[key]
    if translated is not None:
        env["PATH_TRANSLATED"] = translated
    return subprocess.run([VIEWFILE], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=60)


def page(text, attrs=b"", charset=b"EUC-KR"):
    return (b"HTTP/1.0 200 OK\nContent-type: text/html; charset=" + charset + b"\n" + CSP_LINE + b"\n<HTML>\n\n<BODY " +
            attrs + b" >\n<PRE>\n" + text + b"</PRE>\n</BODY> </HTML>\n")


NOT_FOUND = (b"HTTP/1.0 404 Not Found\nContent-type: text/html; charset=EUC-KR\n" + CSP_LINE + b"\n"
             b"<HTML><HEAD><TITLE>404 Not Found</TITLE></HEAD><BODY>Not Found</BODY></HTML>\n")


class ViewerTest(unittest.TestCase):
    def setUp(self):
        self.site = Site()

    def tearDown(self):
        self.site.close()

    def view(self, translated, **kw):
        proc = run(self.site, translated, **kw)
        self.assertEqual((proc.returncode, proc.stderr), (0, b""))
        return proc.stdout

    def test_file_inside_pre(self):
        big = b"<p>" + euc("가") * 40000 + b"&\n"  # longer than one read block
        cases = [
            # name, file, shown
            ("empty", b"", b""),
            ("plain", b"line one\nline two\n", b"line one\nline two\n"),
            ("markup", b"<script>alert('x')</script> a&b > c\n", b"&lt;script&gt;alert('x')&lt;/script&gt; a&amp;b &gt; c\n"),
            ("entity_stays_text", b"&amp; &lt;\n", b"&amp;amp; &amp;lt;\n"),
            ("nul_and_controls", b"a\0b\r\n\x1b[0m\0", b"a\0b\r\n\x1b[0m\0"),
            ("euc_kr", euc("한글 <문서> 보기\n"), euc("한글 &lt;문서&gt; 보기\n")),
            ("no_final_line_feed", b"last", b"last"),
            ("big", big, big.replace(b"&", b"&amp;").replace(b"<", b"&lt;").replace(b">", b"&gt;")),
        ]
        for name, data, shown in cases:
            with self.subTest(name=name):
                path = self.site.add("t.txt", data)
                self.assertEqual(self.view(path), page(shown))

    def test_charset_follows_the_text(self):
        # A text in UTF-8 beyond ASCII is declared as UTF-8; everything else
        # is the pages' EUC-KR.
        cases = [
            ("utf-8", "한글 <b>\n".encode(), "한글 &lt;b&gt;\n".encode(), b"UTF-8"),
            ("ascii", b"plain\n", b"plain\n", b"EUC-KR"),
            ("euc-kr", euc("한글\n"), euc("한글\n"), b"EUC-KR"),
            ("cut character", "한".encode()[:2], "한".encode()[:2], b"EUC-KR"),
            ("overlong", b"\xc0\xaf", b"\xc0\xaf", b"EUC-KR"),
        ]
        for name, data, shown, charset in cases:
            with self.subTest(name=name):
                path = self.site.add("t.txt", data)
                self.assertEqual(self.view(path), page(shown, charset=charset))

    def test_missing_or_hidden_file_is_not_found(self):
        # A pipe, or a device reached through a link, must neither block nor
        # stream without end; what is not there, or hidden, is a 404 with a
        # line for the error log.
        fifo = os.path.join(self.site.root, "pipe.txt")
        os.mkfifo(fifo)
        os.symlink("/dev/zero", os.path.join(self.site.root, "zero.txt"))
        hidden = self.site.add(".htpasswd", b"admin:secret\n")
        for translated in (fifo, os.path.join(self.site.root, "zero.txt"), os.path.join(self.site.root, "docs")):
            with self.subTest(translated=translated):
                self.assertEqual(self.view(translated), page(b""))
        for translated in (None, os.path.join(self.site.root, "missing.txt"), hidden,
                           os.path.join(self.site.root, "docs", ".git", "..", ".htpasswd")):
            with self.subTest(translated=translated):
                proc = run(self.site, translated)
                self.assertEqual((proc.returncode, proc.stdout, proc.stderr),
                                 (0, NOT_FOUND, b"nph-viewfile: /docs/t.txt: not found\n"))

    def test_body_attributes_from_the_style_file(self):
        path = self.site.add("t.txt", b"x")
        cases = [
            ("bgcolor = #000066\nTEXT=#e6e8fa\n", b" BGCOLOR=#000066 TEXT=#e6e8fa"),
            ("ALINK=red\nVLINK=navy\nLINK=blue\nTEXT=white\nBGCOLOR=black\nBACKGROUND=/bg.gif\n",
             b" BACKGROUND=/bg.gif BGCOLOR=black TEXT=white LINK=blue VLINK=navy ALINK=red"),
            ("HEADER = /etc/passwd\nFOOTER = /etc/passwd\n", b""),
        ]
        for style, attrs in cases:
            with self.subTest(style=style):
                self.site.write_style(style)
                self.assertEqual(self.view(path), page(b"x", attrs))
        self.assertEqual(self.view(path, style=os.path.join(self.site.root, "missing.sty")), page(b"x"))


if __name__ == "__main__":
    unittest.main()
