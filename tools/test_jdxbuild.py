"""Checks of the document builder against bytes worked out by hand from the
record tables, so that the fixtures do not inherit a mistake of the builder."""

import glob
import json
import os
import random
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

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


def _body_start(version):
    """Offset of the first paragraph: font table counts and style count."""
    return FILE_PART + (10 if version == "2.0" else 14) + 2


def _head(version):
    return 37 if version == "2.0" else 43


class ControlTest(unittest.TestCase):
    def _stream(self, version, items):
        """(character count, stream bytes) of a one-paragraph body."""
        data = jdxbuild.build({"version": version, "paragraphs": [{"text": items}]})
        at = _body_start(version)
        head = _head(version)
        count = struct.unpack_from("<H", data, at + 1)[0]
        end = len(data) - head - (8 if version == "3.0" else 0)
        return count, data[at + head + 187 + 14:end]

    def test_units_counted_and_bytes_written(self):
        # "a", the control, the paragraph end: 2 units and 4 bytes around it.
        # The count follows the code table; the bytes follow the records.
        pic = {"control": 11, "drawing": [{"type": 1, "data": "0102"}]}
        cases = [
            ("2.0", {"control": 7}, 42, 84),
            ("3.0", {"control": 8}, 48, 96),
            ("2.0", {"control": 22}, 3, 6),
            ("2.1", {"control": 22}, 12, 24),
            ("2.0", {"control": 23}, 5, 10),
            ("3.0", {"control": 25}, 3, 6),
            ("2.1", {"control": 26}, 123, 246),
            ("2.0", {"control": 28}, 11, 22),
            ("2.1", {"control": 28}, 32, 64),
            ("3.0", {"control": 28}, 32, 64),
            ("2.1", {"control": 19}, 4, 8),
            ("3.0", {"control": 31}, 2, 4),
            # code 0 advances one unit even where the table lists 4
            ("3.0", {"control": 0}, 1, 2),
            # extended controls: the code word alone before 3.0 (code 27
            # counts 4 units there, yet nothing follows its code word)
            ("2.0", {"control": 12}, 1, 2),
            ("2.1", {"control": 27}, 4, 2),
            ("3.0", {"control": 12}, 4, 8),
            ("3.0", {"control": 5, "data": "aabbcc"}, 4, 8 + 3),
            ("3.0", {"control": 6, "bookmarks": [{"name": "a"}, {"name": "b"}]}, 4, 8 + 68),
            # heads: 4 units; what follows them lies outside the count
            ("2.1", {"control": 14}, 4, 8 + 84),
            ("2.0", {"control": 15}, 4, 8 + 8 + 37),
            ("2.1", {"control": 16}, 4, 8 + 10 + 43),
            ("3.0", {"control": 17, "paragraphs": [{"text": "x"}]}, 4,
             8 + 14 + (43 + 187 + 14 + 4) + 43),
            ("2.0", {"control": 11}, 4, 8 + 124 + 37),
            ("2.1", {"control": 11}, 4, 8 + 156 + 43),
            ("3.0", pic, 4, 8 + 348 + (28 + 92 + 12 + 2) + 43),
            ("2.1", {"control": 10, "cells": [{}, {}]}, 4, 8 + 84 + 2 * 27 + 3 * 43),
        ]
        for version, item, units, size in cases:
            with self.subTest(version=version, item=item):
                count, stream = self._stream(version, ["a", item])
                self.assertEqual(count, 2 + units)
                self.assertEqual(len(stream), 4 + size)
                self.assertEqual(stream[:4].hex(), "6100" + "%02x00" % item["control"])
                self.assertEqual(stream[-2:], b"\x0d\x00")

    def test_char_shapes_follow_the_counted_units(self):
        jdxbuild.build({"version": "2.1", "paragraphs": [
            {"text": [{"control": 9}], "char_shapes": [{}] + [None] * 4}]})
        with self.assertRaises(ValueError):
            jdxbuild.build({"version": "2.1", "paragraphs": [
                {"text": [{"control": 9}], "char_shapes": [{}, None]}]})

    def test_table_layout(self):
        count, stream = self._stream("2.1", [{
            "control": 10, "flags": 0x10, "margins": [1, 2, 3, 4], "width": 2000,
            "height": 900, "caption_pos": 1,
            "cells": [{"color": 4, "x": 100, "y": -2, "width": 200, "height": 50,
                       "valign": 1, "border": 2, "shading": 90,
                       "paragraphs": [{"text": "c"}]},
                      {}],
            "caption": [{"text": "k"}]}])
        self.assertEqual(count, 4 + 1)
        self.assertEqual(stream[:8].hex(), "0a00" "0000" "0000" "0a00")
        box = stream[8:92]
        self.assertEqual(box[14:16].hex(), "1000")
        self.assertEqual(box[34:46].hex(), "0100 0200 0300 0400 d007 8403".replace(" ", ""))
        self.assertEqual(box[70:72].hex(), "0100")
        self.assertEqual(box[80:82].hex(), "0200")
        self.assertEqual(box.count(0), 84 - 11)
        cell = stream[92:119]
        self.assertEqual(cell.hex(), "0000" "0400" "6400" "feff" "c800" "3200" "0000" "0000"
                                     "000000" "01" "02" "000000" "5a" "0000")
        self.assertEqual(stream[119:146], bytes(27))
        # cell 0: a paragraph of "c" and its end, then the empty header
        text = stream[146:]
        self.assertEqual(text[1:3].hex(), "0200")
        self.assertEqual(text[43 + 201:43 + 205].hex(), "6300" "0d00")
        rest = text[43 + 205:]
        self.assertEqual(rest[:43 * 2], bytes(86))       # end of cell 0, cell 1
        caption = rest[86:]
        self.assertEqual(caption[43 + 201:43 + 205].hex(), "6b00" "0d00")
        self.assertEqual(caption[43 + 205:], bytes(43) + b"\x0d\x00")

    def test_date_code_record(self):
        item = {"control": 8, "format": "0#", "year": 1998, "month": 3, "weekday": 0,
                "day": 22, "hour": -1, "minute": 5}
        _, stream = self._stream("3.0", [item])
        record = stream[:96]
        self.assertEqual(record[:6].hex(), "0800" "3000" "2300")
        self.assertEqual(record[6:82], bytes(76))
        self.assertEqual(record[82:96].hex(),
                         "ce07" "0300" "0000" "1600" "ffff" "0500" "0800")
        self.assertEqual(stream[96:], b"\x0d\x00")
        _, bad = self._stream("3.0", [dict(item, bad_check=True)])
        self.assertEqual(bad[:94], record[:94])
        self.assertNotEqual(bad[94:96], b"\x08\x00")
        self.assertEqual(len(bad), 98)

    def test_picture_records(self):
        # name offset, record size; in 3.0 the u32 extra length and the kind
        cases = [("2.0", 74, 124), ("2.1", 74, 156), ("3.0", 83, 348)]
        for version, name_at, size in cases:
            with self.subTest(version=version):
                _, stream = self._stream(version, [{
                    "control": 11, "anchor": 1, "wrap": 2, "flags": 1,
                    "margins": [142, 71, 0, 70], "width": 1800, "height": 900,
                    "name": "PIC1.PCX"}])
                rec = stream[8:8 + size]
                self.assertEqual(rec[8:10].hex(), "0102")
                self.assertEqual(rec[14:26].hex(), "0100" "0000" "8e00" "4700" "0000" "4600")
                self.assertEqual(rec[42:46].hex(), "0807" "8403")
                self.assertEqual(rec[name_at:name_at + 9], b"PIC1.PCX\x00")
                self.assertEqual(rec.count(0), size - 18)
        _, stream = self._stream("3.0", [{"control": 11, "extra_length": 5, "drawing": [
            {"type": 6, "values": [7], "data": "ff"}, {"type": 2, "skip": "ee", "data2": "dd"}]}])
        rec = stream[8:356]
        self.assertEqual(rec[:4].hex(), "05000000")
        self.assertEqual(rec[74], 3)
        objs = stream[356 + 28:]
        self.assertEqual(objs[:6].hex(), "58000000" "0600")          # size 88, type 6
        self.assertEqual(objs[92:101].hex(), "07000000" "01000000" "ff")
        second = objs[101:]
        self.assertEqual(second[:6].hex(), "59000000" "0200")        # size 89
        self.assertEqual(second[92:102].hex(), "ee" "00000000" "01000000" "dd")

    def test_refused_items(self):
        cases = [
            ("2.1", {"control": 13}), ("2.1", {"control": 32}),
            ("2.1", {"control": 5, "data": "aa"}),        # no data before 3.0
            ("3.0", {"control": 5, "bookmarks": []}),     # bookmarks are code 6
            ("2.1", {"control": 11, "kind": 2}),          # kind is a 3.0 field
            ("3.0", {"control": 8, "number": 1}),
            ("3.0", {"control": 7, "format": "x" * 41}),
            ("2.0", {"control": 28, "numbers": [1] * 8}),
        ]
        for version, item in cases:
            with self.subTest(version=version, item=item), self.assertRaises(ValueError):
                jdxbuild.build({"version": version, "paragraphs": [{"text": [item]}]})


class CompressTest(unittest.TestCase):
    def test_compressed_twin(self):
        # Two equal long paragraphs lie more than 4096 bytes apart: a stream
        # that refers back further does not decode with a 4096-byte window.
        rng = random.Random(5)
        long_text = "".join(chr(0x41 + rng.randrange(26)) for _ in range(2500))
        for version in ("2.1", "3.0"):
            desc = {"version": version, "info_blocks": [{"id": 1, "data": "00"}],
                    "fonts": [["Gothic"]], "styles": [{"name": "s"}],
                    "paragraphs": [{"text": long_text}, {"text": [
                        "x", {"control": 10, "cells": [{"paragraphs": [{"text": "c"}]}]}]},
                                   {"text": long_text}],
                    "tail": "0102"}
            if version == "3.0":
                desc["blocks"] = [{"id": 3, "hypertext": [{"target": "a"}]}]
            with self.subTest(version=version):
                plain = jdxbuild.build(desc)
                packed = jdxbuild.build(dict(desc, compress=True, compressed_tail="ffee"))
                start = FILE_PART + 5
                self.assertEqual(plain[154], 0)
                self.assertEqual(packed[154], 1)
                self.assertEqual(packed[:154], plain[:154])
                self.assertEqual(packed[155:start], plain[155:start])
                z = zlib.decompressobj(-15)
                self.assertEqual(z.decompress(packed[start:]), plain[start:])
                self.assertTrue(z.eof)
                self.assertEqual(z.unused_data, b"\xff\xee")
                # In small pieces every reference goes through the decoder's
                # window, so one further back than 4096 bytes is an error.
                z = zlib.decompressobj(-12)
                out = b"".join(z.decompress(packed[i:i + 64])
                               for i in range(start, len(packed), 64))
                self.assertEqual(out, plain[start:])
                cut = jdxbuild.build(dict(desc, compress=True, truncate=start + 10))
                self.assertEqual(cut, packed[:start + 10])

    def test_flag_and_refusals(self):
        self.assertEqual(jdxbuild.build({"version": "2.1", "compress": True,
                                         "compress_flag": 7})[154], 7)
        for desc in ({"version": "2.0", "compress": True},
                     {"version": "2.1", "compressed_tail": "00"}):
            with self.subTest(desc=desc), self.assertRaises(ValueError):
                jdxbuild.build(desc)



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
