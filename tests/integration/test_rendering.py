"""How the converter renders paragraphs, styles, lists, character shapes and
controls, in both modes; compressed documents; run as a web server runs it."""
import unittest

from harness import (HTTP_HEADER, Site, assert_every_truncation_fails_cleanly, font, jdxbuild, p, page_body, run,
                     unreadable_line)

STYLES = [{"name": "Normal"}, {"name": "H1 title"}, {"name": "ULI1"}, {"name": "ULI2"}, {"name": "Body"},
          {"name": "OLI2"}, {"name": "PRE code"}, {"name": "xHRx"}, {"name": "OLI1"}]
NORMAL, H1, ULI1, ULI2, BODY, OLI2, PRE, HR, OLI1 = range(9)


class Rendering(unittest.TestCase):
    def setUp(self):
        self.site = Site()

    def tearDown(self):
        self.site.close()

    def page(self, desc, para, name="a.jdx"):
        path = self.site.add(name, jdxbuild.build(desc))
        proc = run(self.site, "/docs/" + name, path, "mode=para" if para else None)
        self.assertEqual((proc.returncode, proc.stderr), (0, b""))
        return proc.stdout

    def body(self, desc, para):
        return page_body(self, self.page(desc, para))

    def check(self, cases, version="3.0"):
        for name, paragraphs, pre, para in cases:
            for mode, expected in ((False, pre), (True, para)):
                with self.subTest(case=name, para=mode, version=version):
                    desc = {"version": version, "styles": STYLES, "paragraphs": paragraphs}
                    self.assertEqual(self.body(desc, mode), expected)

    def test_paragraph_rules(self):
        self.check([
            ("left, right and centred paragraphs",
             [p("L", pshape={"align": 0}), p("R", pshape={"align": 2}), p("C", pshape={"align": 3})],
             b"\n<P>" + font(b"L") + b"\n<P ALIGN=RIGHT>" + font(b"R") + b"\n<P ALIGN=CENTER>" + font(b"C"),
             b"\n<P>" + font(b"L") + b"\n<P ALIGN=RIGHT>" + font(b"R") + b"\n<P ALIGN=CENTER>" + font(b"C")),
            ("an empty paragraph is a line break", [p("")], b" <BR>", b"\n<BR>"),
            ("a paragraph reusing the previous shape keeps its alignment",
             [p("a", pshape={"align": 2}), p("b", same_shape=True)],
             b"\n<P ALIGN=RIGHT>" + font(b"a") + b"\n<P ALIGN=RIGHT>" + font(b"b"),
             b"\n<P ALIGN=RIGHT>" + font(b"a") + b"\n<P ALIGN=RIGHT>" + font(b"b")),
            ("a heading",
             [p("T", style=H1)],
             b"<H1>\n<P>" + font(b"T") + b"</H1>",
             b"\n<H1>\n<P>" + font(b"T") + b"\n</H1>"),
            ("a PRE style is a comment in preformatted mode",
             [p("x", style=PRE)],
             b"<!PRE>\n<P>" + font(b"x") + b"<!/PRE>",
             b"\n<PRE>\n<P>" + font(b"x") + b"\n</PRE>"),
            ("an empty HR paragraph writes no line break",
             [p("", style=HR)], b"<HR> </HR>", b"\n<HR>\n\n</HR>"),
            ("nested lists close at a paragraph of another style",
             [p("a", style=ULI1), p("b", style=ULI2), p("c", style=ULI1), p("d", style=BODY), p("e")],
             b"<UL><LI>\n<P>" + font(b"a") + b"<UL><LI>\n<P>" + font(b"b") + b"</UL><LI>\n<P>" + font(b"c") +
             b"</UL>\n<P>" + font(b"d") + b"\n<P>" + font(b"e"),
             b"\n<UL>\n<LI>\n<P>" + font(b"a") + b"\n<UL>\n<LI>\n<P>" + font(b"b") + b"\n</UL>\n<LI>\n<P>" +
             font(b"c") + b"</UL>\n<P>" + font(b"d") + b"\n<P>" + font(b"e")),
            ("a default paragraph does not close a list; OLI2 opens two lists",
             [p("a", style=ULI1), p("b"), p("c", style=OLI2)],
             b"<UL><LI>\n<P>" + font(b"a") + b"\n<P>" + font(b"b") + b"<OL><LI>\n<P>" + font(b"c"),
             b"\n<UL>\n<LI>\n<P>" + font(b"a") + b"\n<P>" + font(b"b") + b"\n<OL>\n<LI>\n<P>" + font(b"c")),
            ("every list closes with the tag it was opened with",
             [p("a", style=OLI1), p("b", style=ULI2), p("c", style=OLI2), p("d", style=OLI1), p("e", style=BODY)],
             b"<OL><LI>\n<P>" + font(b"a") + b"<UL><LI>\n<P>" + font(b"b") + b"<LI>\n<P>" + font(b"c") +
             b"</UL><LI>\n<P>" + font(b"d") + b"</OL>\n<P>" + font(b"e"),
             b"\n<OL>\n<LI>\n<P>" + font(b"a") + b"\n<UL>\n<LI>\n<P>" + font(b"b") + b"\n\n<LI>\n<P>" +
             font(b"c") + b"\n</UL>\n<LI>\n<P>" + font(b"d") + b"</OL>\n<P>" + font(b"e")),
        ])

    def test_character_shapes(self):
        self.check([
            ("size, colour and attributes nest",
             [p("x", cshape={"size": 400, "color": 4, "attr": 0x0B})],
             b"\n<P><FONT SIZE=5 COLOR=RED><I><B><BLINK>x</BLINK></B></I></FONT>",
             b"\n<P><FONT SIZE=5 COLOR=RED><I><B><BLINK>x</BLINK></B></I></FONT>"),
            ("size classes at their edges",
             [p("ab", char_shapes=[{"size": 175}, {"size": 601}, None])],
             b"\n<P>" + font(b"a", 1) + font(b"b", 7),
             b"\n<P>" + font(b"a", 1) + font(b"b", 7)),
            ("bold and shadow open B twice",
             [p("x", cshape={"attr": 0x12})],
             b"\n<P>" + font(b"<B><B>x</B></B>"), b"\n<P>" + font(b"<B><B>x</B></B>")),
            ("a colour-only change closes and reopens the font",
             [p("ab", char_shapes=[{"attr": 1}, {"attr": 1, "color": 1}, None])],
             b"\n<P>" + font(b"<I>a</I>") + b"<FONT SIZE=3 COLOR=BLUE><I>b</I></FONT>",
             b"\n<P>" + font(b"<I>a</I>") + b"<FONT SIZE=3 COLOR=BLUE><I>b</I></FONT>"),
            ("characters before the first shape record have no markup",
             [p("ab", char_shapes=[1, {"attr": 2}, None])],
             b"\n<P>a" + font(b"<B>b</B>"),
             b"\n<P>a" + font(b"<B>b</B>")),
        ])

    def test_version_20_has_no_character_markup(self):
        self.check([("2.0 text", [p("x<", cshape={"size": 400})], b"\n<P>x&lt;", b"\n<P>x&lt;")], version="2.0")

    def test_controls_in_text(self):
        self.check([
            ("a tab", [p(["a", {"control": 9}, "b"])],
             b"\n<P>" + font(b"a") + b"\t" + font(b"b"), b"\n<P>" + font(b"a") + b"\t" + font(b"b")),
            ("a hidden comment carries markup raw",
             [p(["a", {"control": 15, "paragraphs": [p("<b>x</b>")]}, "c"])],
             b"\n<P>" + font(b"a") + b"<b>x</b>\n" + font(b"c"),
             b"\n<P>" + font(b"a") + b"<b>x</b>\n" + font(b"c")),
            ("header, footer and note text is not written",
             [p(["a", {"control": 16, "paragraphs": [p("head")]}, {"control": 17, "paragraphs": [p("note")]}, "c"])],
             b"\n<P>" + font(b"a") + font(b"c"), b"\n<P>" + font(b"a") + font(b"c")),
            ("codes 30 and 31 and silent fields write nothing",
             [p(["a", {"control": 30}, {"control": 20}, {"control": 23}, {"control": 24}, {"control": 26}, "b"])],
             b"\n<P>" + font(b"a") + font(b"b"), b"\n<P>" + font(b"a") + font(b"b")),
        ])

    def test_preformatted_lines_margins_and_indents(self):
        shape = {"left_margin": 1000, "indent": 250}
        self.check([
            ("margin, indent and a document line break",
             [p("abcdef", pshape=shape, lines=[0, 3])],
             b"\n<P>" + b" " * 2 + b" " * 8 + b"<FONT SIZE=3>abc\n" + b" " * 8 + b"def</FONT>",
             b"\n<P>" + font(b"abcdef")),
            ("a hanging indent writes no blanks",
             [p("ab", pshape={"left_margin": 250, "indent": -250})],
             b"\n<P>  " + font(b"ab"), b"\n<P>" + font(b"ab")),
            ("a wide control jumps over a line start",
             [p(["ab", {"control": 8, "year": 1997, "month": 3, "day": 1, "format": "2"}, "cd"], lines=[0, 3, 50])],
             b"\n<P>" + font(b"ab") + b"3" + font(b"cd"),
             b"\n<P>" + font(b"ab") + b"3" + font(b"cd")),
        ])

    def test_line_widths_follow_the_version(self):
        # In 2.0 code 12 is one unit wide, in 3.0 four: the line start at
        # position 3 falls on "c" in the first and inside the code in the second.
        for version, pre in (("2.0", b"\n<P>ab\nc"), ("3.0", b"\n<P>" + font(b"ab") + font(b"c"))):
            with self.subTest(version=version):
                desc = {"version": version, "paragraphs": [p(["ab", {"control": 12}, "c"], lines=[0, 3])]}
                self.assertEqual(self.body(desc, False), pre)

    def test_compressed_twins_give_identical_pages(self):
        paragraphs = [p("한글 제목", style=H1, pshape={"align": 3}), p("a", style=ULI1), p("b", style=ULI2),
                      p(["x", {"control": 9}, "y", {"control": 15, "paragraphs": [p("<i>c</i>")]}],
                        char_shapes=[{"color": 4}, None, None, None, None, {"attr": 3}] + [None] * 5),
                      p("z" * 9000, pshape={"left_margin": 500}, lines=[0, 4000, 8000])]
        for version in ("2.1", "3.0"):
            desc = {"version": version, "title": "압축", "author": "홍길동", "styles": STYLES,
                    "fonts": [["Myungjo"]], "paragraphs": paragraphs}
            if version == "3.0":
                desc["blocks"] = [{"id": 3, "hypertext": [{"target": "b.jdx"}]}, {"id": 7, "data": "00" * 20000}]
            for para in (False, True):
                with self.subTest(version=version, para=para):
                    plain = self.page(desc, para)
                    packed = self.page(dict(desc, compress=True), para, name="b.jdx")
                    self.assertGreater(len(plain), 9000)
                    self.assertEqual(packed, plain)

    def test_broken_compressed_bodies_answer_with_the_header(self):
        good = jdxbuild.build({"version": "3.0", "compress": True, "title": "t",
                               "paragraphs": [p("hello")], "blocks": [{"id": 9, "data": "01" * 100}]})
        corrupt = bytearray(good)
        for i in range(1166 + 10, len(corrupt)):
            corrupt[i] ^= 0x5A
        cases = {"corrupt": bytes(corrupt), "garbage tail": good[:1166] + b"\xff" * 64,
                 "no stream": good[:1166]}
        for name, data in cases.items():
            with self.subTest(name=name):
                path = self.site.add("c.jdx", data)
                proc = run(self.site, "/docs/c.jdx", path)
                self.assertEqual((proc.returncode, proc.stdout, proc.stderr),
                                 (0, HTTP_HEADER, unreadable_line("/docs/c.jdx")))
        path = self.site.add("c.jdx", good)
        out = run(self.site, "/docs/c.jdx", path).stdout
        self.assertIn(font(b"hello"), out)

    def test_truncated_compressed_document_at_every_offset(self):
        data = jdxbuild.build({"version": "2.1", "compress": True, "title": "t", "styles": STYLES,
                               "paragraphs": [p("가나다", style=ULI1), p(["a", {"control": 9}, "b"])]})
        assert_every_truncation_fails_cleanly(self, self.site, data)


if __name__ == "__main__":
    unittest.main()
