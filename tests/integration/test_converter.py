"""nph-jdx2html run as a web server runs it: CGI environment, no standard
input unless POST, exact bytes out."""
import os
import random
import unittest

from harness import (CSP_LINE, HTTP_HEADER, NOT_FOUND, Site, assert_every_truncation_fails_cleanly, euc, jdxbuild,
                     page, run, unreadable_line)


class ConverterTest(unittest.TestCase):
    def setUp(self):
        self.site = Site()

    def tearDown(self):
        self.site.close()

    def convert(self, desc, query=None, name="a.jdx", **kw):
        path = self.site.add(name, jdxbuild.build(desc))
        proc = run(self.site, "/docs/" + name, path, query, **kw)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(proc.stderr, b"")
        return proc.stdout

    def test_frame_of_every_version_in_both_modes(self):
        for version in ("2.0", "2.1", "3.0"):
            for query, para in ((None, False), ("mode=para", True)):
                with self.subTest(version=version, query=query):
                    out = self.convert({"version": version, "title": "시험 문서", "author": "홍길동"}, query)
                    self.assertEqual(out, page(euc("시험 문서"), para=para))

    def test_empty_title_is_untitled_and_title_text_is_escaped(self):
        self.assertEqual(self.convert({"version": "2.1"}), page(b"Untitled"))
        self.assertEqual(self.convert({"version": "3.0", "title": "a<b>&c"}), page(b"a&lt;b&gt;&amp;c"))

    def test_text_is_converted_to_euc_kr(self):
        out = self.convert({"version": "3.0", "title": "t",
                            "paragraphs": [{"text": "한글 <&> 漢字"}]})
        self.assertEqual(out, page(b"t", b"\n<P><FONT SIZE=3>" + euc("한글 &lt;&amp;&gt; 漢字") + b"</FONT>"))

    def test_body_attributes_header_and_footer(self):
        with open(os.path.join(self.site.root, "head.html"), "wb") as f:
            f.write(b"<A HREF=\"/cgi-bin/nph-jdx2html%s?mode=para\">%%para%d</A>%")
        with open(os.path.join(self.site.root, "foot.html"), "wb") as f:
            f.write(b"<HR>" + euc("끝"))
        self.site.write_style("bgcolor=#000066\nTEXT = #e6e8fa LINK=#FFFF00\nALINK=red\n"
                              "HEADER = %s/head.html\nFOOTER=%s/foot.html\n" % (self.site.root, self.site.root))
        out = self.convert({"version": "2.1", "title": "t"})
        self.assertEqual(out, page(b"t", body_attrs=b" BGCOLOR=#000066 TEXT=#e6e8fa LINK=#FFFF00 ALINK=red",
                                   header=b"<A HREF=\"/cgi-bin/nph-jdx2html/docs/a.jdx?mode=para\">%parad</A>",
                                   footer=b"<HR>" + euc("끝")))

    def test_mode_argument(self):
        cases = [("mode=para", True), ("mode=PARA", True), ("mode=Para", True), ("MODE=para", False),
                 ("mode=para&mode=x", False), ("mode=x&mode=para", True), ("", False), (None, False),
                 ("mode=pre", False)]
        for query, para in cases:
            with self.subTest(query=query):
                self.assertEqual(self.convert({"version": "2.0", "title": "t"}, query), page(b"t", para=para))

    def test_mode_from_a_post_body(self):
        out = self.convert({"version": "2.0", "title": "t"}, query="mode=x", method="POST", body=b"mode=para")
        self.assertEqual(out, page(b"t", para=True))

    def test_style_file_without_document_root(self):
        self.site.write_style()
        with open(self.site.style_path, "w") as f:
            f.write("CGI_PATH = /cgi-bin\n")
        for style in (self.site.style_path, os.path.join(self.site.root, "missing.sty")):
            path = self.site.add("a.jdx", jdxbuild.build({"version": "3.0"}))
            proc = run(self.site, "/docs/a.jdx", path, style=style)
            self.assertEqual(proc.returncode, 1)
            self.assertEqual(proc.stdout, b"HTTP/1.0 200 OK\nContent-type: text/text\n" + CSP_LINE + b"\n" +
                             euc("zelcgi.sty에서 DOCUMENT ROOT를 찾을 수 없습니다!\n"))

    def test_failures_answer_with_the_header_alone(self):
        docs = {
            "not.jdx": b"This is not a JDX document at all, just text.\n" * 10,
            "empty.jdx": b"",
            "refused.jdx": jdxbuild.build({"version": "3.0", "refused": 1, "title": "x"}),
            "badsig.jdx": jdxbuild.build({"version": "2.1", "signature_override":
                                          "4a445820446f63756d656e742046696c652056322e3130201a0102030406"}),
            "garbage.jdx": jdxbuild.signature("3.0") + bytes(random.Random(7).randrange(256) for _ in range(3000)),
            "noend.jdx": jdxbuild.build({"version": "3.0", "end_block": False}),
        }
        for name, data in docs.items():
            with self.subTest(name=name):
                path = self.site.add(name, data)
                proc = run(self.site, "/docs/" + name, path)
                self.assertEqual((proc.returncode, proc.stdout, proc.stderr),
                                 (0, HTTP_HEADER, unreadable_line("/docs/" + name)))
        # A pipe named like a document must not block the request; what is
        # not there at all is a 404.
        fifo = os.path.join(self.site.root, "pipe.jdx")
        os.mkfifo(fifo)
        hidden = self.site.add(".hidden.jdx", jdxbuild.build({"version": "3.0", "title": "x"}))
        missing = [None, os.path.join(self.site.root, "nothing.jdx"), hidden,
                   os.path.join(self.site.root, "docs", "..", "..", "x.jdx")]
        for path in missing + [os.path.join(self.site.root, "docs"), fifo]:
            with self.subTest(path=path):
                proc = run(self.site, "/docs/x.jdx", path)
                if path in missing:
                    self.assertEqual((proc.returncode, proc.stdout, proc.stderr),
                                     (0, NOT_FOUND, b"nph-jdx2html: /docs/x.jdx: not found\n"))
                else:
                    self.assertEqual((proc.returncode, proc.stdout, proc.stderr),
                                     (0, HTTP_HEADER, unreadable_line("/docs/x.jdx")))

    def test_truncation_at_every_offset(self):
        data = jdxbuild.build({"version": "3.0", "title": "제목", "author": "a",
                               "info_blocks": [{"id": 2, "data": "41"}],
                               "fonts": [["Gothic"]], "styles": [{"name": "H1"}],
                               "paragraphs": [{"text": "가<b", "char_shapes": [{"color": 4}, None, {"attr": 1}, None]},
                                              {"text": ""}],
                               "blocks": [{"id": 3, "hypertext": [{"target": "x.jdx"}]},
                                          {"id": 1, "name": "P.BMP", "kind": "BMP", "data": "424d"}]})
        full = self.convert({"version": "3.0"})  # warm-up: the program runs at all
        self.assertTrue(full.startswith(HTTP_HEADER))
        assert_every_truncation_fails_cleanly(self, self.site, data)


if __name__ == "__main__":
    unittest.main()
