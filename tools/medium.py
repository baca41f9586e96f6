#!/usr/bin/env python3
"""The distribution medium the installer is started from.

    medium.py --bin BIN OUT

lays out under OUT:

    installer               the installer program (from BIN)
    cgi/cgi_SGI.tar         the five CGI programs, mode 0755
    cgi/cgi_sample.tar      the sample site: documents, pictures, text files,
                            the upload area, jdxdoc/header.zel (the page
                            header the installed style file names) and
                            jdxdoc/WHPINE.JPG (its background picture)
    jdxx/*.tar              stand-ins for the word-processor suite's archives,
                            each a small tree with a README: the suite itself
                            is not part of this kit

Archives are plain tar files (ustar), members owned by root, with one fixed
date, so a medium built twice is the same.
"""
import argparse
import io
import os
import random
import shutil
import sys
import tarfile
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "site"))
import sitebuild  # noqa: E402

SYSTEM_KIND = "SGI"
SUITE_README = """This archive stands in for a part of the word-processor suite for X.
The suite itself is not part of this kit: the archive exists so that every
path of the suite installer can be tried. Part: %s
"""
# Archive name -> (folder inside it, what that part of the suite would hold).
SUITE_ARCHIVES = {
    "jdxx_%s.tar" % SYSTEM_KIND: ("bin", "the programs"),
    "drv.tar": ("drv", "printer drivers"),
    "sys.tar": ("sys", "system files"),
    "lib.tar": ("lib", "libraries"),
    "zelfont1.tar": ("fonts/basic", "the basic fonts"),
    "zelfont2.tar": ("fonts/extra", "the additional fonts"),
    "manual.tar": ("manual", "the manual"),
    "samples.tar": ("samples", "sample documents"),
}


def background_picture():
    """WHPINE.JPG: a light, calm pattern of pale pine twigs on cream that
    keeps dark text readable. Drawn here, from a fixed seed."""
    from PIL import Image, ImageDraw
    size = 160
    image = Image.new("RGB", (size, size), (250, 248, 238))
    draw = ImageDraw.Draw(image)
    rng = random.Random(1997)
    for _ in range(18):
        x, y = rng.randrange(size), rng.randrange(size)
        length = rng.randrange(10, 22)
        shade = (226 + rng.randrange(8), 236 + rng.randrange(6), 222 + rng.randrange(8))
        # A twig with needles on both sides; drawn at three offsets so the
        # tile repeats without seams.
        for dx in (-size, 0, size):
            for dy in (-size, 0, size):
                x0, y0 = x + dx, y + dy
                draw.line((x0, y0, x0 + length, y0 + length // 2), fill=shade, width=1)
                for k in range(2, length, 3):
                    px, py = x0 + k, y0 + k // 2
                    draw.line((px, py, px - 3, py - 4), fill=shade)
                    draw.line((px, py, px + 2, py + 4), fill=shade)
    out = io.BytesIO()
    image.save(out, "JPEG", quality=85)
    return out.getvalue()


def _member(info, mode=None):
    info.uid = info.gid = 0
    info.uname = info.gname = ""
    info.mtime = int(sitebuild.SAMPLE_TIME)
    info.mode = mode if mode is not None else (0o755 if info.isdir() else 0o644)
    return info


def _tar_tree(path, folder):
    with tarfile.open(path, "w", format=tarfile.USTAR_FORMAT) as tar:
        for name in sorted(os.listdir(folder)):
            tar.add(os.path.join(folder, name), arcname=name, filter=_member)


def cgi_archive(path, bin_dir):
    with tarfile.open(path, "w", format=tarfile.USTAR_FORMAT) as tar:
        for program in sitebuild.PROGRAMS:
            tar.add(os.path.join(bin_dir, program), arcname=program,
                    filter=lambda info: _member(info, 0o755))


def sample_archive(path):
    work = tempfile.mkdtemp(prefix="zel-medium-")
    try:
        sitebuild.build_samples(work)
        sitebuild._write(os.path.join(work, "jdxdoc", "header.zel"),
                         sitebuild._euc_kr(os.path.join(sitebuild.SAMPLES, "conf", "header.zel")))
        sitebuild._write(os.path.join(work, "jdxdoc", "WHPINE.JPG"), background_picture())
        _tar_tree(path, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def suite_archive(path, folder, what):
    work = tempfile.mkdtemp(prefix="zel-medium-")
    try:
        os.makedirs(os.path.join(work, folder))
        with open(os.path.join(work, folder, "README"), "w") as f:
            f.write(SUITE_README % what)
        _tar_tree(path, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def build(bin_dir, out):
    for sub in ("cgi", "jdxx"):
        os.makedirs(os.path.join(out, sub), exist_ok=True)
    installer = os.path.join(bin_dir, "installer")
    if os.path.exists(installer):
        shutil.copy2(installer, os.path.join(out, "installer"))
    else:
        print("medium: %s is not built; the medium has no installer" % installer, file=sys.stderr)
    cgi_archive(os.path.join(out, "cgi", "cgi_%s.tar" % SYSTEM_KIND), bin_dir)
    sample_archive(os.path.join(out, "cgi", "cgi_sample.tar"))
    for name, (folder, what) in SUITE_ARCHIVES.items():
        suite_archive(os.path.join(out, "jdxx", name), folder, what)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", required=True, help="the build's bin folder")
    parser.add_argument("out", help="the medium's folder")
    args = parser.parse_args(argv)
    build(os.path.abspath(args.bin), os.path.abspath(args.out))


if __name__ == "__main__":
    main()
