#!/usr/bin/env python3
"""jdx-convert against baselines run in the same process:

  1. on the export bench's documents, one process per document: jdx-convert
     --to odt against the CGI converter (goal: at most 3x its time);
  2. peak resident memory of jdx-convert on documents of 1, 10 and 50 MB
     (goal: at most 64 MB for 10 MB);
  3. what a user would do without it: LibreOffice importing the converter's
     pages (paragraph mode) and saving them as ODT, in one batch, against
     jdx-convert on the same documents (goal: at least 10x faster).

    python3 bench/bench_bridge.py [--build build] [--documents 100] [--mb 1,10,50]

Prints wall times, ratios and peak resident memory (from wait4's rusage).
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import bench_converter  # noqa: E402
import bench_export  # noqa: E402
import launcher  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(bench_export.ROOT, "build"))
    ap.add_argument("--documents", type=int, default=100)
    ap.add_argument("--mb", default="1,10,50")
    args = ap.parse_args()
    bin_dir = os.path.join(args.build, "bin")
    convert = os.path.join(bin_dir, "jdx-convert")
    cgi = os.path.join(bin_dir, "nph-jdx2html")
    work = tempfile.mkdtemp(prefix="zel-bench-bridge-")
    try:
        peak = os.path.join(work, "peak")
        launcher.build_launcher(peak)
        tree = os.path.join(work, "tree")
        docs = bench_export.make_tree(tree, args.documents, 0)
        style = os.path.join(work, "zelcgi.sty")
        with open(style, "w") as f:
            f.write("DOCUMENT_ROOT = %s\nIMAGE_PATH = /jdx_images\n" % tree)
        out = os.path.join(work, "out")
        os.makedirs(out)

        # 1. One process per document, both programs.
        def cgi_env(rel, query=""):
            return {"ZELCGI_STY": style, "REQUEST_METHOD": "GET", "QUERY_STRING": query,
                    "PATH_INFO": "/" + rel, "PATH_TRANSLATED": os.path.join(tree, rel)}
        html_time = odt_time = html_cpu = odt_cpu = 0.0
        for rel in docs:
            cpu = bench_export.children_cpu()
            elapsed, _, status, _ = launcher.run(peak, [cgi], cgi_env(rel))
            html_cpu += bench_export.children_cpu() - cpu
            html_time += elapsed
            target = os.path.join(out, rel.replace("/", "-")[:-4] + ".odt")
            cpu = bench_export.children_cpu()
            elapsed, _, status, _ = launcher.run(
                peak, [convert, "--pictures", os.path.join(tree, "jdx_images"), "-o", target,
                       os.path.join(tree, rel)], {"ZELCGI_STY": style})
            odt_cpu += bench_export.children_cpu() - cpu
            if status not in (0, 256):  # converted, or converted with losses
                raise SystemExit("jdx-convert failed on %s (status %d)" % (rel, status))
            odt_time += elapsed
        # Wall time on a shared machine varies with the others' load; the
        # processor time the programs used does not.
        print("%d documents, one process each: converter %.3f s, jdx-convert --to odt %.3f s, ratio %.2fx wall;"
              " processor time %.3f s against %.3f s, ratio %.2fx"
              % (len(docs), html_time, odt_time, odt_time / html_time, html_cpu, odt_cpu,
                 odt_cpu / max(html_cpu, 1e-6)))

        # 2. Peak memory on large documents.
        for mb in [int(m) for m in args.mb.split(",") if m]:
            path = os.path.join(work, "big%d.jdx" % mb)
            with open(path, "wb") as f:
                f.write(bench_converter.document(mb, False))
            elapsed, rss, status, _ = launcher.run(peak, [convert, "-o", os.path.join(work, "big.odt"), path], {})
            if status != 0:
                raise SystemExit("jdx-convert failed on the %d MB document (status %d)" % (mb, status))
            print("%3d MB document (%.1f MB file): jdx-convert %.2f s, peak %d KiB (%.1f MB)"
                  % (mb, os.path.getsize(path) / 1e6, elapsed, rss, rss / 1024))
            os.remove(os.path.join(work, "big.odt"))
            os.remove(path)

        # 3. LibreOffice on the pages against jdx-convert, one batch each.
        soffice = shutil.which("soffice")
        if soffice is None:
            print("LibreOffice is not installed (libreoffice-writer-nogui): no comparison")
            return
        pages = os.path.join(work, "pages")
        os.makedirs(pages)
        for rel in docs:
            proc = subprocess.run([cgi], env=cgi_env(rel, "mode=para"), stdout=subprocess.PIPE, check=True)
            with open(os.path.join(pages, rel.replace("/", "-")[:-4] + ".html"), "wb") as f:
                f.write(proc.stdout.split(b"\n\n", 1)[1])
        lo_out = os.path.join(work, "lo")
        profile = "file://" + os.path.join(work, "profile")
        # A first start makes the profile: not counted.
        subprocess.run([soffice, "--headless", "-env:UserInstallation=" + profile, "--terminate_after_init"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
        start = time.monotonic()
        pages_list = sorted(os.path.join(pages, p) for p in os.listdir(pages))
        subprocess.run([soffice, "--headless", "-env:UserInstallation=" + profile, "--infilter=HTML (StarWriter)",
                        "--convert-to", "odt:writer8", "--outdir", lo_out] + pages_list,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=3600)
        lo_time = time.monotonic() - start
        written = len(os.listdir(lo_out)) if os.path.isdir(lo_out) else 0
        print("LibreOffice, pages to ODT in one batch: %.2f s for %d files; jdx-convert %.2f s; %.1fx faster"
              % (lo_time, written, odt_time, lo_time / odt_time))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
