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
  "compress_flag"      byte at offset 154 (0); only the flag, the body is
                       written uncompressed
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
  "tail"               hex: bytes appended at the very end
  "truncate"           int: cut the output to that many bytes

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
  "text"         str, or a list of items: str, int (one raw 16-bit unit), or
                 {"raw": [ints]}
  "no_end"       do not append the paragraph end unit 13 (false)
  "style"        style number, byte at 11 of the header (0)
  "same_shape"   header byte 0 = 1 and no paragraph shape follows (false)
  "pshape"       PSHAPE written after the header unless same_shape
  "cshape"       CSHAPE of the header
  "lines"        start positions of the 14-byte line records ([0])
  "char_shapes"  per-position list (one entry per 16-bit unit): null ->
                 byte 1; a CSHAPE dict -> byte 0 then the shape record;
                 an int -> that byte alone.  Sets header byte 5 to 1.  Its
                 length must equal the unit count unless "count" is given.
  "count"        character count written in the header (default: the
                 number of units)
  "head_fields"  [{"offset", "width", "value"}, ...] poked into the header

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


def _units(text):
    """Units of a text value: str, or list of str / int / {"raw": [ints]}."""
    if isinstance(text, str):
        return encode_text(text)
    units = []
    for item in text:
        if isinstance(item, str):
            units.extend(encode_text(item))
        elif isinstance(item, int):
            units.append(item)
        elif isinstance(item, dict) and "raw" in item:
            units.extend(item["raw"])
        else:
            raise ValueError("bad text item %r" % (item,))
    for u in units:
        if not 0 <= u <= 0xFFFF:
            raise ValueError("text unit %r out of range" % (u,))
    return units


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
    struct.pack_into("<B", buf, 154, desc.get("compress_flag", 0))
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


def paragraph(version, para):
    units = _units(para.get("text", ""))
    if not para.get("no_end", False):
        units.append(PARA_END)
    count = para.get("count", len(units))
    lines = para.get("lines", [0])
    shapes = para.get("char_shapes")
    if shapes is not None and "count" not in para and len(shapes) != len(units):
        raise ValueError("char_shapes has %d entries for %d units" % (len(shapes), len(units)))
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
    return out + _words(units)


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


def build(desc):
    """The bytes of the document that desc describes."""
    _check_version(desc.get("version"))
    info = info_blocks(desc)
    out = header(desc, len(info)) + summary(desc) + info + body(desc)
    out += _hex(desc.get("tail", ""))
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
