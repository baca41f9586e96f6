"""Tables, hyperlink buttons, pictures, lines, bookmarks, fields and embedded
picture files, through the converter run as a web server runs it."""
import os
import re
import shutil
import unittest
import urllib.parse

from harness import (HTTP_HEADER, Site, assert_every_truncation_fails_cleanly, font, jdxbuild, p, page_body, run,
                     unreadable_line)


def cell(x, y, w, h, text, **kw):
    d = {"x": x, "y": y, "width": w, "height": h, "paragraphs": [p(text)]}
    d.update(kw)
    return d


def stored(target, kind):
    """A link of kind 2 stores its target after one leading character."""
    return "*" + target if kind == 2 else target


def box(cells, width, height=100, **kw):
    d = {"control": 10, "cells": cells, "width": width, "height": height}
    d.update(kw)
    return d


def td(text, attrs=b" VALIGN=TOP WIDTH=50%", pre=False):
    inner = b"\n<P>" + font(text)
    return b"\n<TD" + attrs + b">" + (b"<PRE>" + inner + b"</PRE>" if pre else inner) + b"</TD>"


class Controls(unittest.TestCase):
    def setUp(self):
        self.site = Site()

    def tearDown(self):
        self.site.close()

    def convert(self, desc, para=False, name="a.jdx", path_info=None):
        path = self.site.add(name, jdxbuild.build(desc))
        path_info = path_info or "/docs/" + name
        proc = run(self.site, path_info, path, "mode=para" if para else None)
        # A document that stops the conversion is named in the error log.
        said = unreadable_line(path_info) if proc.stdout == HTTP_HEADER else b""
        self.assertEqual((proc.returncode, proc.stderr), (0, said))
        return proc.stdout

    def body(self, desc, para=False, **kw):
        return page_body(self, self.convert(desc, para, **kw))

    def check(self, cases, version="3.0", blocks=None):
        for name, paragraphs, para, expected in cases:
            with self.subTest(case=name, para=para):
                desc = {"version": version, "paragraphs": paragraphs}
                if blocks is not None:
                    desc["blocks"] = blocks
                self.assertEqual(self.body(desc, para), expected)

    # Tables

    def test_tables(self):
        grid = [cell(0, 0, 100, 50, "a"), cell(100, 0, 100, 50, "b"), cell(0, 50, 100, 50, "c"),
                cell(100, 50, 100, 50, "d")]
        table_tag = b"\n<TABLE BORDER=0 CELLPADDING=0 WIDTH=13 HEIGHT=6>"
        self.check([
            ("2 x 2 grid, preformatted", [p([box(grid, 200)])], False,
             b"\n<P>\n</PRE>" + table_tag + td(b"a", pre=True) + td(b"b", pre=True) + b"\n<TR>" +
             td(b"c", pre=True) + td(b"d", pre=True) + b"\n<CAPTION ALIGN=BOTTOM></CAPTION>\n\n</TABLE>\n<PRE>"),
            ("2 x 2 grid with a caption on top, paragraph mode",
             [p([box(grid, 200, caption_pos=1, caption=[p("cap")])])], True,
             b"\n<P>" + table_tag + td(b"a") + td(b"b") + b"\n<TR>" + td(b"c") + td(b"d") +
             b"\n<CAPTION>\n<P>" + font(b"cap") + b"</CAPTION>\n\n</TABLE>"),
            ("every cell attribute",
             [p([box([cell(0, 0, 100, 50, "1", valign=1, shading=90, color=0, border=2),
                      cell(100, 0, 100, 50, "2", valign=2, shading=89, color=4),
                      cell(200, 0, 100, 50, "3", shading=95, color=9),
                      cell(300, 0, 100, 50, "4", shading=100, color=7)],
                     400, 50, margins=[250, 0, 100, 0])])], True,
             b"\n<P>\n<TABLE BORDER=2 CELLPADDING=17 WIDTH=27 HEIGHT=3>" +
             td(b"1", b" VALIGN=MIDDLE BGCOLOR=BLACK WIDTH=25%") + td(b"2", b" WIDTH=25%") +
             td(b"3", b" VALIGN=TOP WIDTH=25%") + td(b"4", b" VALIGN=TOP BGCOLOR=WHITE WIDTH=25%") +
             b"\n<CAPTION ALIGN=BOTTOM></CAPTION>\n\n</TABLE>"),
            ("spans",
             [p([box([cell(0, 0, 100, 100, "L"), cell(100, 0, 100, 50, "R1"), cell(100, 50, 100, 50, "R2"),
                      cell(0, 100, 200, 50, "W")], 200, 150)])], True,
             b"\n<P>\n<TABLE BORDER=0 CELLPADDING=0 WIDTH=13 HEIGHT=10>" +
             td(b"L", b" VALIGN=TOP ROWSPAN=2 WIDTH=50%") + td(b"R1") + b"\n<TR>" + td(b"R2") + b"\n<TR>" +
             td(b"W", b" VALIGN=TOP COLSPAN=2 WIDTH=100%") + b"\n<CAPTION ALIGN=BOTTOM></CAPTION>\n\n</TABLE>"),
            ("a table in a centred paragraph, preformatted",
             [p([box([cell(0, 0, 100, 50, "x")], 100, 50)], pshape={"align": 3})], False,
             b"\n<P ALIGN=CENTER>\n</PRE>\n<CENTER>\n<TABLE BORDER=0 CELLPADDING=0 WIDTH=6 HEIGHT=3>" +
             td(b"x", b" VALIGN=TOP WIDTH=100%", pre=True) +
             b"\n<CAPTION ALIGN=BOTTOM></CAPTION>\n\n</TABLE>\n</CENTER>\n<PRE>\n<P ALIGN=CENTER>"),
            ("a box without cells writes nothing",
             [p([box([], 100, 50, caption=[p("hidden")])])], False, b"\n<P>"),
            ("a box of width 0 writes no percentages",
             [p([box([cell(0, 0, 100, 50, "z")], 0, 50)])], True,
             b"\n<P>\n<TABLE BORDER=0 CELLPADDING=0 WIDTH=0 HEIGHT=3>" + td(b"z", b" VALIGN=TOP") +
             b"\n<CAPTION ALIGN=BOTTOM></CAPTION>\n\n</TABLE>"),
            ("a nested table",
             [p([box([{"x": 0, "y": 0, "width": 100, "height": 50,
                       "paragraphs": [p([box([cell(0, 0, 50, 50, "in")], 50, 50)])]}], 100, 50)])], True,
             b"\n<P>\n<TABLE BORDER=0 CELLPADDING=0 WIDTH=6 HEIGHT=3>\n<TD VALIGN=TOP WIDTH=100%>\n<P>"
             b"\n<TABLE BORDER=0 CELLPADDING=0 WIDTH=3 HEIGHT=3>" + td(b"in", b" VALIGN=TOP WIDTH=100%") +
             b"\n<CAPTION ALIGN=BOTTOM></CAPTION>\n\n</TABLE></TD>\n<CAPTION ALIGN=BOTTOM></CAPTION>\n\n</TABLE>"),
        ])

    def test_hyperlink_targets(self):
        cases = [
            ("other.jdx", 0, "top", b"/cgi-bin/nph-jdx2html/docs/other.jdx#top"),
            ("", 2, "", b"/cgi-bin/nph-jdx2html/docs/a.jdx"),
            ("sub/Deep.JDX", 2, "", b"/cgi-bin/nph-jdx2html/docs/deep.jdx"),
            ("/abs\\Dir\\X.jdx", 2, "", b"/cgi-bin/nph-jdx2html/docs/x.jdx"),
            ("C:\\DOC\\X.JDX", 2, "", b"FILE:///C:\\DOC\\X.JDX"),
            ("|net|share", 2, "", b"FILE:///|net|share"),
            ("http://www.x.kr/A.jdx", 2, "", b"/cgi-bin/nph-jdx2html/docs/a.jdx"),
            ("MAILTO:kim@x.kr", 0, "m", b"mailto:kim@x.kr"),
            ('a"<b>&.jdx', 0, 'x"y', b"/cgi-bin/nph-jdx2html/docs/a&quot;&lt;b&gt;&amp;.jdx#x&quot;y"),
            # Names reach the link as the KS bytes of the file, percent-encoded.
            ("100%#1.jdx", 2, "", b"/cgi-bin/nph-jdx2html/docs/100%25%231.jdx"),
            ({"johab": "다음.JDX"}, 0, "", b"/cgi-bin/nph-jdx2html/docs/" +
             urllib.parse.quote("다음.jdx", encoding="euc_kr").encode() + b"#"),
        ]
        for target, kind, label, href in cases:
            with self.subTest(target=target):
                button = box([cell(0, 0, 100, 50, "go")], 100, 50, flags=0x10, caption=[p("hidden")])
                desc = {"version": "3.0", "paragraphs": [p([button])],
                        "blocks": [{"id": 3, "hypertext": [{"target": stored(target, kind), "kind": kind,
                                                            "label": label}]}]}
                self.assertEqual(self.body(desc), b"\n<P><A HREF=\"" + href + b"\">" + font(b"go") + b"</A>")

    def test_buttons_use_the_table_in_order_and_fall_back_to_tables(self):
        button = box([cell(0, 0, 100, 50, "go")], 100, 50, flags=0x10)
        blocks = [{"id": 3, "hypertext": [{"target": "*one.jdx", "kind": 2}, {"target": "*two.jdx", "kind": 2}]}]
        out = self.body({"version": "3.0", "paragraphs": [p([button]), p([button]), p([button])],
                         "blocks": blocks}, True)
        self.assertEqual(out.count(b"<A HREF"), 2)
        self.assertLess(out.index(b"one.jdx"), out.index(b"two.jdx"))
        self.assertIn(b"<TABLE", out)  # the third button finds no entry left
        # Without a hypertext table (2.1) a button is an ordinary table.
        out = self.body({"version": "2.1", "paragraphs": [p([button])]}, True)
        self.assertIn(b"<TABLE", out)

    def test_boxes_nested_in_cells_leave_the_outer_box_alone(self):
        # Empty boxes inside a button's cells must not make the button take
        # another hyperlink entry (there is one), nor a table open a second table.
        empty = box([], 100, 50)
        cells = [dict(cell(x, 0, 100, 50, ""), paragraphs=[p([t, empty])]) for x, t in ((0, "a"), (100, "b"))]
        blocks = [{"id": 3, "hypertext": [{"target": "one.jdx", "label": "L"}]}]
        for flags in (0x10, 0):
            for para in (False, True):
                with self.subTest(flags=flags, para=para):
                    out = self.body({"version": "3.0", "paragraphs": [p([box(cells, 200, 50, flags=flags)])],
                                     "blocks": blocks}, para)
                    if flags:
                        self.assertEqual(out.count(b"<A HREF"), 1)
                        # Paragraph mode is handed on to the linked document.
                        self.assertIn(b"one.jdx?mode=para#L\">" if para else b"one.jdx#L\">", out)
                    else:
                        self.assertEqual((out.count(b"<TABLE"), out.count(b"</TABLE>")), (1, 1))

    def test_boxes_inside_hidden_text_keep_it_hidden(self):
        picture = {"control": 11, "name": "P.PCX", "width": 100, "height": 100, "caption": [p("caption")]}
        table = box([cell(0, 0, 100, 50, "cell")], 100, 50)
        for code, inner in ((17, picture), (16, table), (15, table)):
            for para in (False, True):
                with self.subTest(code=code, para=para):
                    out = self.body({"version": "2.1", "paragraphs": [
                        p(["before ", {"control": code, "paragraphs": [p(["in", inner, "SECRET"])]}, " after"])]}, para)
                    # A hidden comment's text is written raw up to its first control.
                    if code != 15:
                        self.assertNotIn(b"SECRET", out)
                    self.assertNotIn(b"TABLE", out)
                    self.assertTrue(out.endswith(font(b" after")), out)

    def test_truncated_table_document_never_crashes(self):
        grid = [cell(0, 0, 100, 50, "a"), cell(100, 0, 100, 50, "b", shading=95, color=2)]
        data = jdxbuild.build({"version": "3.0", "paragraphs": [
            p([box(grid, 200, caption=[p("c")])]),
            p([box([cell(0, 0, 100, 50, "l")], 100, 50, flags=0x10)])],
            "blocks": [{"id": 3, "hypertext": [{"target": "x.jdx"}]}]})
        assert_every_truncation_fails_cleanly(self, self.site, data)

    # Pictures, lines, bookmarks and fields

    def picture(self, version, **fields):
        d = {"control": 11, "name": "PIC1.PCX", "width": 1800, "height": 900, "margins": [142, 71, 0, 70],
             "caption": [p("hidden")]}
        if version == "3.0":
            d["kind"] = 0
        d.update(fields)
        return d

    def test_pictures(self):
        img = b'<IMG SRC="/cgi-bin/nph-image/images/docs_2fa_2ejdx_2fpic1.pcx" WIDTH=122 HEIGHT=61 HSPACE=2 ALIGN=BOTTOM>'
        for version in ("2.0", "2.1", "3.0"):
            self.check([
                ("a picture", [p([self.picture(version)])], False, b"\n<P>" + img),
                ("a picture, paragraph mode", [p([self.picture(version)])], True, b"\n<P>\n" + img),
                ("border, floating, vertical space",
                 [p([self.picture(version, flags=1, anchor=1, wrap=2, margins=[0, 0, 0, 142])])], False,
                 b'\n<P><IMG SRC="/cgi-bin/nph-image/images/docs_2fa_2ejdx_2fpic1.pcx" BORDER=1 WIDTH=122 HEIGHT=61 VSPACE=2'
                 b' ALIGN=LEFT>'),
                ("a hostile name is reduced to its last part",
                 [p([self.picture(version, name="..\\../X.BMP")])], False,
                 b'\n<P><IMG SRC="/cgi-bin/nph-image/images/docs_2fa_2ejdx_2fx.bmp" WIDTH=122 HEIGHT=61 HSPACE=2'
                 b' ALIGN=BOTTOM>'),
                ("a name that leaves nothing writes no IMG", [p([self.picture(version, name="a/..")])], False,
                 b"\n<P>"),
                ("markup in a name is encoded", [p([self.picture(version, name='Q"<.GIF')])], False,
                 b'\n<P><IMG SRC="/cgi-bin/nph-image/images/docs_2fa_2ejdx_2fq_22_3c.gif" WIDTH=122 HEIGHT=61'
                 b' HSPACE=2 ALIGN=BOTTOM>'),
                ("a name nph-image does not send writes no IMG", [p([self.picture(version, name="X.HTML")])], False,
                 b"\n<P>"),
            ], version=version)

    def test_drawings_are_consumed_and_not_shown(self):
        drawing = [{"type": 1, "data": "00" * 5}, {"type": 6, "data": "01"}, {"type": 9, "data": "02", "data2": "0304"}]
        self.check([
            ("a drawing", [p(["a", self.picture("3.0", kind=3, drawing=drawing), "b"])], False,
             b"\n<P>" + font(b"a") + font(b"b")),
            ("a linked object", [p([self.picture("3.0", kind=1, extra="00" * 10)])], False, b"\n<P>"),
        ])
        # Objects that need 4 bytes more than the extra data stop the conversion.
        size = 28 + 92 + 12 + 5
        desc = {"version": "3.0", "paragraphs": [
            p([self.picture("3.0", kind=3, drawing=[{"type": 1, "data": "00" * 5}], extra_length=size - 4)])]}
        self.assertEqual(self.convert(desc), HTTP_HEADER)

    def test_lines(self):
        def line(x1, y1, x2, y2, thickness=0):
            return p([{"control": 14, "x1": x1, "y1": y1, "x2": x2, "y2": y2, "thickness": thickness}])
        self.check([
            ("full width", [line(0, 500, 11281, 500, 30)], False, b"\n<P><HR SIZE=2 ALIGN=LEFT>"),
            ("drawn right to left", [line(11281, 500, 0, 500, 30)], False, b"\n<P><HR SIZE=2 ALIGN=LEFT>"),
            ("half width, indented", [line(2000, 0, 7641, 0)], False, b"\n<P><HR WIDTH=50%>"),
            ("rising 250 units", [line(0, 0, 5000, 250)], False, b"\n<P><HR WIDTH=44% ALIGN=LEFT>"),
            ("rising 251 units", [line(0, 0, 5000, 251)], False, b"\n<P>"),
        ])

    def test_bookmarks_dates_and_numbers(self):
        def mark(name, kind):
            return {"control": 6, "bookmarks": [{"name": name, "kind": kind}]}

        def date(fmt):
            return {"control": 8, "format": fmt, "year": 1997, "month": 3, "weekday": 6, "day": 22, "hour": 14,
                    "minute": 5}

        def outline(kind, level, numbers):
            return {"control": 28, "kind": kind, "level": level, "numbers": numbers}
        self.check([
            ("a point bookmark", [p([mark("top", 0)])], False, b'\n<P><A NAME="top"></A>'),
            ("a range", [p([mark("r", 1), "x", mark("r", 2)])], False, b'\n<P><A NAME="r">' + font(b"x") + b"</A>"),
            ("a bookmark name is escaped", [p([mark('a"<', 0)])], False, b'\n<P><A NAME="a&quot;&lt;"></A>'),
            ("a date", [p([date("1.02.03 #, ^ $:05")])], False, b"\n<P>1997.03.22 22nd, Sat. 14:05"),
            ("automatic numbers", [p([{"control": 18, "number": 5}, {"control": 19, "number": 7}])], False,
             b"\n<P> 5"),
            ("outline numbers", [p([outline(1, 2, [3, 0, 2]), outline(1, 0, [0]), outline(0, 1, [4, 4])])],
             False, b"\n<P>3.1.2.1."),
        ])
        # Bookmark data that is no whole number of records stops the conversion.
        desc = {"version": "3.0", "paragraphs": [p([{"control": 6, "data": "00" * 35}])]}
        self.assertEqual(self.convert(desc), HTTP_HEADER)

    def test_outline_numbers_of_20_documents(self):
        self.check([("2.0 outline", [p([{"control": 28, "kind": 1, "level": 1, "numbers": [2, 3]}])], False,
                     b"\n<P>2.3.")], version="2.0")

    # Embedded picture files

    def images(self):
        folder = os.path.join(self.site.root, "images")
        return sorted(os.listdir(folder)) if os.path.isdir(folder) else []

    def test_embedded_pictures_are_saved_under_the_published_names(self):
        bmp = os.urandom(20000)
        gif = b"GIF89a" + os.urandom(100)
        desc = {"version": "3.0", "paragraphs": [p([self.picture("3.0", kind=2, name="PIC1.BMP"),
                                                   self.picture("3.0", kind=2, name="Logo.gif")])],
                "blocks": [{"id": 1, "name": "PIC1.BMP", "kind": "BMP", "data": bmp.hex()},
                           {"id": 1, "name": "Logo.gif", "kind": "GIF", "data": gif.hex()},
                           {"id": 1, "name": "EMPTY.PCX", "kind": "PCX", "data": ""}]}
        out = self.convert(desc, name="Report.jdx")
        # The document's path in the tree is part of every name.
        self.assertIn(b'SRC="/cgi-bin/nph-image/images/docs_2fReport_2ejdx_2fpic1.bmp"', out)
        self.assertIn(b'SRC="/cgi-bin/nph-image/images/docs_2fReport_2ejdx_2flogo.gif"', out)
        self.assertEqual(self.images(), ["docs_2fReport_2ejdx_2fempty.pcx", "docs_2fReport_2ejdx_2flogo.gif",
                                         "docs_2fReport_2ejdx_2fpic1.bmp"])
        folder = os.path.join(self.site.root, "images")
        with open(os.path.join(folder, "docs_2fReport_2ejdx_2fpic1.bmp"), "rb") as f:
            self.assertEqual(f.read(), bmp)
        with open(os.path.join(folder, "docs_2fReport_2ejdx_2flogo.gif"), "rb") as f:
            self.assertEqual(f.read(), gif)
        self.assertEqual(os.path.getsize(os.path.join(folder, "docs_2fReport_2ejdx_2fempty.pcx")), 0)

    def test_only_pictures_are_written_and_named_safely(self):
        # Apache honours every extension of a name: nothing written may end
        # in anything but one picture extension, and only a written picture
        # gets an IMG.
        cases = [
            # stored name, written file (None: nothing), IMG source
            ("EVIL.HTML", None),
            ("X.PHP", None),
            (".htaccess", None),
            ("NOEXT", None),
            ("X.PHP.BMP", "docs_2fa_2ejdx_2fx_2ephp.bmp"),
            ("a b<c>.Gif", "docs_2fa_2ejdx_2fa_20b_3cc_3e.gif"),
            ("..\\up.pcx", "docs_2fa_2ejdx_2fup.pcx"),
        ]
        for stored_name, written in cases:
            with self.subTest(name=stored_name):
                shutil.rmtree(os.path.join(self.site.root, "images"), ignore_errors=True)
                os.mkdir(os.path.join(self.site.root, "images"))
                desc = {"version": "3.0", "paragraphs": [p([self.picture("3.0", kind=2, name=stored_name)])],
                        "blocks": [{"id": 1, "name": stored_name, "kind": "BMP", "data": "424d00"}]}
                out = self.convert(desc)
                self.assertEqual(self.images(), [written] if written else [])
                sources = re.findall(rb'<IMG SRC="([^"]*)"', out)
                self.assertEqual(sources, [b"/cgi-bin/nph-image/images/" + written.encode()] if written else [])

    def test_pictures_of_equal_documents_in_two_folders_stay_apart(self):
        for folder, data in (("one", "424d01"), ("two", "424d02")):
            os.makedirs(os.path.join(self.site.root, "docs", folder), exist_ok=True)
            desc = {"version": "3.0", "paragraphs": [p([self.picture("3.0", kind=2, name="PIC.BMP")])],
                    "blocks": [{"id": 1, "name": "PIC.BMP", "kind": "BMP", "data": data}]}
            self.convert(desc, name=folder + "/report.jdx")
        with open(os.path.join(self.site.root, "images", "docs_2fone_2freport_2ejdx_2fpic.bmp"), "rb") as f:
            self.assertEqual(f.read(), bytes.fromhex("424d01"))
        with open(os.path.join(self.site.root, "images", "docs_2ftwo_2freport_2ejdx_2fpic.bmp"), "rb") as f:
            self.assertEqual(f.read(), bytes.fromhex("424d02"))

    def test_every_link_follows_cgi_path(self):
        # Pictures and links to documents alike start with CGI_PATH.
        self.site.write_style("CGI_PATH = /zel/cgi\n")
        button = box([cell(0, 0, 100, 50, "go")], 100, 50, flags=0x10)
        desc = {"version": "3.0", "paragraphs": [p([self.picture("3.0"), button])],
                "blocks": [{"id": 3, "hypertext": [{"target": "b.jdx"}]}]}
        out = self.convert(desc)
        self.assertIn(b'<IMG SRC="/zel/cgi/nph-image/images/docs_2fa_2ejdx_2fpic1.pcx"', out)
        self.assertIn(b'<A HREF="/zel/cgi/nph-jdx2html/docs/b.jdx', out)
        self.assertNotIn(b"/cgi-bin/", out)

    def test_names_equal_but_for_case_and_a_picture_shown_twice(self):
        # Picture names are case-blind: two stored names that differ only by
        # case are one file (the last stored), and every IMG that names it
        # leads there.
        desc = {"version": "3.0", "paragraphs": [p([self.picture("3.0", kind=2, name="PIC.BMP"),
                                                   self.picture("3.0", kind=2, name="pic.bmp"),
                                                   self.picture("3.0", kind=2, name="PIC.BMP")])],
                "blocks": [{"id": 1, "name": "PIC.BMP", "kind": "BMP", "data": "424d01"},
                           {"id": 1, "name": "pic.bmp", "kind": "BMP", "data": "424d02"}]}
        out = self.convert(desc)
        self.assertEqual(self.images(), ["docs_2fa_2ejdx_2fpic.bmp"])
        with open(os.path.join(self.site.root, "images", "docs_2fa_2ejdx_2fpic.bmp"), "rb") as f:
            self.assertEqual(f.read(), bytes.fromhex("424d02"))
        self.assertEqual(re.findall(rb'<IMG SRC="([^"]*)"', out),
                         [b"/cgi-bin/nph-image/images/docs_2fa_2ejdx_2fpic.bmp"] * 3)

    def test_linked_pictures_fall_back_on_the_flat_name(self):
        # A picture the document only names: the folder-qualified name when
        # that file is there, else the flat name of earlier versions when
        # that one is, else the qualified name.
        folder = os.path.join(self.site.root, "images")
        os.makedirs(folder, exist_ok=True)
        desc = {"version": "3.0", "paragraphs": [p([self.picture("3.0", kind=0, name="C:\\LOGO.BMP")])]}
        qualified, flat = "docs_2fa_2ejdx_2flogo.bmp", "a.jdxlogo.bmp"
        for present, shown in (([], qualified), ([flat], flat), ([flat, qualified], qualified)):
            with self.subTest(present=present):
                for name in os.listdir(folder):
                    os.unlink(os.path.join(folder, name))
                for name in present:
                    open(os.path.join(folder, name), "wb").close()
                out = self.convert(desc)
                self.assertIn(b'<IMG SRC="/cgi-bin/nph-image/images/' + shown.encode() + b'"', out)

    def test_korean_picture_and_document_names_link_to_the_saved_file(self):
        # The page is EUC-KR and the server decodes percent-escapes to bytes:
        # the link carries the saved file's name, which holds no byte above
        # 127.
        name = {"johab": "그림.bmp"}
        desc = {"version": "3.0", "paragraphs": [p([self.picture("3.0", kind=2, name=name)])],
                "blocks": [{"id": 1, "name": name, "kind": "BMP", "data": "424d00"}]}
        document = "보고서.jdx".encode("euc_kr")
        out = self.convert(desc, path_info=os.fsdecode(b"/docs/" + document))
        src = re.search(rb'SRC="/cgi-bin/nph-image/images/([^"]*)"', out).group(1)
        self.assertEqual([os.fsencode(n) for n in self.images()],
                         [urllib.parse.unquote_to_bytes(src.decode("ascii"))])
        escaped = "".join("_%02x" % b for b in document.replace(b".jdx", b""))
        picture = "".join("_%02x" % b for b in "그림".encode("euc_kr"))
        self.assertEqual(self.images()[0], "docs_2f" + escaped + "_2ejdx_2f" + picture + ".bmp")

    def test_hostile_picture_names_stay_in_the_picture_directory(self):
        blocks = [{"id": 1, "name": name, "kind": "BMP", "data": "424d00"}
                  for name in ("../../x.bmp", "a/b.bmp", "..", "/", "c\\d.bmp")]
        before = set(os.listdir(self.site.root))
        self.convert({"version": "3.0", "blocks": blocks})
        self.assertEqual(set(os.listdir(self.site.root)), before)
        self.assertEqual(self.images(), ["docs_2fa_2ejdx_2fb.bmp", "docs_2fa_2ejdx_2fd.bmp", "docs_2fa_2ejdx_2fx.bmp"])

    def test_unwritable_picture_directory(self):
        # Blocks after the picture are still read: the button finds its link.
        desc = {"version": "3.0", "paragraphs": [p([box([cell(0, 0, 100, 50, "go")], 100, 50, flags=0x10)])],
                "blocks": [{"id": 1, "name": "P.BMP", "kind": "BMP", "data": "424d" * 5000},
                           {"id": 3, "hypertext": [{"target": "*next.jdx", "kind": 2}]}]}
        for image_path in ("/missing", "/docs/a.jdx"):
            with self.subTest(image_path=image_path):
                self.site.write_style("IMAGE_PATH = %s\n" % image_path)
                out = self.convert(desc)
                self.assertIn(b'<A HREF="/cgi-bin/nph-jdx2html/docs/next.jdx">', out)
                self.assertEqual(self.images(), [])
                self.assertEqual(os.listdir(os.path.join(self.site.root, "docs")), ["a.jdx"])


if __name__ == "__main__":
    unittest.main()
