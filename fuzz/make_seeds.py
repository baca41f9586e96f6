#!/usr/bin/env python3
"""Writes the fuzzing seed corpora under fuzz/corpus/TARGET/.

    python3 fuzz/make_seeds.py

Documents come from the document builder: the test descriptions
(tests/docs/*.json) and the sample site's documents, each 2.1 and 3.0 one
both plain and with a compressed body, so that the fuzzer starts from both
readers of the body. Style files, query strings and POST bodies are written
here. The BMP and PCX targets also start from tests/picture/data, which their
harnesses take as it is (see fuzz/CMakeLists.txt).
"""
import copy
import glob
import json
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tools"))
sys.path.insert(0, os.path.join(ROOT, "site"))
import jdxbuild  # noqa: E402
import sitebuild  # noqa: E402


def document_descriptions():
    """(name, description) of every test and sample document."""
    for path in sorted(glob.glob(os.path.join(ROOT, "tests", "docs", "*.json"))):
        with open(path, encoding="utf-8") as f:
            yield os.path.basename(path)[:-len(".json")], json.load(f)
    pics = sitebuild.sample_pictures()
    tree = os.path.join(sitebuild.SAMPLES, "tree")
    for path in sorted(glob.glob(os.path.join(tree, "**", "*.jdx.json"), recursive=True)):
        name = "sample-" + os.path.relpath(path, tree)[:-len(".jdx.json")].replace("/", "-")
        yield name, sitebuild.expand(sitebuild.load_json(path), pics)


# One of every control, for the controls the samples do not show.
CONTROLS = [
    {"control": 0}, {"control": 1}, {"control": 5}, {"control": 6},
    {"control": 7, "format": "yyyy-mm-dd"},
    {"control": 8, "format": "yyyy", "year": 1997, "month": 10, "day": 9},
    {"control": 9}, {"control": 18, "number": 3}, {"control": 20}, {"control": 22}, {"control": 23},
    {"control": 24}, {"control": 26}, {"control": 27},
    {"control": 28, "kind": 1, "level": 2, "numbers": [1, 2, 3]}, {"control": 30},
    {"control": 14, "x2": 100, "y2": 10, "thickness": 2},
    {"control": 15, "paragraphs": [{"text": "hidden"}]},
    {"control": 16, "paragraphs": [{"text": "head"}]},
    {"control": 17, "paragraphs": [{"text": "foot"}]},
    {"control": 10, "width": 200, "height": 100, "caption": [{"text": "cap"}],
     "cells": [{"x": 0, "y": 0, "width": 100, "height": 50, "paragraphs": [{"text": "a"}]},
               {"x": 100, "y": 0, "width": 100, "height": 50, "paragraphs": [{"text": "b"}]}]},
]
DRAWING = {"control": 11, "kind": 3, "drawing": [
    {"raw": "", "type": 1, "values": [1, 2], "data": "00112233"},
    {"raw": "", "type": 6, "values": [1], "data": "44"},
    {"raw": "", "type": 2, "data": "55", "data2": "66"}]}


def control_documents():
    """{name: description}: for each version a paragraph a control, and in
    3.0 a drawing, bookmarks and a hypertext table."""
    out = {}
    for version in jdxbuild.VERSIONS:
        paragraphs = []
        for control in CONTROLS + ([DRAWING] if version == "3.0" else []):
            control = dict(control)
            if version == "3.0" and control["control"] == 6:
                control["bookmarks"] = [{"name": "mark", "kind": 0}]
            para = {"text": ["x", control, "y"]}
            try:
                jdxbuild.build({"version": version, "paragraphs": [para]})
            except Exception:  # a control this version does not write
                continue
            paragraphs.append(para)
        desc = {"version": version, "title": "controls", "author": "fuzz", "paragraphs": paragraphs}
        if version == "3.0":
            desc["blocks"] = [{"id": 3, "hypertext": [{"target": "other.jdx", "label": "mark", "kind": 0}]}]
        out["controls-" + version.replace(".", "")] = desc
    return out


def documents():
    """{file name: bytes}: each document plain and, from 2.1 on, compressed."""
    out = {}
    for name, desc in list(document_descriptions()) + sorted(control_documents().items()):
        for compress in (False, True):
            if compress and desc["version"] == "2.0":
                continue
            variant = copy.deepcopy(desc)
            variant["compress"] = compress
            out["%s%s.jdx" % (name, "-compressed" if compress else "")] = jdxbuild.build(variant)
    return out


def style_files():
    site = sitebuild.style_text("/var/www/html", "/etc/zelcgi", "/var/www/html/upload").encode()
    commented = (b"[ CGI STYLE ]\n;; document directory\nDOCUMENT_ROOT = /srv/docs\n"
                 b"#FOOTER =\nimage_path=/pictures\nBgColor   =   #ffffff\r\nTEXT =\n"
                 b"HEADER = /srv/docs/header.zel")
    long_value = b"CGI_PATH = " + b"c" * 300 + b"\nLINK = #00f\n"
    return {"site.sty": site, "commented.sty": commented, "long-value.sty": long_value,
            "keys-only.sty": b"DOCUMENT_ROOT\nALINK =\n= x\n"}


def requests():
    return {"mode.txt": b"mode=para",
            "escapes.txt": b"a=1&b=%41%4g+x&=&&c&mode=%70ara",
            "cut-escape.txt": b"name=%2&x=%",
            "many-pairs.txt": b"&".join(b"k%d=v%d" % (i, i) for i in range(100)),
            "long-value.txt": b"mode=" + b"p" * 600}


def tree_paths():
    """Root, NUL, path: inside, climbing out, through the CGI folder."""
    cases = {"inside.txt": (b"/var/www/html", b"/var/www/html/jdxdoc/a.jdx"),
             "climbs.txt": (b"/var/www/html", b"/var/www/html/../../../etc/passwd"),
             "sibling.txt": (b"/var/www", b"/var/www2/x"),
             "dots.txt": (b"/var/www/", b"/var/www//./jdxdoc/.././/x/"),
             "cgi.txt": (b"/var/www/html", b"/usr/lib/cgi-bin/nph-viewfile")}
    return {name: root + b"\0" + path for name, (root, path) in cases.items()}


def markup_pieces():
    """Hidden-comment markup: formatting that passes and the tricks that must
    not. The first byte is the harness's: the size of the pieces."""
    pieces = {"safe.html": b'<b>bold</b> <a href="http://x/?a=1&amp;b=2">link</a> <img src="p.gif" alt=x>\n'
                         b'<table border=1><tr><td colspan=2 bgcolor=#ffffff>\xc7\xd1</td></tr></table>',
            "script.html": b"<scr<script>ipt>alert(1)</script><SCRIPT>x</SCRIPT><svg/onload=alert(1)>",
            "urls.html": b"<a href=\"&#106;ava&Tab;script&colon;x\">a</a><img src=data:x onerror=y>"
                         b"<a href='javascript:x' href=http://ok/>b</a>",
            "comments.html": b"<!-- --><b>x</b> --><!--><!-- a --!><?pi x?><!DOCTYPE x></ y>&nbsp;&#60&amp",
            "rawtext.html": b"<noscript><p title=\"</noscript><img src=x onerror=y>\"><style>a{}</style "
                            b"x><textarea></textarea><plaintext>"}
    return {name: b"\x03" + text for name, text in pieces.items()}


def write(target, files):
    folder = os.path.join(HERE, "corpus", target)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name, data in sorted(files.items()):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def main():
    docs = documents()
    write("convert", docs)
    write("summary", docs)
    write("style", style_files())
    write("query", requests())
    write("post", requests())
    write("path", tree_paths())
    write("markup", markup_pieces())
    return 0


if __name__ == "__main__":
    sys.exit(main())
