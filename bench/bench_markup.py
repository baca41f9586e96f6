#!/usr/bin/env python3
"""The cost of the markup filter: the converter on a document whose body is
hidden comments full of markup (tables, links, pictures, formatting, Korean
text and hostile tags), with HIDDEN_HTML = safe, raw and text.

    python3 bench/bench_markup.py [--build build] [--mb 20]

Prints wall times, the filter's throughput over the hidden text and peak
resident memory (from wait4's rusage).
"""
import argparse
import os
import shutil
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import jdxbuild  # noqa: E402
import launcher  # noqa: E402

MARKUP = ("<table border=\"1\" cellpadding=\"2\"><tr><td bgcolor=\"#ffffff\"><b>한글 문서</b></td>"
          "<td><a href=\"http://example.com/a?b=1&amp;c=2\">링크</a></td></tr></table>"
          "<p align=center><font size=+1 color=red>큰 글씨</font> <img src=\"pic.gif\" alt=\"그림\" width=10>"
          "<script>document.title='x'</script><img src=x onerror=alert(1)>"
          "<!-- 주석 --> <a href=\"&#106;avascript:x\">x</a> &nbsp;&lt; 가나다라마바사 </p>")


def document(mb):
    codes = jdxbuild.encode_text(MARKUP)
    per_comment = len(codes) * 2
    count = max(1, mb * 1024 * 1024 // per_comment)
    paragraphs = [{"text": [{"control": 15, "paragraphs": [{"text": [{"raw": codes}]}]}]} for _ in range(count)]
    return jdxbuild.build({"version": "3.0", "title": "markup", "paragraphs": paragraphs}), count * len(MARKUP.encode("euc_kr"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--mb", type=int, default=20)
    args = parser.parse_args()
    converter = os.path.join(args.build, "bin", "nph-jdx2html")
    work = tempfile.mkdtemp(prefix="zel-bench-")
    try:
        peak = os.path.join(work, "peak")
        launcher.build_launcher(peak)
        path = os.path.join(work, "markup.jdx")
        data, hidden_bytes = document(args.mb)
        with open(path, "wb") as f:
            f.write(data)
        print("document %.1f MB, hidden markup %.1f MB (EUC-KR)" % (len(data) / 1e6, hidden_bytes / 1e6))
        times = {}
        for mode in ("raw", "text", "safe"):
            style = os.path.join(work, "zelcgi.sty")
            with open(style, "w") as f:
                f.write("DOCUMENT_ROOT = %s\nIMAGE_PATH = /\nHIDDEN_HTML = %s\n" % (work, mode))
            env = {"ZELCGI_STY": style, "PATH_INFO": "/markup.jdx", "PATH_TRANSLATED": path,
                   "REQUEST_METHOD": "GET", "QUERY_STRING": ""}
            best, rss = None, 0
            for _ in range(3):
                elapsed, kib, status, _ = launcher.run(peak, [converter], env)
                if status != 0:
                    raise SystemExit("nph-jdx2html failed with status %d" % status)
                best = elapsed if best is None else min(best, elapsed)
                rss = max(rss, kib)
            times[mode] = best
            print("HIDDEN_HTML = %-4s  %6.3f s  peak %6d KiB" % (mode, best, rss))
        extra = times["safe"] - times["raw"]
        print("filter: %.3f s over raw, %.0f MB/s of hidden markup" %
              (extra, hidden_bytes / 1e6 / extra if extra > 0 else float("inf")))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
