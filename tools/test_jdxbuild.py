"""Checks of the document builder against bytes worked out by hand from the
record tables, so that the fixtures do not inherit a mistake of the builder."""

import glob
import json
import os
import struct
import subprocess
import sys
import tempfile
import unittest

import jdxbuild

HERE = os.path.dirname(os.path.abspath(__file__))
DOCS = os.path.join(HERE, "..", "tests", "docs")

# Header 158, summary 1008.
FILE_PART = 158 + 1008


class SignatureTest(unittest.TestCase):
    def test_signatures(self):
        tail = b"\x1a\x01\x02\x03\x04\x05"
        for version, text in [("2.0", b"JDX Document File V2.00 "),
                              ("2.1", b"JDX Document File V2.10 "),
                              ("3.0", b"JDX Document File V3.00 ")]:
            with self.subTest(version=version):
                self.assertEqual(jdxbuild.build({"version": version})[:30], text + tail)

    def test_override_and_unknown_version(self):
        data = jdxbuild.build({"version": "2.1", "signature_override": "4a44582000"})
        self.assertEqual(data[:30], b"JDX \x00" + bytes(25))
        with self.assertRaises(ValueError):
            jdxbuild.build({"version": "2.5"})


class LengthTest(unittest.TestCase):
    """Total lengths: header, summary, info, font counts, styles, body."""

    def test_lengths(self):
        hyper = {"target": "a", "label": "x"}
        cases = [
            # 5 empty font tables, style count, empty paragraph header (37)
            ({"version": "2.0"}, FILE_PART + 10 + 2 + 37),
            # 7 empty font tables, style count, empty header (43)
            ({"version": "2.1"}, FILE_PART + 14 + 2 + 43),
            # ... and the end block head (8)
            ({"version": "3.0"}, FILE_PART + 14 + 2 + 43 + 8),
            ({"version": "3.0", "end_block": False}, FILE_PART + 14 + 2 + 43),
            ({"version": "2.1", "end_of_body": False}, FILE_PART + 14 + 2),
            # info entry: id, length, 2 data bytes; ignored for 2.0
            ({"version": "2.1", "info_blocks": [{"id": 1, "data": "aabb"}]},
             FILE_PART + 6 + 14 + 2 + 43),
            ({"version": "2.0", "info_blocks": [{"id": 1, "data": "aabb"}]},
             FILE_PART + 10 + 2 + 37),
            # a 40-byte font name; StyleRec21 238, StyleRec20 232
            ({"version": "2.1", "fonts": [[], ["Times"]], "styles": [{"name": "s"}]},
             FILE_PART + 14 + 40 + 2 + 238 + 43),
            ({"version": "2.0", "styles": [{"name": "s"}, {"name": "t"}]},
             FILE_PART + 10 + 2 + 2 * 232 + 37),
            # paragraph "ab": header, pStyleExtended 187, one Line 14, 3 units
            ({"version": "2.0", "paragraphs": [{"text": "ab"}]},
             FILE_PART + 10 + 2 + (37 + 187 + 14 + 6) + 37),
            ({"version": "2.1", "paragraphs": [{"text": "ab", "same_shape": True,
                                                "lines": [0, 1]}]},
             FILE_PART + 14 + 2 + (43 + 28 + 6) + 43),
            # per-character list: byte 0 + 31-byte shape, then two bytes 1
            ({"version": "3.0", "paragraphs": [{"text": "ab",
                                                "char_shapes": [{}, None, None]}]},
             FILE_PART + 14 + 2 + (43 + 187 + 14 + 34 + 6) + 43 + 8),
            ({"version": "3.0", "blocks": [{"id": 3, "hypertext": [hyper, hyper]}]},
             FILE_PART + 14 + 2 + 43 + 8 + 1234 + 8),
            ({"version": "3.0", "blocks": [{"id": 1, "name": "p", "kind": "GIF",
                                            "data": "474946"}]},
             FILE_PART + 14 + 2 + 43 + 8 + 35 + 8),
            ({"version": "3.0", "truncate": 1000}, 1000),
        ]
        for desc, length in cases:
            with self.subTest(desc=desc):
                self.assertEqual(len(jdxbuild.build(desc)), length)


class HeaderFieldTest(unittest.TestCase):
    def test_header_offsets(self):
        data = jdxbuild.build({
            "version": "2.1", "refused": 0x1234, "compress_flag": 1,
            "info_blocks": [{"id": 7, "data": "01020304"}, {"id": 8, "data": ""}],
            "header_fields": [{"offset": 30, "width": 4, "value": -2}]})
        self.assertEqual(data[126:128], b"\x34\x12")
        self.assertEqual(data[154:156], b"\x01\x00")
        self.assertEqual(data[156:158], b"\x0c\x00")          # 8 + 4
        self.assertEqual(data[30:34], b"\xfe\xff\xff\xff")
        self.assertEqual(data[FILE_PART:FILE_PART + 12],
                         bytes.fromhex("0700 0400 01020304 0800 0000"))

    def test_info_length_override_and_2_0(self):
        self.assertEqual(jdxbuild.build({"version": "2.0", "info_blocks": [
            {"id": 1, "data": "00"}]})[156:158], b"\x00\x00")
        self.assertEqual(jdxbuild.build({"version": "2.0", "info_length": 9})[156:158],
                         b"\x09\x00")

    def test_summary(self):
        data = jdxbuild.build({"version": "2.0", "title": "가A", "author": "나"})
        summary = data[158:158 + 1008]
        self.assertEqual(summary[:6], bytes.fromhex("6188 4100 0000"))
        self.assertEqual(summary[224:228], bytes.fromhex("6190 0000"))
        self.assertEqual(summary.count(0), 1008 - 5)
        raw = jdxbuild.build({"version": "2.0",
                              "summary_codes": {"title": [0xFFFF] * 112}})
        self.assertEqual(raw[158 + 222:158 + 226], b"\xff\xff\x00\x00")
        with self.assertRaises(ValueError):
            jdxbuild.build({"version": "2.0", "title": "x" * 112})


class ParagraphTest(unittest.TestCase):
    def test_2_1_paragraph_bytes(self):
        data = jdxbuild.build({"version": "2.1", "paragraphs": [{
            "text": "A가", "style": 2,
            "cshape": {"size": 300, "fonts": [1, 2, 3, 4, 5, 6, 7], "color": 4, "attr": 3},
            "pshape": {"left_margin": 1000, "indent": -250, "align": 3},
            "lines": [0, 2]}]})
        at = FILE_PART + 14 + 2
        head = ("00" "0300" "0200" "00" "00" "00000000" "02"
                "2c01" "01020304050607" + "00" * 15 + "04" "00" "03" "0000" "0000")
        self.assertEqual(data[at:at + 43].hex(), head)
        pshape = data[at + 43:at + 43 + 187]
        self.assertEqual(pshape[:12].hex(), "e803" "0000" "06ff" "00000000" "00" "03")
        self.assertEqual(pshape.count(0), 187 - 5)
        lines = data[at + 230:at + 258]
        self.assertEqual(lines, bytes(14) + b"\x02\x00" + bytes(12))
        self.assertEqual(data[at + 258:at + 264].hex(), "4100" "6188" "0d00")
        self.assertEqual(data[at + 264:], bytes(43))

    def test_2_0_header_and_char_shapes(self):
        data = jdxbuild.build({"version": "2.0", "paragraphs": [{
            "text": ["x", 9, {"raw": [1, 2, 3]}], "no_end": True, "same_shape": True,
            "cshape": {"size": 0x0102}, "lines": [],
            "char_shapes": [{"raw": "ff" * 25}, None, 5, None, None]}]})
        at = FILE_PART + 10 + 2
        self.assertEqual(data[at:at + 37].hex(),
                         "01" "0500" "0000" "01" "00" "00000000" "00" "0201" + "00" * 23)
        rest = data[at + 37:]
        self.assertEqual(rest[:26], b"\x00" + b"\xff" * 25)
        self.assertEqual(rest[26:30], b"\x01\x05\x01\x01")
        self.assertEqual(rest[30:40].hex(), "7800" "0900" "0100" "0200" "0300")
        with self.assertRaises(ValueError):
            jdxbuild.build({"version": "2.1", "paragraphs": [
                {"text": "ab", "char_shapes": [None]}]})


class BlockTest(unittest.TestCase):
    def test_hypertext_record(self):
        data = jdxbuild.build({"version": "3.0", "blocks": [{"id": 3, "hypertext": [
            {"target": "b.jdx", "label": "가나", "kind": 2}]}]})
        at = FILE_PART + 14 + 2 + 43
        self.assertEqual(data[at:at + 8].hex(), "03000000" "69020000")   # 617
        rec = data[at + 8:at + 8 + 617]
        self.assertEqual(rec[:6], b"b.jdx\x00")
        self.assertEqual(rec[256:262].hex(), "6188" "6190" "0000")
        self.assertEqual(rec[614], 2)
        self.assertEqual(rec.count(0), 617 - 5 - 4 - 1)
        self.assertEqual(data[at + 625:], bytes(8))

    def test_picture_and_stated_length(self):
        data = jdxbuild.build({"version": "3.0", "end_block": False, "blocks": [
            {"id": 1, "name": "pic1", "kind": "BMP", "data": "424d"},
            {"id": 9, "length": -1, "data": "aa"}]})
        at = FILE_PART + 14 + 2 + 43
        self.assertEqual(data[at:at + 8].hex(), "01000000" "22000000")    # 34
        self.assertEqual(data[at + 8:at + 42],
                         b"pic1" + bytes(12) + b"BMP" + bytes(13) + b"BM")
        self.assertEqual(data[at + 42:].hex(), "09000000" "ffffffff" "aa")
        with self.assertRaises(ValueError):
            jdxbuild.build({"version": "2.1", "blocks": [{"id": 9, "data": ""}]})


class TextCodeTest(unittest.TestCase):
    def test_codes(self):
        cases = [
            ("A", 0x41), ("~", 0x7E),
            ("가", 0x8861), ("힝", 0xD3B7),          # first, last KS syllable
            ("똠", 0x99B1),                          # syllable outside KS
            ("ㄱ", 0x8841), ("ㅏ", 0x8461), ("ㄳ", 0x8444),
            ("\u1100", 0x8841), ("\u1161", 0x8461), ("\u11aa", 0x8444),
            ("\u3000", 0x3401), ("★", 0x343A),      # row A1
            ("ㆍ", 0x357D),                          # old letter: row A4, col FD
            ("А", 0x3761),                           # Cyrillic, row AC
            ("ぁ", 0x1F01), ("ァ", 0x1F61),
            ("伽", 0x4000), ("詰", 0x5317),          # first, last Hanja
        ]
        for ch, code in cases:
            with self.subTest(ch=ch):
                self.assertEqual(jdxbuild.encode_text(ch), [code])

    def test_refused_characters(self):
        for ch in ["\u0109", "\n", "\U0001F600"]:
            with self.subTest(ch=ch), self.assertRaises(ValueError):
                jdxbuild.encode_text(ch)


class ExampleTest(unittest.TestCase):
    def test_examples_build_and_cli_agrees(self):
        paths = sorted(glob.glob(os.path.join(DOCS, "*.json")))
        for path in paths:
            with self.subTest(path=os.path.basename(path)):
                with open(path, encoding="utf-8") as f:
                    desc = json.load(f)
                expected = jdxbuild.build(desc)
                self.assertEqual(expected[:30], jdxbuild.signature(desc["version"]))
                with tempfile.TemporaryDirectory() as tmp:
                    out = os.path.join(tmp, "out.jdx")
                    subprocess.run([sys.executable, os.path.join(HERE, "jdxbuild.py"),
                                    path, "-o", out], check=True)
                    with open(out, "rb") as f:
                        self.assertEqual(f.read(), expected)


if __name__ == "__main__":
    unittest.main()
