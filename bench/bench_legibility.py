#!/usr/bin/env python3
"""Legibility of the installer's built-in fonts under OCR.

Renders the installer's own texts (every line of its message tables, the
button and toggle labels, the window title) and a few hundred lines of
ordinary Korean text (bench/data/korean_lines.txt) with
`hangul-render --scale 4`, 30 lines a picture, and reads the pictures back
with tesseract (--psm 6): the Korean model for the Hangul texts, the English
model for the Latin ones (the usage line, file paths, the style-file lines,
pangrams, digits and brackets).

Score: 1 - edit distance / length over all pictures, counting Hangul
syllables only for the Korean texts and every non-blank character for the
Latin ones. The same texts drawn with NanumGothic at 13 pixels without
anti-aliasing (Pillow, same layout and scale) are the baseline of the same
run; the ratio font / baseline is printed too.

    /usr/bin/python3 bench/bench_legibility.py [--build build] [--keep DIR]

Needs tesseract-ocr with tesseract-ocr-kor, and python3-pil for the baseline.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LINES_PER_PICTURE = 30
SCALE = 4
BASELINE_FONT = "/usr/share/fonts/truetype/nanum/NanumGothic.ttf"


def installer_texts():
    """Every non-blank line of the installer's message tables, its title
    and its selection labels, read from the installer's own source."""
    with open(os.path.join(ROOT, "installer", "messages.cpp"), encoding="utf-8") as f:
        source = "".join(line for line in f if not line.startswith("#include"))
    literals = re.findall(r'"((?:[^"\\]|\\.)*)"', source)
    # Table names stand beside the tables in quotes too.
    return [text for text in literals if text.strip() and not re.fullmatch(r"[A-Za-z_]+", text)]


MESSAGES = installer_texts() + [
    # Labels of the buttons (drawn into their pictures) and of the toggles.
    "예   아니오   나가기   계속   확인",
    "앞화면   설치   제거   두벌식   세벌식",
    "기본폰트   추가폰트   샘플파일   매뉴얼",
]

STYLE_DIR = "/usr/local/etc/httpd/htdocs"
LATIN = [
    "usage: ./setup -tape [-cdrom]",
    "usage: /cdrom/setup -tape [-cdrom]",
    "/cdrom/jdxx/jdxx_SGI.tar",
    "/cdrom/jdxx/drv.tar /cdrom/jdxx/sys.tar",
    "/cdrom/jdxx/lib.tar /cdrom/jdxx/manual.tar",
    "/cdrom/jdxx/zelfont1.tar /cdrom/jdxx/zelfont2.tar",
    "/cdrom/jdxx/samples.tar",
    "/cdrom/cgi/cgi_SGI.tar /cdrom/cgi/cgi_sample.tar",
    "/usr/jdxx /usr/local/etc/httpd/cgi-bin",
    "/usr/local/etc/httpd/htdocs/jdxdoc/header.zel",
    "/etc/zelcgi.sty",
    "[ CGI STYLE ]",
    ";; document directory",
    f"DOCUMENT_ROOT = {STYLE_DIR}",
    ";; cgi path",
    "CGI_PATH = /cgi-bin",
    ";; temperary image directory",
    "IMAGE_PATH = /jdx_images",
    ";; background image",
    "BACKGROUND = /jdxdoc/WHPINE.JPG",
    ";; background color",
    "#BGCOLOR = #ffffff",
    "#TEXT = #e6e8fa",
    "#LINK = #FFFF00",
    "#VLINK = #FFFF00",
    "#ALINK= #FFFF00",
    f"HEADER = {STYLE_DIR}/jdxdoc/header.zel",
    "#FOOTER = ",
    "#UPLOAD_PATH = ",
    "#UPLOAD_HEADER = ",
    "#UPLOAD_FOOTER = ",
    "export JDXDIR=/usr/jdxx",
    "setenv JDXDIR /usr/jdxx",
    "The quick brown fox jumps over the lazy dog.",
    "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG.",
    "Pack my box with five dozen liquor jugs.",
    "Sphinx of black quartz, judge my vow.",
    "How vexingly quick daft zebras jump!",
    "The five boxing wizards jump quickly.",
    "Jackdaws love my big sphinx of quartz.",
    "WALTZ, BAD NYMPH, FOR QUICK JIGS VEX.",
    "Bright vixens jump; dozy fowl quack.",
    "0123456789 9876543210",
    "(1) [2] {3} <4> (5, 6) [7; 8] {9: 0}",
    "x = (a + b) * [c - d] / {e % f}",
    "192.168.10.254 255.255.255.0",
    "3.14159 2.71828 1.41421 1.73205",
    "JDX/X 3.0  JDX/CGI 1.0  HTML 2.0",
    "FTP & WWW: ftp.example.org (192.0.2.10)",
    "if (n > 0 && m < 10) { total += n; }",
    "Copyright (c) 1997-1998, all rights reserved.",
    "Press <Tab>, <Enter> or <Space> to go on.",
]


def korean_lines():
    with open(os.path.join(ROOT, "bench", "data", "korean_lines.txt"), encoding="utf-8") as f:
        corpus = [line.rstrip("\n") for line in f if line.strip()]
    return MESSAGES + corpus


def pictures(lines):
    return [lines[i:i + LINES_PER_PICTURE] for i in range(0, len(lines), LINES_PER_PICTURE)]


def render_font(binary, lines, path):
    with open(path, "wb") as out:
        subprocess.run([binary, "--scale", str(SCALE)], input="\n".join(lines).encode(),
                       stdout=out, check=True)


def render_baseline(lines, path):
    from PIL import Image, ImageDraw, ImageFont
    font = ImageFont.truetype(BASELINE_FONT, 13)
    width = max(int(font.getlength(line)) for line in lines) + 10
    image = Image.new("1", (width, 20 * len(lines) + 10), 1)
    draw = ImageDraw.Draw(image)
    draw.fontmode = "1"
    for i, line in enumerate(lines):
        draw.text((5, 5 + 20 * i), line, font=font, fill=0)
    image = image.resize((image.width * SCALE, image.height * SCALE), Image.NEAREST)
    image.save(path)


def ocr(path, language):
    env = dict(os.environ, OMP_THREAD_LIMIT="1")
    result = subprocess.run(["tesseract", path, "stdout", "--psm", "6", "-l", language],
                            capture_output=True, env=env, check=True)
    return result.stdout.decode("utf-8", "replace")


def edit_distance(a, b):
    previous = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        current = [i]
        for j, cb in enumerate(b, 1):
            current.append(min(previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (ca != cb)))
        previous = current
    return previous[-1]


def hangul(text):
    return "".join(ch for ch in text if "\uac00" <= ch <= "\ud7a3")


def non_blank(text):
    return "".join(ch for ch in text if not ch.isspace())


def score(groups, render, language, keep, tag, filter_text):
    errors = total = 0
    for n, lines in enumerate(groups):
        path = os.path.join(keep, f"{tag}-{language}-{n}.png" if tag == "baseline"
                            else f"{tag}-{language}-{n}.pbm")
        render(lines, path)
        truth = filter_text("\n".join(lines))
        errors += min(len(truth), edit_distance(truth, filter_text(ocr(path, language))))
        total += len(truth)
    return 1 - errors / total, total


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--keep", help="folder for the pictures (default: a temporary one)")
    parser.add_argument("--no-baseline", action="store_true")
    args = parser.parse_args()
    binary = os.path.join(args.build, "bin", "hangul-render")
    if not os.access(binary, os.X_OK):
        sys.exit(f"{binary} not built")
    with tempfile.TemporaryDirectory() as tmp:
        keep = args.keep or tmp
        os.makedirs(keep, exist_ok=True)
        ours = lambda lines, path: render_font(binary, lines, path)
        suites = [("Hangul", pictures(korean_lines()), "kor", hangul),
                  ("Latin", pictures(LATIN), "eng", non_blank)]
        for name, groups, language, filter_text in suites:
            mine, count = score(groups, ours, language, keep, "font", filter_text)
            line = f"{name:7s} {count:5d} characters  font {100 * mine:5.1f}%"
            if not args.no_baseline:
                base, _ = score(groups, render_baseline, language, keep, "baseline", filter_text)
                line += f"  NanumGothic 13px {100 * base:5.1f}%  ratio {mine / base:.3f}"
            print(line, flush=True)


if __name__ == "__main__":
    main()
