"""jdx-convert run as users run it, on the sample documents and on builder
documents of every feature: the package's rules, the words against the page
the converter shows, and the readings of LibreOffice and pandoc."""
import collections
import glob
import html
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "integration"))
import harness  # noqa: E402

SOURCE = harness.SOURCE
sys.path.insert(0, os.path.join(SOURCE, "site"))
import jdxbuild  # noqa: E402
import sitebuild  # noqa: E402

CONVERT = os.path.join(harness.BIN, "jdx-convert")
ODT_MIME = b"application/vnd.oasis.opendocument.text"
NS = {"style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
      "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
      "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
      "manifest": "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0",
      "dc": "http://purl.org/dc/elements/1.1/",
      "meta": "urn:oasis:names:tc:opendocument:xmlns:meta:1.0",
      "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
      "draw": "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"}

GIF = "4749463839610100010080000000000000ffffff2c00000000010001000002024401003b"


def cell(x, y, w, h, text, **kw):
    return dict(x=x, y=y, width=w, height=h, paragraphs=[{"text": text}], **kw)


# Builder documents, one per feature; the samples bring the rest.
FEATURES = {
    "spans": {"version": "3.0", "paragraphs": [{"text": ["표 앞", {
        "control": 10, "width": 300, "height": 100, "caption": [{"text": "표 설명"}],
        "cells": [cell(0, 0, 100, 100, "왼쪽"), cell(100, 0, 200, 50, "위 넓은 칸"),
                  cell(100, 50, 100, 50, "가운데"), cell(200, 50, 100, 50, "오른쪽")]}, "표 뒤"]}]},
    "crossing": {"version": "2.1", "paragraphs": [{"text": [{
        "control": 10, "width": 300, "height": 100,
        "cells": [cell(0, 0, 200, 50, "one"), cell(150, 0, 150, 100, "two"), cell(0, 50, 100, 50, "three"),
                  cell(100, 50, 150, 50, "four")]}]}]},
    "nested": {"version": "3.0", "paragraphs": [{"text": [{
        "control": 10, "width": 200, "height": 100,
        "cells": [{"x": 0, "y": 0, "width": 100, "height": 100, "paragraphs": [{"text": ["outer", {
            "control": 10, "width": 90, "height": 40,
            "cells": [cell(0, 0, 45, 40, "inner1"), cell(45, 0, 45, 40, "inner2")]}]}]},
                  cell(100, 0, 100, 100, "side")]}]}]},
    "notes": {"version": "3.0", "paragraphs": [{"text": [
        "본문 ", {"control": 17, "paragraphs": [{"text": "각주 글"}]},
        {"control": 16, "paragraphs": [{"text": "머리말 글"}]},
        {"control": 15, "paragraphs": [{"text": "숨은 글"}]}, " 끝"]}]},
    "styles": {"version": "3.0", "styles": [{"name": "Body"}, {"name": "H1"}, {"name": "ULI1"}, {"name": "ULI2"},
                                             {"name": "OLI1"}, {"name": ""}, {"name": "Body"},
                                             {"name": "BLOCKQUOTE"}],
               "paragraphs": [{"style": 1, "text": "제목"}, {"style": 2, "text": "하나"},
                              {"style": 3, "text": "둘"}, {"style": 4, "text": "셋"},
                              {"style": 5, "text": "빈 이름"}, {"style": 6, "text": "같은 이름"},
                              {"style": 7, "text": "인용"}]},
    "shapes": {"version": "2.1", "fonts": [[{"johab": "명조"}], ["Times"]], "paragraphs": [
        {"text": "글자 %d" % attr, "cshape": {"attr": attr, "size": 200 + attr, "color": attr % 8}}
        for attr in (1, 2, 4, 8, 16, 32, 64)]},
    "links": {"version": "3.0", "paragraphs": [{"text": [
        {"control": 6, "bookmarks": [{"name": "here", "kind": 0}]}, "go ",
        {"control": 10, "flags": 16, "width": 100, "height": 20,
         "cells": [cell(0, 0, 100, 20, "elsewhere")]},
        {"control": 10, "flags": 16, "width": 100, "height": 20,
         "cells": [cell(0, 0, 100, 20, "nowhere")]}]}],
        "blocks": [{"id": 3, "hypertext": [{"target": "spans.jdx", "label": "x", "kind": 0},
                                           {"target": "absent.jdx", "label": "y", "kind": 0}]}]},
    "picture": {"version": "3.0", "paragraphs": [{"text": [
        "그림", {"control": 11, "kind": 2, "name": "DOT.GIF", "width": 1800, "height": 900}]}],
        "blocks": [{"id": 1, "name": "DOT.GIF", "kind": "GIF", "data": GIF}]},
    "fields": {"version": "3.0", "paragraphs": [{"text": [
        {"control": 8, "format": "yyyy", "year": 1997, "month": 10, "day": 9}, {"control": 9}, "tab",
        {"control": 18, "number": 7}, {"control": 28, "kind": 1, "level": 2, "numbers": [3, 0, 2]}]}]},
}
# Pictures the readers refuse, or that are missing: converted with losses.
LOSSY = {
    "refused": {"version": "3.0", "paragraphs": [{"text": [
        "x", {"control": 11, "kind": 2, "name": "BAD.BMP", "width": 900, "height": 900}]}],
        "blocks": [{"id": 1, "name": "BAD.BMP", "kind": "BMP", "data": "424d0000"}]},
    "missing": {"version": "2.1", "paragraphs": [{"text": [
        "x", {"control": 11, "name": "GONE.PCX", "width": 900, "height": 900}]}]},
}

HANGUL = "\uac00-\ud7a3\u1100-\u11ff\u3131-\u318e"
HANJA = "\u4e00-\u9fff\uf900-\ufaff"
WORD = re.compile("[%s]+|[%s]+|[A-Za-z]+|[0-9]+" % (HANGUL, HANJA))


def words(text):
    return collections.Counter(WORD.findall(text))


def run(args, cwd=None, timeout=120):
    return subprocess.run([CONVERT] + args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=timeout)


def item_texts(items, inside=False, codes=(15, 16, 17)):
    """Texts of the paragraphs inside controls of the given codes."""
    found = []
    for para in items or []:
        text = para.get("text", "")
        for item in [text] if isinstance(text, str) else text:
            if isinstance(item, str):
                if inside:
                    found.append(item)
            elif isinstance(item, dict) and "control" in item:
                here = inside or item["control"] in codes
                for key, value in item.items():
                    if key.endswith("paragraphs") or key == "caption":
                        found += item_texts(value, here, codes)
                for c in item.get("cells", []):
                    found += item_texts(c.get("paragraphs"), here, codes)
    return found


def body_text(odt_xml, skip_notes=False, part="office:body"):
    """The text of office:body, blocks and tabs apart, notes kept or not."""
    root = ET.fromstring(odt_xml)
    body = root.find(".//" + part, NS)
    if body is None:
        return ""
    parts = []
    blocks = {"{%s}%s" % (NS["text"], t) for t in ("p", "h", "tab", "s", "line-break")}
    note = "{%s}note" % NS["text"]
    left_out = {"{%s}binary-data" % NS["office"], "{%s}note-citation" % NS["text"]}

    def walk(e):
        if e.tag in left_out or (skip_notes and e.tag == note):
            # A note's citation stays where the note was.
            citation = e.find("text:note-citation", NS) if e.tag == note else None
            parts.append(" %s " % (citation.text or "") if citation is not None else " ")
            return
        if e.tag in blocks:
            parts.append(" ")
        parts.append(e.text or "")
        for child in e:
            walk(child)
            parts.append(child.tail or "")
        if e.tag in blocks:
            parts.append(" ")
    walk(body)
    return "".join(parts)


def page_words(page):
    """Words of a paragraph-mode page: tags that end blocks separate."""
    body = page.split(b"<BODY", 1)[1].decode("euc_kr", "replace")
    body = re.sub(r"(?i)</?(p|br|td|tr|table|caption|li|ul|ol|h\d|hr|pre|blockquote|dt|dd|address|center|img)\b[^>]*>",
                  " ", body)
    body = re.sub(r"<[^>]*>", "", body)
    return words(html.unescape(body))


class Converted(unittest.TestCase):
    """Every document converted once, shared by the tests."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="zel-convert-")
        cls.site = harness.Site()
        cls.docs = {}  # name -> (path, description)
        samples = os.path.join(cls.scratch, "samples")
        sitebuild.build_samples(samples)
        pics = sitebuild.sample_pictures()
        tree = os.path.join(sitebuild.SAMPLES, "tree")
        for desc_path in sorted(glob.glob(os.path.join(tree, "**", "*.jdx.json"), recursive=True)):
            rel = os.path.relpath(desc_path, tree)[:-len(".json")]
            desc = sitebuild.expand(sitebuild.load_json(desc_path), pics)
            cls.docs["sample-" + rel.replace("/", "-")] = (os.path.join(samples, rel), desc)
        for name, desc in list(FEATURES.items()) + list(LOSSY.items()):
            path = os.path.join(cls.site.root, "docs", name + ".jdx")
            with open(path, "wb") as f:
                f.write(jdxbuild.build(desc))
            cls.docs[name] = (path, desc)
        cls.out = os.path.join(cls.scratch, "out")
        os.makedirs(cls.out)
        cls.results = {}
        for name, (path, _) in cls.docs.items():
            odt = os.path.join(cls.out, name + ".odt")
            proc = run(["--pictures", os.path.join(samples, "jdx_images"), "-o", odt, path])
            cls.results[name] = (proc, odt)

    @classmethod
    def tearDownClass(cls):
        cls.site.close()
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def members(self, name):
        with zipfile.ZipFile(self.results[name][1]) as z:
            return z.infolist(), {i.filename: z.read(i.filename) for i in z.infolist()}

    def test_statuses(self):
        for name, (proc, odt) in self.results.items():
            expected = 1 if name in LOSSY else 0
            self.assertEqual(proc.returncode, expected, (name, proc.stderr))
            self.assertTrue(os.path.exists(odt), name)
            if name in LOSSY:
                # The picture readers may say why before the loss is named.
                self.assertRegex(proc.stderr.decode().splitlines()[-1],
                                 r"^jdx-convert: .*: picture (BAD\.BMP|GONE\.PCX): ", name)

    def test_package_rules(self):
        for name in self.results:
            infos, data = self.members(name)
            self.assertEqual(infos[0].filename, "mimetype", name)
            self.assertEqual(infos[0].compress_type, zipfile.ZIP_STORED, name)
            self.assertEqual(data["mimetype"], ODT_MIME, name)
            manifest = ET.fromstring(data["META-INF/manifest.xml"])
            listed = {e.get("{%s}full-path" % NS["manifest"]) for e in manifest}
            self.assertEqual(listed - {"/"}, set(data) - {"mimetype", "META-INF/manifest.xml"}, name)
            for member in ("content.xml", "styles.xml", "meta.xml"):
                ET.fromstring(data[member])  # well-formed

    def test_every_font_declared(self):
        """Fonts the text uses, and every font the document names, have their font-face."""
        style = "{%s}" % NS["style"]
        for name in self.results:
            data = self.members(name)[1]
            declared, used = set(), set()
            for member in ("content.xml", "styles.xml"):
                for e in ET.fromstring(data[member]).iter():
                    if e.tag == style + "font-face":
                        declared.add(e.get(style + "name"))
                    for key in ("font-name", "font-name-asian"):
                        if e.get(style + key):
                            used.add(e.get(style + key))
            self.assertLessEqual(used, declared, name)
            if name == "shapes":
                self.assertLessEqual({"명조", "Times"}, declared)

    def test_metadata(self):
        _, data = self.members("sample-jdxdoc-welcome.jdx")
        meta = ET.fromstring(data["meta.xml"])
        self.assertEqual(meta.find(".//dc:title", NS).text, "JDX 문서를 웹으로")
        self.assertEqual(meta.find(".//meta:initial-creator", NS).text, "김정보")

    def test_structure_counted(self):
        """Tables, cells, headings by level, pictures and notes of the feature documents."""
        expected = {
            "spans": {"tables": 1, "cells": 4, "covered": 2},
            "nested": {"tables": 2, "cells": 4, "covered": 0},
            "styles": {"h1": 1, "lists": 3, "items": 3},
            "picture": {"frames": 1},
            "notes": {"notes": 1},
        }
        t, d = "{%s}" % NS["table"], "{%s}" % NS["draw"]
        x = "{%s}" % NS["text"]
        for name, counts in expected.items():
            root = ET.fromstring(self.members(name)[1]["content.xml"])
            found = {
                "tables": len(root.findall(".//%stable" % t)),
                "cells": len(root.findall(".//%stable-cell" % t)),
                "covered": len(root.findall(".//%scovered-table-cell" % t)),
                "h1": len([h for h in root.iter(x + "h") if h.get(x + "outline-level") == "1"]),
                "lists": len(root.findall(".//%slist" % x)),
                "items": len(root.findall(".//%slist-item" % x)),
                "frames": len(root.findall(".//%sframe" % d)),
                "notes": len(root.findall(".//%snote" % x)),
            }
            for key, value in counts.items():
                self.assertEqual(found[key], value, (name, key))

    def test_links_lead_to_converted_files(self):
        root = ET.fromstring(self.members("links")[1]["content.xml"])
        hrefs = [a.get("{http://www.w3.org/1999/xlink}href") for a in root.iter("{%s}a" % NS["text"])]
        self.assertEqual(hrefs, ["../spans.odt#x", "../absent.odt#y"])
        marks = [m.get("{%s}name" % NS["text"]) for m in root.iter("{%s}bookmark-start" % NS["text"])]
        self.assertEqual(marks, ["here"])

    def test_words_equal_the_page(self):
        """The page's words, plus those of notes and page headers, minus hidden comments."""
        for name, (path, desc) in self.docs.items():
            if not path.startswith(self.site.root):
                rel = os.path.basename(path)
                with open(path, "rb") as f:
                    path = self.site.add("s-" + rel, f.read())
            proc = harness.run(self.site, path_info="/docs/" + os.path.basename(path), translated=path,
                               query="mode=para")
            expected = page_words(proc.stdout)
            paragraphs = desc.get("paragraphs")
            expected.update(words(" ".join(item_texts(paragraphs, codes=(16, 17)))))
            expected.subtract(words(re.sub(r"<[^>]*>", "", " ".join(item_texts(paragraphs, codes=(15,))))))
            data = self.members(name)[1]
            got = words(body_text(data["content.xml"]) + " " + body_text(data["styles.xml"], part="style:header"))
            self.assertEqual(+got, +expected, name)

    def test_pandoc_reads_every_file(self):
        if shutil.which("pandoc") is None:
            self.skipTest("pandoc is not installed (Debian package pandoc)")
        for name, (_, odt) in self.results.items():
            proc = subprocess.run(["pandoc", "-f", "odt", "-t", "plain", odt], stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=120)
            self.assertEqual(proc.returncode, 0, (name, proc.stderr))

    def test_libreoffice_reads_every_file(self):
        """One LibreOffice process for every file, written out as text."""
        soffice = shutil.which("soffice")
        if soffice is None:
            self.skipTest("LibreOffice is not installed (Debian package libreoffice-writer-nogui)")
        lo = os.path.join(self.scratch, "lo")
        odts = [odt for _, odt in self.results.values()]
        subprocess.run([soffice, "--headless", "--norestore",
                        "-env:UserInstallation=file://" + os.path.join(lo, "profile"),
                        "--convert-to", "txt:Text (encoded):UTF8", "--outdir", lo] + odts,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=900)
        for name, (_, odt) in self.results.items():
            txt = os.path.join(lo, name + ".txt")
            self.assertTrue(os.path.exists(txt), name)
            with open(txt, encoding="utf-8-sig") as f:
                lines = f.read().splitlines()
            # List items come indented, after the label LibreOffice numbers.
            text = " ".join(re.sub(r"^\s+(?:[\u2022\u25e6\u25aa*-]|\d+[.)])\s", "", line) for line in lines)
            content = self.members(name)[1]["content.xml"]
            # Fixed dates are shown in LibreOffice's own format: left out.
            expected = words(body_text(re.sub(rb"<text:date\b.*?</text:date>", b"", content), skip_notes=True))
            got = words(re.sub(r"\d+/\d+/\d+", "", text))
            self.assertEqual(+got, +expected, name)


class Export(unittest.TestCase):
    """jdx-export --to odt on the samples: the same tree in today's formats."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zel-export-")
        self.src = os.path.join(self.dir, "src")
        sitebuild.build_samples(self.src)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def export(self, *args):
        return subprocess.run([os.path.join(harness.BIN, "jdx-export"), "--stats"] + list(args),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)

    def test_tree_to_odt_and_again(self):
        out = os.path.join(self.dir, "out")
        proc = self.export("--to", "odt", self.src, out)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        for folder, _, names in os.walk(self.src):
            rel = os.path.relpath(folder, self.src)
            for name in names:
                exported = name[:-4] + ".odt" if name.endswith(".jdx") else name
                self.assertTrue(os.path.isfile(os.path.join(out, rel, exported)), os.path.join(rel, name))
        odts = [os.path.join(f, n) for f, _, ns in os.walk(out) for n in ns if n.endswith(".odt")]
        self.assertEqual(len(odts), sum(1 for f, _, ns in os.walk(self.src) for n in ns if n.endswith(".jdx")))
        links = 0
        for odt in odts:
            with zipfile.ZipFile(odt) as z:
                root = ET.fromstring(z.read("content.xml"))
            for a in root.iter("{%s}a" % NS["text"]):
                href = a.get("{http://www.w3.org/1999/xlink}href").split("#")[0]
                if href and ":" not in href:
                    links += 1
                    # Relative to the package, as office suites read them.
                    self.assertTrue(os.path.isfile(os.path.normpath(os.path.join(odt, href))), (odt, href))
        self.assertGreater(links, 0)
        again = self.export("--to", "odt", self.src, out)
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertIn(b" 0 of 0 files exported", again.stderr)

    def test_tree_to_text_and_bad_format(self):
        out = os.path.join(self.dir, "text")
        self.assertEqual(self.export("--to", "txt", self.src, out).returncode, 0)
        with open(os.path.join(out, "jdxdoc", "tables.txt"), encoding="utf-8") as f:
            self.assertIn("표 견본", f.read())
        proc = self.export("--to", "doc", self.src, os.path.join(self.dir, "never"))
        self.assertEqual(proc.returncode, 2)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "never")))


    def test_tree_to_docx_through_one_libreoffice(self):
        if shutil.which("soffice") is None:
            self.skipTest("LibreOffice is not installed (Debian package libreoffice-writer-nogui)")
        out = os.path.join(self.dir, "docx")
        proc = self.export("--to", "docx", self.src, out)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        with zipfile.ZipFile(os.path.join(out, "jdxdoc", "welcome.docx")) as z:
            document = z.read("word/document.xml").decode()
            rels = z.read("word/_rels/document.xml.rels").decode()
        self.assertIn("문서를 웹으로 읽습니다", document)
        # Links lead to the DOCX files beside it; those with a bookmark are fields.
        self.assertIn('Target="pictures.docx"', rels)
        self.assertIn("HYPERLINK &quot;tables.docx&quot;", document)
        self.assertEqual(os.listdir(out).count(".jdx-export.work"), 0)
        self.assertIn(b" 0 of 0 files exported", self.export("--to", "docx", self.src, out).stderr)

    def test_without_libreoffice_one_line(self):
        env = dict(os.environ, PATH="/nonexistent")
        proc = subprocess.run([os.path.join(harness.BIN, "jdx-export"), "--to", "pdf", self.src,
                               os.path.join(self.dir, "pdf")], env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(proc.returncode, 2)
        self.assertEqual(len(proc.stderr.splitlines()), 1)
        self.assertIn(b"libreoffice-writer-nogui", proc.stderr)


class Program(unittest.TestCase):
    """Arguments, output places and bad input."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zel-convert-")
        self.doc = os.path.join(self.dir, "report.jdx")
        with open(self.doc, "wb") as f:
            f.write(jdxbuild.build(FEATURES["styles"]))

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def test_default_output_in_the_current_folder(self):
        work = os.path.join(self.dir, "work")
        os.makedirs(work)
        for fmt, ext in (("odt", ".odt"), ("fodt", ".fodt"), ("txt", ".txt")):
            args = [] if fmt == "odt" else ["--to", fmt]
            proc = run(args + [self.doc], cwd=work)
            self.assertEqual(proc.returncode, 0, proc.stderr)
            self.assertEqual(proc.stderr, b"")
            self.assertTrue(os.path.exists(os.path.join(work, "report" + ext)), fmt)
        self.assertEqual(sorted(os.listdir(work)), ["report.fodt", "report.odt", "report.txt"])
        with open(os.path.join(work, "report.fodt"), "rb") as f:
            flat = ET.fromstring(f.read())
        self.assertEqual(flat.get("{%s}mimetype" % NS["office"]), ODT_MIME.decode())
        with open(os.path.join(work, "report.txt"), encoding="utf-8") as f:
            self.assertEqual(words(f.read()), words("제목 하나 둘 셋 빈 이름 같은 이름 인용"))

    def test_standard_output(self):
        proc = run(["-o", "-", self.doc], cwd=self.dir)
        self.assertEqual(proc.returncode, 0)
        out = os.path.join(self.dir, "again.odt")
        self.assertEqual(run(["-o", out, self.doc]).returncode, 0)
        with open(out, "rb") as f:
            self.assertEqual(proc.stdout, f.read())
        self.assertEqual(sorted(os.listdir(self.dir)), ["again.odt", "report.jdx"])

    def test_bad_input(self):
        data = jdxbuild.build(FEATURES["spans"])
        cases = {"letter.jdx": b"Dear reader,\nthis is no document.\n", "cut.jdx": data[:len(data) - 30],
                 "empty.jdx": b""}
        for name, content in cases.items():
            with open(os.path.join(self.dir, name), "wb") as f:
                f.write(content)
        os.makedirs(os.path.join(self.dir, "folder.jdx"))
        work = os.path.join(self.dir, "work")
        os.makedirs(work)
        for name in list(cases) + ["folder.jdx", "missing.jdx"]:
            for args in ([], ["-o", os.path.join(work, "named.odt")], ["--to", "txt"]):
                proc = run(args + [os.path.join(self.dir, name)], cwd=work)
                self.assertEqual(proc.returncode, 2, (name, args))
                self.assertEqual(len(proc.stderr.decode().splitlines()), 1, (name, proc.stderr))
                self.assertIn(name, proc.stderr.decode())
                self.assertEqual(os.listdir(work), [], (name, args))

    def test_bad_arguments(self):
        for args in ([], ["--to", "doc", self.doc], ["--frobnicate", self.doc], [self.doc, self.doc]):
            proc = run(args, cwd=self.dir)
            self.assertEqual(proc.returncode, 2, args)
            self.assertNotEqual(proc.stderr, b"", args)
        self.assertEqual(os.listdir(self.dir), ["report.jdx"])

    def test_unwritable_output_leaves_nothing(self):
        proc = run(["-o", os.path.join(self.dir, "no", "such", "x.odt"), self.doc])
        self.assertEqual(proc.returncode, 2)
        self.assertEqual(len(proc.stderr.decode().splitlines()), 1)


if __name__ == "__main__":
    unittest.main()
