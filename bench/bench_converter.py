#!/usr/bin/env python3
"""Converter speed and memory on a large document, against baselines run in
the same process: a plain fread pass over the file in 4096-byte blocks, and a
bare raw inflate of the compressed body.

    python3 bench/bench_converter.py [--build build] [--mb 50]

Prints wall times, ratios and peak resident memory (from wait4's rusage).
"""
import argparse
import os
import random
import shutil
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import jdxbuild  # noqa: E402
import launcher  # noqa: E402
from launcher import compile_c  # noqa: E402

FREAD_C = r"""
#include <stdio.h>
int main(int argc, char **argv) {
  FILE *f = fopen(argv[1], "rb");
  static char buf[4096];
  unsigned long sum = 0;
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) sum += (unsigned char)buf[n - 1];
  fclose(f);
  return (int)(sum & 1) * 0;
}
"""

INFLATE_C = r"""
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>
int main(int argc, char **argv) {
  FILE *f = fopen(argv[1], "rb");
  fseek(f, atol(argv[2]), SEEK_SET);
  static unsigned char in[4096], out[8192];
  z_stream z;
  memset(&z, 0, sizeof z);
  inflateInit2(&z, -15);
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    if (z.avail_in == 0) {
      z.avail_in = fread(in, 1, sizeof in, f);
      z.next_in = in;
      if (z.avail_in == 0) break;
    }
    z.next_out = out;
    z.avail_out = sizeof out;
    status = inflate(&z, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) return 1;
  }
  inflateEnd(&z);
  fclose(f);
  return 0;
}
"""

TEXT = "가나다라마바사아자차카타파하 한글 문서를 웹에서 읽습니다. Korean text with some ASCII. "


def varied_text(n, seed):
    """Korean prose-like text: syllables of KS C 5601 in random words."""
    rng = random.Random(seed)
    syllables = [bytes([0xB0 + i // 94, 0xA1 + i % 94]).decode("euc_kr") for i in range(2350)]
    common = syllables[:400]
    words = []
    while sum(len(w) + 1 for w in words) < n:
        words.append("".join(rng.choice(common if rng.random() < 0.8 else syllables)
                             for _ in range(rng.randint(1, 5))))
    return " ".join(words)[:n] + ". "


def document(mb, compress):
    codes = jdxbuild.encode_text(varied_text(3000, mb) + TEXT)
    per_para = len(codes) * 2
    count = max(1, mb * 1024 * 1024 // per_para)
    styles = [{"name": "Normal"}, {"name": "H1"}, {"name": "ULI1"}]
    paragraphs = []
    for i in range(count):
        paragraphs.append({"text": [{"raw": codes}], "style": i % 3,
                           "lines": list(range(0, len(codes), 80)),
                           "char_shapes": None if i % 2 else [{"color": 4}] + [None] * (len(codes) // 2 - 1) +
                           [{"attr": 1}] + [None] * (len(codes) - len(codes) // 2)})
    desc = {"version": "2.1", "title": "큰 문서", "styles": styles, "paragraphs": paragraphs,
            "compress": compress}
    return jdxbuild.build(desc)


PEAK = None


def measure(argv, env=None, repeat=3):
    """Best wall time (s) and peak RSS (KiB) of a command, stdout discarded."""
    best, peak = None, 0
    for _ in range(repeat):
        elapsed, rss, status, _ = launcher.run(PEAK, argv, env)
        if status != 0:
            raise SystemExit("%s failed with status %d" % (argv[0], status))
        best = elapsed if best is None else min(best, elapsed)
        peak = max(peak, rss)
    return best, peak


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--mb", type=int, default=50)
    args = parser.parse_args()
    converter = os.path.join(args.build, "bin", "nph-jdx2html")
    work = tempfile.mkdtemp(prefix="zel-bench-")
    global PEAK
    PEAK = os.path.join(work, "peak")
    launcher.build_launcher(PEAK)
    compile_c(FREAD_C, os.path.join(work, "fread"))
    compile_c(INFLATE_C, os.path.join(work, "inflate"), ["-lz"])
    style = os.path.join(work, "zelcgi.sty")
    with open(style, "w") as f:
        f.write("DOCUMENT_ROOT = %s\nIMAGE_PATH = /\n" % work)

    def env(path):
        return {"ZELCGI_STY": style, "PATH_INFO": "/" + os.path.basename(path), "PATH_TRANSLATED": path,
                "REQUEST_METHOD": "GET", "QUERY_STRING": ""}

    peaks = {}
    for compress in (False, True):
        for mb, label in ((0, "10 KB"), (args.mb, "%d MB" % args.mb)):
            data = document(mb, compress) if mb else jdxbuild.build(
                {"version": "2.1", "paragraphs": [{"text": TEXT * 60}], "compress": compress})
            path = os.path.join(work, "doc%s%d.jdx" % ("z" if compress else "", mb))
            with open(path, "wb") as f:
                f.write(data)
            conv, conv_peak = measure([converter], env(path))
            peaks[(compress, mb)] = conv_peak
            kind = "compressed" if compress else "uncompressed"
            if mb:
                if compress:
                    base, _ = measure([os.path.join(work, "inflate"), path, "1166"])
                    name = "raw inflate"
                else:
                    base, _ = measure([os.path.join(work, "fread"), path])
                    name = "fread"
                print("%-12s %-6s %6.1f MB file: converter %.3f s, %s %.3f s, ratio %.1fx, peak %d KiB"
                      % (kind, label, len(data) / 1e6, conv, name, base, conv / base, conv_peak))
            else:
                print("%-12s %-6s converter %.4f s, peak %d KiB" % (kind, label, conv, conv_peak))
        growth = peaks[(compress, args.mb)] - peaks[(compress, 0)]
        print("%-12s peak memory growth from 10 KB to %d MB: %d KiB" % (kind, args.mb, growth))
    shutil.rmtree(work)


if __name__ == "__main__":
    main()
