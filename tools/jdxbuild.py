#!/usr/bin/env python3
"""Build JDX documents (versions 2.0, 2.1, 3.0) from a short description.

This is the source of the project's test documents.  It is deliberately
independent of the C++ reader: every field is written with struct.pack_into
at its own byte offset (little-endian); the reader's layout descriptors are
never used here, so a wrong descriptor in the reader shows up as a test
failure instead of being copied into the fixtures.

Usage
-----
    python3 tools/jdxbuild.py DESC.json -o OUT.jdx      (no -o: stdout)

    import jdxbuild
    data = jdxbuild.build({"version": "2.1", "paragraphs": [{"text": "x"}]})
    codes = jdxbuild.encode_text("가A")     # -> [0x8861, 0x41]

Description (a dict, or a JSON object for the command line)
-----------------------------------------------------------
Every key is optional except "version".  "hex" values are hex strings
(spaces allowed).  An "8-bit text" value is a str of code points below 256
(written as Latin-1), or {"hex": "..."} for raw bytes, or {"johab": str} for
Korean in 8-bit Johab.

Document
  "version"            "2.0" | "2.1" | "3.0"
  "signature_override" hex: the first 30 bytes (padded with zeros / cut to 30)
  "refused"            u16 at offset 126 (0)
  "compress"           2.1/3.0 only: true sets the flag byte at 154 to 1 and
                       writes everything after the information block (font
                       tables, style table, body, trailing blocks, final
                       block head, "tail") as one raw DEFLATE stream with a
                       4096-byte window (false)
  "compress_level"     zlib level of that stream, 0-9 (6)
  "compressed_tail"    hex: bytes written after the DEFLATE stream (only
                       with "compress")
  "compress_flag"      byte at offset 154 (0, or 1 with "compress"); on its
                       own only the flag, the body is written uncompressed
  "info_length"        u16 at offset 156; default: the total length of the
                       written info blocks (0 for 2.0)
  "header_fields"      [{"offset": int, "width": 1|2|4, "value": int}, ...]
                       poked into the 158-byte header last (negative values
                       are written in two's complement)
  "title", "author"    text of the summary (""), title at character 0,
                       author at character 112, zero-terminated
  "summary_codes"      {"title": [ints], "author": [ints]}: raw 16-bit units
                       instead of the text (no terminator added; the rest of
                       the summary is zero anyway)
  "info_blocks"        [{"id": int, "data": hex}, ...] ([]); "length" in an
                       entry states a wrong data length; not written for 2.0
  "fonts"              list of up to 5 (2.0) or 7 tables, each a list of
                       8-bit text names (40-byte zero-padded fields); missing
                       tables are written empty
  "styles"             [{"name": 8-bit text, or "name_hex": hex,
                         "cshape": CSHAPE, "pshape": PSHAPE}, ...] ([])
  "paragraphs"         the body: list of PARAGRAPH ([])
  "end_of_body"        write the empty paragraph header that ends the body
                       (true)
  "blocks"             3.0 only: list of BLOCK ([]); an error otherwise
  "end_block"          3.0 only: write the final block head 0, 0 (true)
  "tail"               hex: bytes appended after the body (with "compress":
                       at the end of the compressed data)
  "truncate"           int: cut the final file to that many bytes

CSHAPE (character shape; 31-byte form for 2.1/3.0, 25-byte form for 2.0)
  "raw"    hex: initial bytes of the record (zero-padded); the named fields
           below are written over them
  "size"   u16 at 0 (250 unless "raw" is given)
  2.1/3.0 only:
  "fonts"  7 ints, bytes at 2..8      "color" byte at 24
  "attr"   byte at 26
  For 2.0 only "raw" and "size" are accepted.

PSHAPE (187-byte paragraph shape)
  "raw" hex as above; "left_margin" u16 at 0; "indent" i16 at 4;
  "align" byte at 11 (2 right, 3 centre).  Everything else zero.

PARAGRAPH
  "text"         str, or a list of items: str, int (one raw 16-bit unit),
                 {"raw": [ints]}, or a CONTROL
  "no_end"       do not append the paragraph end unit 13 (false)
  "style"        style number, byte at 11 of the header (0)
  "same_shape"   header byte 0 = 1 and no paragraph shape follows (false)
  "pshape"       PSHAPE written after the header unless same_shape
  "cshape"       CSHAPE of the header
  "lines"        start positions of the 14-byte line records ([0])
  "char_shapes"  per-position list (one entry per counted unit): null ->
                 byte 1; a CSHAPE dict -> byte 0 then the shape record;
                 an int -> that byte alone.  Sets header byte 5 to 1.  Its
                 length must equal the unit count unless "count" is given.
  "count"        character count written in the header (default: the
                 counted units: one per character, raw unit and the end,
                 plus what each CONTROL counts)
  "head_fields"  [{"offset", "width", "value"}, ...] poked into the header

CONTROL (a control code inside the text)
  {"control": CODE, ...} writes the code word, then the code's record as the
  reader reads it, then whatever lies outside the counted units (nested
  records, extra data, paragraph lists).  It counts the units the reader
  advances by: the code's units in the per-version table (CONTROL_UNITS,
  code word included), 1 for code 0.  For the fixed records and the heads
  the written bytes equal 2 x the counted units; they differ for code 27
  before 3.0 (4 counted, only the code word written, as the reader reads
  nothing for it) and for code 0 in 3.0 (1 counted, 1 written).  Every
  record or head that ends in the code again takes "bad_check": true to
  write a wrong closing word (code ^ 0xFFFF).  "raw" (hex) gives the
  initial bytes, zero-padded, of the code's own record (for fixed records
  the bytes after the code word; for 10, 11, 14-17 the record after
  CtrlHead); named fields are written over it.  Word fields take negative
  numbers in two's complement.  A nested list of
  PARAGRAPH (any key below ending in "paragraphs" or "caption") is written
  like the body and ended by the empty paragraph header.

  0                 the code word alone
  1-6, 12, 27, 29   before 3.0: the code word alone.  3.0: code, u32 data
                    length L, code; then L bytes: "data" (hex), or for code
                    6 "bookmarks": [{"name": str or [ints] (16 characters,
                    zero-padded), "kind": 0 point, 1 range start, 2 range
                    end}], 34 bytes each; "length" states another L
  7 DateForm        84 bytes: code, "format" (str or [ints], up to 40
                    characters, zero-padded), code
  8 DateCode        96 bytes: code, "format" at 2, "year" 82, "month" 84,
                    "weekday" 86, "day" 88, "hour" 90, "minute" 92, code 94
  9, 20, 21         8 bytes: code, 2 words, code ("raw" only)
  18, 19 AutoNum    8 bytes: code, word, "number" at 4, code
  22 MailMerge      6 bytes (2.0) or 24 bytes (2.1/3.0), "raw" only
  23                10 bytes; 24, 25: 6 bytes; 26: 246 bytes ("raw" only)
  28 OutLineCode    22 bytes (2.0) or 64 (2.1/3.0): code, "kind" at 2,
                    "level" byte at 4, "numbers" from 6 (up to 7 or 14),
                    code last
  30, 31            4 bytes: code, code
  10 box/table      CtrlHead (code, 2 words, code); TxtBox 84 bytes: "flags"
                    at 14, "margins" (up to 4) at 34, "width" 42, "height"
                    44, "caption_pos" 70, i16 cell count at 80 (default the
                    number of cells; "cell_count" states another); one Cell
                    (27 bytes) per entry of "cells"; each cell's paragraph
                    list; the "caption" paragraph list ([]).  A cell:
                    {"raw", "color" at 2, "x" 4, "y" 6, "width" 8, "height"
                    10, "valign" byte 19, "border" byte 20, "shading" byte
                    24, "paragraphs"}
  11 picture        CtrlHead; NewPicture (2.0, 124 bytes), PictureH21 (2.1,
                    156) or NewPicture30 (3.0, 348): "anchor" byte 8, "wrap"
                    byte 9, "flags" at 14, "margins" (up to 4) at 18,
                    "width" 42, "height" 44, "name" (8-bit text) at 74 (42
                    bytes) or in 3.0 at 83 (265 bytes).  3.0 only: u32
                    extra length at 0, "kind" byte at 74, then the extra
                    data: "extra" (hex), or "drawing": [DRAWOBJ] after a
                    28-byte head ("draw_head" hex, zeros by default; kind
                    defaults to 3); "extra_length" states another length.
                    Then the "caption" paragraph list ([])
  14 line           CtrlHead; LineType 84 bytes: "x1", "y1", "x2", "y2",
                    "thickness" at 70, 72, 74, 76, 78
  15, 16, 17        CtrlHead; HiddenCmt (8 bytes), henode (10) or fnnode
                    (14) from "raw"; the "paragraphs" list ([])
DRAWOBJ
  92-byte head ("raw"): u32 "size" at 0 (88 + the length of "skip"), u16
  "type" at 4; then "skip" (hex); then, unless "head_only": for types 1
  and 5 three u32 ("values" up to 2, then the length of "data") and "data";
  for type 6 two u32 ("values" up to 1, the length of "data") and "data";
  for other types u32 length and "data", u32 length and "data2".

BLOCK (3.0 trailing block: i32 id, i32 length, data)
  {"id": int, "data": hex}                              any block
  {"id": 1, "name": 8-bit, "kind": 8-bit, "data": hex}  embedded picture:
        16-byte name, 16-byte kind, data; length 32 + len(data)
  {"id": 3, "hypertext": [HYPER, ...]}                  617 bytes per record
  any of them with "length": int states that length instead of the real one
HYPER
  "target" 8-bit text (256 bytes at 0), "label" str or [ints] (16 units at
  256), "kind" int (byte at 614)

Text encoding (encode_text)
  ASCII -> itself (control characters below 32 are refused: give them as
  int items).  Hangul syllables and letters -> their Johab combination code.
  Anything else through KS C 5601 (EUC-KR): rows 0xA1-0xA9 and 0xAC ->
  0x3400 + n with row 0xA1 + n // 96 (0xAC for n // 96 == 9), column
  0xA0 + n % 96; row 0xAA -> 0x1F00 + (column - 0xA0); row 0xAB -> 0x1F60 +
  (column - 0xA0); rows 0xCA-0xFD (Hanja) -> 0x4000 + (row - 0xCA) * 94 +
  (column - 0xA1).  Other characters raise ValueError.
"""

import argparse
import json
import struct
import sys
import zlib

VERSIONS = ("2.0", "2.1", "3.0")

HEADER_SIZE = 158
SUMMARY_SIZE = 1008
SUMMARY_CHARS = 504
AUTHOR_CHAR = 112
FONT_NAME_SIZE = 40
STYLE_NAME_SIZE = 20
CSHAPE20_SIZE = 25
CSHAPE21_SIZE = 31
PSHAPE_SIZE = 187
PARA_HEAD20_SIZE = 37
PARA_HEAD21_SIZE = 43
LINE_SIZE = 14
HYPER_SIZE = 617
PICTURE_HEAD_SIZE = 32

PARA_END = 13

# Control records.  Sizes in bytes as they lie in the file, worked out by hand
# from the records' layouts.
CTRL_HEAD_SIZE = 8          # code word, two words, the code again
EXT_HEAD_SIZE = 8           # code word, u32 data length, the code again
BOOKMARK_SIZE = 34          # 16 characters, u16 kind
TXTBOX_SIZE = 84
CELL_SIZE = 27
PICTURE_SIZE = {"2.0": 124, "2.1": 156, "3.0": 348}
PICTURE_NAME = {"2.0": (74, 42), "2.1": (74, 42), "3.0": (83, 265)}
DRAW_HEAD_SIZE = 28
DRAW_OBJ_HEAD_SIZE = 92
DRAW_OBJ_BASE = 88          # an object's size beyond this is skipped data
LINE_TYPE_SIZE = 84
HIDDEN_CMT_SIZE = 8
HENODE_SIZE = 10
FNNODE_SIZE = 14

# Units of the character count that each control code takes, the code word
# included: (2.0, 2.1, 3.0).  Code 0 is listed with 4 units in 3.0, but the
# reader advances by one unit for it in every version (control_units).
CONTROL_UNITS = {
    0: (1, 1, 4), 1: (1, 1, 4), 2: (1, 1, 4), 3: (1, 1, 4), 4: (1, 1, 4),
    5: (1, 1, 4), 6: (1, 1, 4), 7: (42, 42, 42), 8: (48, 48, 48),
    9: (4, 4, 4), 10: (4, 4, 4), 11: (4, 4, 4), 12: (1, 1, 4),
    14: (4, 4, 4), 15: (4, 4, 4), 16: (4, 4, 4), 17: (4, 4, 4),
    18: (4, 4, 4), 19: (4, 4, 4), 20: (4, 4, 4), 21: (4, 4, 4),
    22: (3, 12, 12), 23: (5, 5, 5), 24: (3, 3, 3), 25: (3, 3, 3),
    26: (123, 123, 123), 27: (4, 4, 4), 28: (11, 32, 32), 29: (1, 1, 4),
    30: (2, 2, 2), 31: (2, 2, 2),
}

EXT_CODES = (1, 2, 3, 4, 5, 6, 12, 27, 29)

# Fixed records: the whole record in bytes, code word and closing code word
# included, (2.0, 2.1, 3.0).  Worked out from the field lists:
#   7 DateForm      code, 40 format characters, code                  84
#   8 DateCode      code, 40 format characters, year, month, weekday,
#                   day, hour, minute, code                           96
#   9, 20, 21       code, 2 words, code                                8
#   18, 19 AutoNum  code, word, number (i16), code                     8
#   22 MailMerge    2.0: code, word, code                              6
#                   2.1/3.0: code, 20 bytes, code                     24
#   23 Compose      code, 3 words, code                               10
#   24, 25 TOC      code, word, code                                   6
#   26 Index        code, 121 words, code                            246
#   28 OutLineCode  2.0: code, kind, level byte, byte, 7 numbers,
#                   code                                              22
#                   2.1/3.0: code, kind, level byte, byte, 14 numbers,
#                   14 words, code                                    64
#   30, 31          code, code                                         4
FIXED_RECORD_SIZE = {
    7: (84, 84, 84), 8: (96, 96, 96), 9: (8, 8, 8),
    18: (8, 8, 8), 19: (8, 8, 8), 20: (8, 8, 8), 21: (8, 8, 8),
    22: (6, 24, 24), 23: (10, 10, 10), 24: (6, 6, 6), 25: (6, 6, 6),
    26: (246, 246, 246), 28: (22, 64, 64), 30: (4, 4, 4), 31: (4, 4, 4),
}

# Byte offsets inside fixed records (from the code word at 0).
DATE_FORMAT_AT = 2          # 40 characters
DATE_FORMAT_CHARS = 40
DATE_FIELDS = (("year", 82), ("month", 84), ("weekday", 86), ("day", 88),
               ("hour", 90), ("minute", 92))
AUTONUM_NUMBER_AT = 4
OUTLINE_KIND_AT = 2
OUTLINE_LEVEL_AT = 4        # the first of the two bytes
OUTLINE_NUMBERS_AT = 6
OUTLINE_NUMBERS = {"2.0": 7, "2.1": 14, "3.0": 14}

_SIGNATURE_TAIL = bytes([0x1A, 0x01, 0x02, 0x03, 0x04, 0x05])


def _check_version(version):
    if version not in VERSIONS:
        raise ValueError("version must be one of %s, not %r" % (VERSIONS, version))
    return version


def signature(version):
    """The 30 signature bytes of a version."""
    text = {"2.0": "V2.00", "2.1": "V2.10", "3.0": "V3.00"}[_check_version(version)]
    return ("JDX Document File %s " % text).encode("ascii") + _SIGNATURE_TAIL


# ---------------------------------------------------------------------------
# Character codes

_JOHAB_MEDIAL = [3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 18, 19, 20, 21, 22,
                 23, 26, 27, 28, 29]
_JOHAB_FINAL = list(range(2, 18)) + list(range(19, 30))


def _is_hangul(cp):
    return (0xAC00 <= cp <= 0xD7A3 or 0x3131 <= cp <= 0x318E
            or 0x1100 <= cp <= 0x11FF)


def _johab_code(ch):
    """Johab combination code of a Hangul syllable or letter, or None."""
    cp = ord(ch)
    # Conjoining letters standing alone: the other two fields are fillers.
    if 0x1100 <= cp <= 0x1112:
        return 0x8000 | (cp - 0x1100 + 2) << 10 | 2 << 5 | 1
    if 0x1161 <= cp <= 0x1175:
        return 0x8000 | 1 << 10 | _JOHAB_MEDIAL[cp - 0x1161] << 5 | 1
    if 0x11A8 <= cp <= 0x11C2:
        return 0x8000 | 1 << 10 | 2 << 5 | _JOHAB_FINAL[cp - 0x11A8]
    try:
        b = ch.encode("johab")
    except UnicodeEncodeError:
        return None
    # Only the combination area counts; the codec puts old letters among
    # the Johab symbol rows, which are not Hangul codes of a document.
    if len(b) == 2 and 0x84 <= b[0] <= 0xD3:
        return b[0] << 8 | b[1]
    return None


def _ks_code(ch):
    """Document code of a non-Hangul KS C 5601 character, or None."""
    try:
        b = ch.encode("euc_kr")
    except UnicodeEncodeError:
        return None
    if len(b) != 2:
        return None
    row, col = b
    if 0xA1 <= row <= 0xA9 or row == 0xAC:
        r = 9 if row == 0xAC else row - 0xA1
        return 0x3400 + r * 96 + (col - 0xA0)
    if row == 0xAA:
        return 0x1F00 + (col - 0xA0)
    if row == 0xAB:
        return 0x1F60 + (col - 0xA0)
    if 0xCA <= row <= 0xFD:
        return 0x4000 + (row - 0xCA) * 94 + (col - 0xA1)
    return None


def encode_char(ch):
    """Document character code (16-bit) of one character."""
    cp = ord(ch)
    if cp < 0x80:
        if cp < 32:
            raise ValueError("control character U+%04X in text: give it as an int" % cp)
        return cp
    code = _johab_code(ch) if _is_hangul(cp) else None
    if code is None:
        code = _ks_code(ch)
    if code is None:
        raise ValueError("character U+%04X %r has no document code" % (cp, ch))
    return code


def encode_text(text):
    """Document character codes of a string, one 16-bit unit per character."""
    return [encode_char(ch) for ch in text]


def _words(units):
    return b"".join(struct.pack("<H", u) for u in units)


# ---------------------------------------------------------------------------
# Small helpers

def _hex(value):
    return bytes.fromhex(value) if value else b""


def _bytes8(value):
    """8-bit text: str (Latin-1), {"hex": ...} or {"johab": str}."""
    if isinstance(value, dict):
        if "hex" in value:
            return _hex(value["hex"])
        if "johab" in value:
            return value["johab"].encode("johab")
        raise ValueError("bad 8-bit text %r" % (value,))
    return value.encode("latin-1")


def _field(value, size, what):
    """Zero-padded fixed field; an error when the value does not fit."""
    if len(value) > size:
        raise ValueError("%s: %d bytes do not fit in %d" % (what, len(value), size))
    return value + bytes(size - len(value))


def _poke(buf, fields):
    fmt = {1: "<B", 2: "<H", 4: "<I"}
    for f in fields:
        width = f["width"]
        if width not in fmt:
            raise ValueError("width must be 1, 2 or 4: %r" % (f,))
        struct.pack_into(fmt[width], buf, f["offset"], f["value"] & ((1 << (8 * width)) - 1))


def _raw_start(shape, size, what):
    raw = _hex(shape.get("raw", ""))
    return bytearray(_field(raw, size, what))


# ---------------------------------------------------------------------------
# Shapes

def cshape21(shape=None):
    """cStyleExt, 31 bytes."""
    shape = shape or {}
    buf = _raw_start(shape, CSHAPE21_SIZE, "cStyleExt raw")
    if "size" in shape or "raw" not in shape:
        struct.pack_into("<H", buf, 0, shape.get("size", 250))
    if "fonts" in shape:
        fonts = shape["fonts"]
        if len(fonts) != 7:
            raise ValueError("a character shape has 7 font numbers, not %d" % len(fonts))
        struct.pack_into("<7B", buf, 2, *fonts)
    if "color" in shape:
        struct.pack_into("<B", buf, 24, shape["color"])
    if "attr" in shape:
        struct.pack_into("<B", buf, 26, shape["attr"])
    return bytes(buf)


def cshape20(shape=None):
    """cStyleExtended, 25 bytes: u16 size, 19 bytes, 2 bytes, u16."""
    shape = shape or {}
    extra = set(shape) - {"raw", "size"}
    if extra:
        raise ValueError("2.0 character shapes take only raw and size, not %s" % sorted(extra))
    buf = _raw_start(shape, CSHAPE20_SIZE, "cStyleExtended raw")
    if "size" in shape or "raw" not in shape:
        struct.pack_into("<H", buf, 0, shape.get("size", 250))
    return bytes(buf)


def cshape(version, shape=None):
    return cshape20(shape) if version == "2.0" else cshape21(shape)


def pshape(shape=None):
    """pStyleExtended, 187 bytes."""
    shape = shape or {}
    buf = _raw_start(shape, PSHAPE_SIZE, "pStyleExtended raw")
    if "left_margin" in shape:
        struct.pack_into("<H", buf, 0, shape["left_margin"])
    if "indent" in shape:
        struct.pack_into("<h", buf, 4, shape["indent"])
    if "align" in shape:
        struct.pack_into("<B", buf, 11, shape["align"])
    return bytes(buf)


# ---------------------------------------------------------------------------
# Header sections (read from the file itself)

def header(desc, info_length):
    """jdx_v20, 158 bytes."""
    version = desc["version"]
    buf = bytearray(HEADER_SIZE)
    if "signature_override" in desc:
        sig = _hex(desc["signature_override"])[:30]
        buf[0:len(sig)] = sig
    else:
        buf[0:30] = signature(version)
    struct.pack_into("<H", buf, 126, desc.get("refused", 0))
    flag = 1 if desc.get("compress", False) else 0
    struct.pack_into("<B", buf, 154, desc.get("compress_flag", flag))
    struct.pack_into("<H", buf, 156, desc.get("info_length", info_length))
    _poke(buf, desc.get("header_fields", []))
    return bytes(buf)


def _summary_put(buf, start, limit, units, what, terminate):
    need = len(units) + (1 if terminate else 0)
    if need > limit:
        raise ValueError("%s: %d characters do not fit in %d" % (what, need, limit))
    for i, u in enumerate(units):
        struct.pack_into("<H", buf, 2 * (start + i), u)


def summary(desc):
    """SummaryInfo, 1008 bytes: title at character 0, author at 112."""
    buf = bytearray(SUMMARY_SIZE)
    codes = desc.get("summary_codes", {})
    title = codes.get("title")
    author = codes.get("author")
    if title is not None:
        _summary_put(buf, 0, SUMMARY_CHARS, title, "title", False)
    else:
        _summary_put(buf, 0, AUTHOR_CHAR, encode_text(desc.get("title", "")), "title", True)
    if author is not None:
        _summary_put(buf, AUTHOR_CHAR, SUMMARY_CHARS - AUTHOR_CHAR, author, "author", False)
    else:
        _summary_put(buf, AUTHOR_CHAR, SUMMARY_CHARS - AUTHOR_CHAR,
                     encode_text(desc.get("author", "")), "author", True)
    return bytes(buf)


def info_block(entry):
    data = _hex(entry.get("data", ""))
    head = bytearray(4)
    struct.pack_into("<H", head, 0, entry["id"])
    struct.pack_into("<H", head, 2, entry.get("length", len(data)))
    return bytes(head) + data


def info_blocks(desc):
    if desc["version"] == "2.0":
        return b""
    return b"".join(info_block(e) for e in desc.get("info_blocks", []))


# ---------------------------------------------------------------------------
# Body sections (the part that a compressed document deflates)

def font_tables(desc):
    count = 5 if desc["version"] == "2.0" else 7
    tables = list(desc.get("fonts", []))
    if len(tables) > count:
        raise ValueError("version %s has %d font tables, not %d"
                         % (desc["version"], count, len(tables)))
    tables += [[]] * (count - len(tables))
    out = bytearray()
    for names in tables:
        out += struct.pack("<H", len(names))
        for name in names:
            out += _field(_bytes8(name), FONT_NAME_SIZE, "font name %r" % (name,))
    return bytes(out)


def style_record(version, style):
    """StyleRec20 (232 bytes) or StyleRec21 (238 bytes)."""
    if "name_hex" in style:
        name = _hex(style["name_hex"])
    else:
        name = _bytes8(style.get("name", ""))
    return (_field(name, STYLE_NAME_SIZE, "style name %r" % (name,))
            + cshape(version, style.get("cshape"))
            + pshape(style.get("pshape")))


def style_table(desc):
    styles = desc.get("styles", [])
    return struct.pack("<H", len(styles)) + b"".join(
        style_record(desc["version"], s) for s in styles)


def para_head(version, count=0, line_count=0, same_shape=False,
              char_list=False, style=0, shape=None, fields=()):
    """ParaHead: 37 bytes (2.0) or 43 bytes (2.1, 3.0)."""
    size = PARA_HEAD20_SIZE if version == "2.0" else PARA_HEAD21_SIZE
    buf = bytearray(size)
    struct.pack_into("<B", buf, 0, 1 if same_shape else 0)
    struct.pack_into("<H", buf, 1, count)
    struct.pack_into("<H", buf, 3, line_count)
    struct.pack_into("<B", buf, 5, 1 if char_list else 0)
    struct.pack_into("<B", buf, 11, style)
    if shape is not None:
        buf[12:size] = shape
    _poke(buf, fields)
    return bytes(buf)


def empty_para_head(version):
    """The all-zero header that ends a paragraph list."""
    return bytes(PARA_HEAD20_SIZE if version == "2.0" else PARA_HEAD21_SIZE)


def line_record(position):
    buf = bytearray(LINE_SIZE)
    struct.pack_into("<H", buf, 0, position)
    return bytes(buf)


def char_shape_list(version, entries):
    out = bytearray()
    for e in entries:
        if e is None:
            out.append(1)
        elif isinstance(e, int):
            out.append(e)
        else:
            out.append(0)
            out += cshape(version, e)
    return bytes(out)


# ---------------------------------------------------------------------------
# Control codes inside paragraph text

def _put_w(buf, offset, value):
    """16-bit word; negative values in two's complement."""
    struct.pack_into("<H", buf, offset, value & 0xFFFF)


def _put_l(buf, offset, value):
    struct.pack_into("<I", buf, offset, value & 0xFFFFFFFF)


def _put_words(buf, offset, values, limit, what):
    if len(values) > limit:
        raise ValueError("%s: %d values, at most %d" % (what, len(values), limit))
    for i, v in enumerate(values):
        _put_w(buf, offset + 2 * i, v)


def _chars(value):
    """16-bit characters of a str, or a list of ints taken as they are."""
    return encode_text(value) if isinstance(value, str) else list(value)


def _allow(item, keys, what):
    extra = set(item) - set(keys) - {"control", "bad_check"}
    if extra:
        raise ValueError("%s takes no %s" % (what, ", ".join(sorted(extra))))


def _check_word(code, item):
    """The closing word that repeats the code; a wrong one on request."""
    return code ^ 0xFFFF if item.get("bad_check", False) else code


def control_units(version, code):
    """Units of the character count that a control code takes: the reader
    advances by the table's units, except by one for code 0."""
    _check_version(version)
    if code not in CONTROL_UNITS:
        raise ValueError("%r is not a control code" % (code,))
    return 1 if code == 0 else CONTROL_UNITS[code][VERSIONS.index(version)]


def ctrl_head(code, item):
    """CtrlHead: code word, two words, the code again (8 bytes)."""
    buf = bytearray(CTRL_HEAD_SIZE)
    _put_w(buf, 0, code)
    _put_w(buf, 6, _check_word(code, item))
    return bytes(buf)


def bookmark_record(entry):
    """16 characters of name (zero-padded), u16 kind at 32."""
    buf = bytearray(BOOKMARK_SIZE)
    _put_words(buf, 0, _chars(entry.get("name", "")), 16, "bookmark name")
    _put_w(buf, 32, entry.get("kind", 0))
    return bytes(buf)


def ext_control(version, code, item):
    if version != "3.0":
        _allow(item, (), "extended control %d before 3.0" % code)
        return struct.pack("<H", code)
    _allow(item, ("data", "bookmarks", "length"), "extended control %d" % code)
    if "bookmarks" in item:
        if code != 6 or "data" in item:
            raise ValueError("bookmarks belong to code 6, without data")
        data = b"".join(bookmark_record(e) for e in item["bookmarks"])
    else:
        data = _hex(item.get("data", ""))
    head = bytearray(EXT_HEAD_SIZE)
    _put_w(head, 0, code)
    _put_l(head, 2, item.get("length", len(data)))
    _put_w(head, 6, _check_word(code, item))
    return bytes(head) + data


_FIXED_KEYS = {
    7: ("format",),
    8: ("format",) + tuple(name for name, _ in DATE_FIELDS),
    18: ("number",), 19: ("number",),
    28: ("kind", "level", "numbers"),
}


def fixed_record(version, code, item):
    size = FIXED_RECORD_SIZE[code][VERSIONS.index(version)]
    _allow(item, ("raw",) + _FIXED_KEYS.get(code, ()), "control %d" % code)
    buf = bytearray(size)
    raw = _hex(item.get("raw", ""))
    buf[2:size] = _field(raw, size - 2, "control %d raw" % code)
    _put_w(buf, 0, code)
    if "format" in item:
        _put_words(buf, DATE_FORMAT_AT, _chars(item["format"]), DATE_FORMAT_CHARS,
                   "date format")
    for name, offset in DATE_FIELDS:
        if name in item:
            _put_w(buf, offset, item[name])
    if "number" in item:
        _put_w(buf, AUTONUM_NUMBER_AT, item["number"])
    if code == 28:
        if "kind" in item:
            _put_w(buf, OUTLINE_KIND_AT, item["kind"])
        if "level" in item:
            struct.pack_into("<B", buf, OUTLINE_LEVEL_AT, item["level"])
        _put_words(buf, OUTLINE_NUMBERS_AT, item.get("numbers", []),
                   OUTLINE_NUMBERS[version], "outline numbers")
    _put_w(buf, size - 2, _check_word(code, item))
    return bytes(buf)


def txtbox_record(item, cell_count):
    """TxtBox, 84 bytes."""
    buf = _raw_start(item, TXTBOX_SIZE, "TxtBox raw")
    if "flags" in item:
        _put_w(buf, 14, item["flags"])
    _put_words(buf, 34, item.get("margins", []), 4, "box margins")
    if "width" in item:
        _put_w(buf, 42, item["width"])
    if "height" in item:
        _put_w(buf, 44, item["height"])
    if "caption_pos" in item:
        _put_w(buf, 70, item["caption_pos"])
    _put_w(buf, 80, item.get("cell_count", cell_count))
    return bytes(buf)


def cell_record(cell):
    """Cell, 27 bytes."""
    extra = set(cell) - {"raw", "color", "x", "y", "width", "height", "valign",
                         "border", "shading", "paragraphs"}
    if extra:
        raise ValueError("a cell takes no %s" % ", ".join(sorted(extra)))
    buf = _raw_start(cell, CELL_SIZE, "Cell raw")
    for name, offset in (("color", 2), ("x", 4), ("y", 6), ("width", 8), ("height", 10)):
        if name in cell:
            _put_w(buf, offset, cell[name])
    for name, offset in (("valign", 19), ("border", 20), ("shading", 24)):
        if name in cell:
            struct.pack_into("<B", buf, offset, cell[name])
    return bytes(buf)


def box_control(version, code, item):
    _allow(item, ("raw", "flags", "margins", "width", "height", "caption_pos",
                  "cell_count", "cells", "caption"), "control 10")
    cells = item.get("cells", [])
    out = ctrl_head(code, item) + txtbox_record(item, len(cells))
    out += b"".join(cell_record(c) for c in cells)
    for c in cells:
        out += paragraph_list(version, c.get("paragraphs", []))
    return out + paragraph_list(version, item.get("caption", []))


def picture_record(version, item, extra_length):
    """NewPicture (2.0, 124 bytes), PictureH21 (2.1, 156) or NewPicture30
    (3.0, 348)."""
    buf = _raw_start(item, PICTURE_SIZE[version], "picture raw")
    if version == "3.0":
        _put_l(buf, 0, extra_length)
        if "kind" in item or "drawing" in item:
            struct.pack_into("<B", buf, 74, item.get("kind", 3))
    for name, offset in (("anchor", 8), ("wrap", 9)):
        if name in item:
            struct.pack_into("<B", buf, offset, item[name])
    if "flags" in item:
        _put_w(buf, 14, item["flags"])
    _put_words(buf, 18, item.get("margins", []), 4, "picture margins")
    if "width" in item:
        _put_w(buf, 42, item["width"])
    if "height" in item:
        _put_w(buf, 44, item["height"])
    if "name" in item:
        at, size = PICTURE_NAME[version]
        buf[at:at + size] = _field(_bytes8(item["name"]), size, "picture file name")
    return bytes(buf)


def drawing_object(obj):
    """DrawObjHead (92 bytes: u32 size at 0, u16 type at 4), the size's
    bytes beyond 88, then the type's data."""
    extra = set(obj) - {"raw", "type", "size", "skip", "values", "data", "data2",
                        "head_only"}
    if extra:
        raise ValueError("a drawing object takes no %s" % ", ".join(sorted(extra)))
    kind = obj.get("type", 0)
    skip = _hex(obj.get("skip", ""))
    head = _raw_start(obj, DRAW_OBJ_HEAD_SIZE, "drawing object raw")
    _put_l(head, 0, obj.get("size", DRAW_OBJ_BASE + len(skip)))
    _put_w(head, 4, kind)
    out = bytes(head) + skip
    if obj.get("head_only", False):
        return out
    data = _hex(obj.get("data", ""))
    values = list(obj.get("values", []))
    if kind in (1, 5):
        # three u32: two values, the count of the bytes that follow
        if len(values) > 2:
            raise ValueError("drawing type %d has 2 values before its count" % kind)
        values += [0] * (2 - len(values))
        return out + struct.pack("<3I", *[v & 0xFFFFFFFF for v in values + [len(data)]]) + data
    if kind == 6:
        # two u32: a value, the count of the bytes that follow
        if len(values) > 1:
            raise ValueError("drawing type 6 has 1 value before its count")
        values += [0] * (1 - len(values))
        return out + struct.pack("<2I", values[0] & 0xFFFFFFFF, len(data)) + data
    if values:
        raise ValueError("drawing type %d has no values" % kind)
    data2 = _hex(obj.get("data2", ""))
    return (out + struct.pack("<I", len(data)) + data
            + struct.pack("<I", len(data2)) + data2)


def picture_control(version, code, item):
    keys = ("raw", "anchor", "wrap", "flags", "margins", "width", "height", "name",
            "caption")
    if version == "3.0":
        keys += ("kind", "extra", "drawing", "draw_head", "extra_length")
    _allow(item, keys, "control 11 in %s" % version)
    if "drawing" in item:
        if "extra" in item:
            raise ValueError("a picture has extra or drawing, not both")
        extra = (_field(_hex(item.get("draw_head", "")), DRAW_HEAD_SIZE, "draw_head")
                 + b"".join(drawing_object(o) for o in item["drawing"]))
    else:
        if "draw_head" in item:
            raise ValueError("draw_head belongs to a drawing")
        extra = _hex(item.get("extra", ""))
    record = picture_record(version, item, item.get("extra_length", len(extra)))
    return (ctrl_head(code, item) + record + extra
            + paragraph_list(version, item.get("caption", [])))


def line_control(version, code, item):
    """CtrlHead, then LineType (84 bytes; x1, y1, x2, y2, thickness at 70..79)."""
    _allow(item, ("raw", "x1", "y1", "x2", "y2", "thickness"), "control 14")
    buf = _raw_start(item, LINE_TYPE_SIZE, "LineType raw")
    for i, name in enumerate(("x1", "y1", "x2", "y2", "thickness")):
        if name in item:
            _put_w(buf, 70 + 2 * i, item[name])
    return ctrl_head(code, item) + bytes(buf)


_NESTED_SIZE = {15: (HIDDEN_CMT_SIZE, "HiddenCmt"), 16: (HENODE_SIZE, "henode"),
                17: (FNNODE_SIZE, "fnnode")}


def nested_control(version, code, item):
    """CtrlHead, the 8-, 10- or 14-byte record, a paragraph list."""
    _allow(item, ("raw", "paragraphs"), "control %d" % code)
    size, name = _NESTED_SIZE[code]
    record = _field(_hex(item.get("raw", "")), size, name + " raw")
    return (ctrl_head(code, item) + record
            + paragraph_list(version, item.get("paragraphs", [])))


def control(version, item):
    """(bytes, counted units) of a {"control": CODE, ...} text item."""
    code = item["control"]
    if isinstance(code, bool) or code not in CONTROL_UNITS:
        raise ValueError("%r is not a control code" % (code,))
    units = control_units(version, code)
    if code == 0:
        _allow(item, (), "control 0")
        data = struct.pack("<H", 0)
    elif code in EXT_CODES:
        data = ext_control(version, code, item)
    elif code in FIXED_RECORD_SIZE:
        data = fixed_record(version, code, item)
    elif code == 10:
        data = box_control(version, code, item)
    elif code == 11:
        data = picture_control(version, code, item)
    elif code == 14:
        data = line_control(version, code, item)
    else:
        data = nested_control(version, code, item)
    return data, units


def _text_stream(version, text):
    """Character stream of a text value and the units it counts."""
    items = [text] if isinstance(text, str) else text
    out = bytearray()
    count = 0
    for item in items:
        if isinstance(item, str):
            units = encode_text(item)
        elif isinstance(item, int) and not isinstance(item, bool):
            units = [item]
        elif isinstance(item, dict) and "raw" in item and "control" not in item:
            units = list(item["raw"])
        elif isinstance(item, dict) and "control" in item:
            data, units_counted = control(version, item)
            out += data
            count += units_counted
            continue
        else:
            raise ValueError("bad text item %r" % (item,))
        for u in units:
            if not 0 <= u <= 0xFFFF:
                raise ValueError("text unit %r out of range" % (u,))
        out += _words(units)
        count += len(units)
    return bytes(out), count


def paragraph(version, para):
    stream, units = _text_stream(version, para.get("text", ""))
    if not para.get("no_end", False):
        stream += _words([PARA_END])
        units += 1
    count = para.get("count", units)
    lines = para.get("lines", [0])
    shapes = para.get("char_shapes")
    if shapes is not None and "count" not in para and len(shapes) != units:
        raise ValueError("char_shapes has %d entries for %d units" % (len(shapes), units))
    same = para.get("same_shape", False)
    out = para_head(version, count=count, line_count=len(lines), same_shape=same,
                    char_list=shapes is not None, style=para.get("style", 0),
                    shape=cshape(version, para.get("cshape")),
                    fields=para.get("head_fields", ()))
    if not same:
        out += pshape(para.get("pshape"))
    out += b"".join(line_record(p) for p in lines)
    if shapes is not None:
        out += char_shape_list(version, shapes)
    return out + stream


def paragraph_list(version, paras, end=True):
    out = b"".join(paragraph(version, p) for p in paras)
    return out + (empty_para_head(version) if end else b"")


def block_head(block_id, length):
    buf = bytearray(8)
    struct.pack_into("<i", buf, 0, block_id)
    struct.pack_into("<i", buf, 4, length)
    return bytes(buf)


def hypertext_record(rec):
    """HyperTextRec, 617 bytes."""
    buf = bytearray(HYPER_SIZE)
    if "target_hex" in rec:
        target = _hex(rec["target_hex"])
    else:
        target = _bytes8(rec.get("target", ""))
    buf[0:256] = _field(target, 256, "hypertext target")
    label = rec.get("label", "")
    label = encode_text(label) if isinstance(label, str) else list(label)
    if len(label) > 16:
        raise ValueError("hypertext label has %d units, at most 16" % len(label))
    for i, u in enumerate(label):
        struct.pack_into("<H", buf, 256 + 2 * i, u)
    struct.pack_into("<B", buf, 614, rec.get("kind", 0))
    return bytes(buf)


def picture_data(block):
    def text(key):
        if key + "_hex" in block:
            return _hex(block[key + "_hex"])
        return _bytes8(block.get(key, ""))
    return (_field(text("name"), 16, "picture name")
            + _field(text("kind"), 16, "picture kind")
            + _hex(block.get("data", "")))


def trailing_block(block):
    if "hypertext" in block:
        data = b"".join(hypertext_record(r) for r in block["hypertext"])
    elif any(k in block for k in ("name", "kind", "name_hex", "kind_hex")):
        data = picture_data(block)
    else:
        data = _hex(block.get("data", ""))
    return block_head(block["id"], block.get("length", len(data))) + data


def trailing_blocks(desc):
    blocks = desc.get("blocks", [])
    if desc["version"] != "3.0":
        if blocks:
            raise ValueError("trailing blocks exist in version 3.0 only")
        return b""
    out = b"".join(trailing_block(b) for b in blocks)
    if desc.get("end_block", True):
        out += block_head(0, 0)
    return out


def body(desc):
    """Everything after the information block: fonts, styles, paragraphs,
    trailing blocks."""
    version = desc["version"]
    return (font_tables(desc) + style_table(desc)
            + paragraph_list(version, desc.get("paragraphs", []),
                             desc.get("end_of_body", True))
            + trailing_blocks(desc))


# Window of the documents' DEFLATE streams: 2 ** 12 = 4096 bytes; the
# negative value asks for a raw stream without zlib wrapper.
DEFLATE_WBITS = -12


def deflate(data, level=6):
    """data as one raw DEFLATE stream with a 4096-byte window."""
    z = zlib.compressobj(level, zlib.DEFLATED, DEFLATE_WBITS)
    return z.compress(data) + z.flush()


def build(desc):
    """The bytes of the document that desc describes."""
    version = _check_version(desc.get("version"))
    info = info_blocks(desc)
    rest = body(desc) + _hex(desc.get("tail", ""))
    if desc.get("compress", False):
        if version == "2.0":
            raise ValueError("version 2.0 documents are never compressed")
        rest = deflate(rest, desc.get("compress_level", 6))
        rest += _hex(desc.get("compressed_tail", ""))
    elif "compressed_tail" in desc:
        raise ValueError("compressed_tail needs compress")
    out = header(desc, len(info)) + summary(desc) + info + rest
    if "truncate" in desc:
        out = out[:desc["truncate"]]
    return out


def main(argv=None):
    ap = argparse.ArgumentParser(description="Build a JDX document from a JSON description.")
    ap.add_argument("desc", help="description file (JSON)")
    ap.add_argument("-o", "--output", help="output file (default: standard output)")
    args = ap.parse_args(argv)
    with open(args.desc, encoding="utf-8") as f:
        desc = json.load(f)
    data = build(desc)
    if args.output:
        with open(args.output, "wb") as f:
            f.write(data)
    else:
        sys.stdout.buffer.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
