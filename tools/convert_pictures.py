#!/usr/bin/env python3
"""The README's pictures of jdx-convert: the sample document welcome.jdx
opened in LibreOffice (its ODT rendered headless to PDF, the first page then
to PNG) beside the same document's page in a browser (headless Chromium).

    python3 tools/convert_pictures.py [--build build]

Needs LibreOffice Writer, pdftoppm (poppler-utils) and Chromium; writes
docs/convert-libreoffice.png and docs/convert-browser.png.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "site"))
import sitebuild  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    args = ap.parse_args()
    bin_dir = os.path.join(args.build, "bin")
    work = tempfile.mkdtemp(prefix="zel-pictures-")
    try:
        samples = os.path.join(work, "samples")
        sitebuild.build_samples(samples)
        doc = os.path.join(samples, "jdxdoc", "welcome.jdx")
        odt = os.path.join(work, "welcome.odt")
        subprocess.run([os.path.join(bin_dir, "jdx-convert"), "--pictures", os.path.join(samples, "jdx_images"),
                        "-o", odt, doc], check=True)
        subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + os.path.join(work, "profile"),
                        "--convert-to", "pdf", "--outdir", work, odt], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=600)
        subprocess.run(["pdftoppm", "-png", "-r", "60", "-f", "1", "-l", "1", "-singlefile",
                        os.path.join(work, "welcome.pdf"), os.path.join(ROOT, "docs", "convert-libreoffice")],
                       check=True)
        # The page as the converter writes it in paragraph mode, told its
        # character set for a browser reading the file.
        style = os.path.join(work, "zelcgi.sty")
        with open(style, "w") as f:
            f.write("DOCUMENT_ROOT = %s\nIMAGE_PATH = /jdx_images\n" % samples)
        env = {"ZELCGI_STY": style, "REQUEST_METHOD": "GET", "QUERY_STRING": "mode=para",
               "PATH_INFO": "/jdxdoc/welcome.jdx", "PATH_TRANSLATED": doc}
        page = subprocess.run([os.path.join(bin_dir, "nph-jdx2html")], env=env, stdout=subprocess.PIPE,
                              check=True).stdout.split(b"\n\n", 1)[1]
        html = os.path.join(work, "welcome.html")
        with open(html, "wb") as f:
            f.write(page.replace(b"<HEAD>", b'<HEAD><META CHARSET="EUC-KR">', 1))
        subprocess.run(["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                        "--window-size=800,700", "--screenshot=" + os.path.join(ROOT, "docs", "convert-browser.png"),
                        "file://" + html], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=300)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
