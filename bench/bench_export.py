#!/usr/bin/env python3
"""jdx-export on a generated tree, against the CGI converter run once per
document in the same run, and what the export buys a site.

    /usr/bin/python3 bench/bench_export.py [--build build] [--documents 2000]
        [--pictures 200] [--runs 3] [--serve-duration 5] [--keep DIR]

The tree: DOCUMENTS random documents of every feature (the sample site's
descriptions, every version, tables, hyperlink buttons, bookmarks, dates,
stored and linked pictures, compressed bodies, with Korean paragraphs added
until each is 5 to 50 KB), in folders of 100, and PICTURES BMP and PCX
pictures among them.  Measured, each as the median of RUNS:

  cgi loop   nph-jdx2html started once per document (fork, exec, wait),
             output to /dev/null, by a small C loop: the converter as a
             web server runs it, one page after another
  --jobs 1   jdx-export of the whole tree into an empty folder
  --jobs 2   the same with two workers
  rerun      jdx-export --jobs 2 again with nothing changed

Peak memory is wait4's figure for the exporter and its workers together
(a worker is the largest of them), and jdx-export's own --stats line for
the largest worker.  Then, unless --serve-duration is 0, requests per
second (wrk, 1, 8 and 32 connections) for one exported 10 KB page served
by Apache as a file against the same page through nph-jdx2html under the
same server.
"""
import argparse
import copy
import json
import os
import random
import re
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "site"))
sys.path.insert(0, os.path.join(ROOT, "bench"))
import sitebuild  # noqa: E402
import launcher  # noqa: E402
from bench_converter import varied_text  # noqa: E402
from bench_serve import fetch, ten_kb_document, wrk  # noqa: E402

jdxbuild = sitebuild.jdxbuild

# Runs the converter once per document listed in a file (one path in the
# tree per line), as a web server would: fork, exec, wait, output to
# /dev/null.
CGI_LOOP_C = r"""
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>
int main(int argc, char **argv) {
  /* argv: converter, style file, tree folder, list file */
  FILE *list = fopen(argv[4], "r");
  char line[1024], info[1100], translated[2200], style[1100];
  int devnull = open("/dev/null", O_WRONLY);
  snprintf(style, sizeof style, "ZELCGI_STY=%s", argv[2]);
  while (fgets(line, sizeof line, list)) {
    line[strcspn(line, "\n")] = 0;
    snprintf(info, sizeof info, "PATH_INFO=/%s", line);
    snprintf(translated, sizeof translated, "PATH_TRANSLATED=%s/%s", argv[3], line);
    char *env[] = {"REQUEST_METHOD=GET", "QUERY_STRING=", "GATEWAY_INTERFACE=CGI/1.1", "SERVER_PROTOCOL=HTTP/1.0",
                   style, info, translated, NULL};
    pid_t pid = fork();
    if (pid == 0) {
      dup2(devnull, 1);
      char *args[] = {argv[1], NULL};
      execve(argv[1], args, env);
      _exit(127);
    }
    int status;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
  }
  return 0;
}
"""

SAMPLE_DOCUMENTS = ["jdxdoc/welcome.jdx.json", "jdxdoc/tables.jdx.json", "jdxdoc/pictures.jdx.json",
                    "jdxdoc/old20.jdx.json", "jdxdoc/old21.jdx.json", "jdxdoc/archive/memo.jdx.json",
                    "jdxdoc/archive/minutes.jdx.json", "upload/report.jdx.json"]


def templates():
    """The sample descriptions, expanded for the builder: every feature."""
    pics = sitebuild.sample_pictures()
    out = []
    for name in SAMPLE_DOCUMENTS:
        with open(os.path.join(sitebuild.SAMPLES, "tree", name), encoding="utf-8") as f:
            out.append(sitebuild.expand(json.load(f), pics))
    return out


def random_document(rng, bases, target):
    """A sample description with Korean paragraphs added until the document
    is about target bytes; bodies of 2.1 and 3.0 documents compressed now
    and then."""
    desc = copy.deepcopy(rng.choice(bases))
    styles = len(desc.get("styles", []))
    size = len(jdxbuild.build(desc))
    extra = []
    while size < target:
        n = rng.randint(150, 600)
        para = {"text": varied_text(n, rng.random())}
        if styles:
            para["style"] = rng.randrange(styles)
        if rng.random() < 0.5:
            para["lines"] = list(range(0, n + 1, 40))
        extra.append(para)
        size += 2 * n + 60
    desc["paragraphs"] = desc.get("paragraphs", []) + extra
    if desc["version"] != "2.0" and rng.random() < 0.3:
        desc["compress"] = True
    return jdxbuild.build(desc)


def random_picture(rng, path):
    from PIL import Image
    w, h = rng.randint(48, 320), rng.randint(32, 240)
    image = Image.new("P", (w, h))
    image.putpalette([rng.randrange(256) for _ in range(768)])
    colours = rng.randint(4, 200)
    stripe = rng.randint(2, 24)
    image.putdata([((x // stripe + y // stripe) * 7 + (rng.randrange(3) if rng.random() < 0.2 else 0)) % colours
                   for y in range(h) for x in range(w)])
    image.save(path, format="BMP" if path.endswith(".bmp") else "PCX")


def make_tree(folder, documents, pictures, seed=2026):
    rng = random.Random(seed)
    bases = templates()
    paths = []
    for i in range(documents):
        sub = "d%02d" % (i // 100)
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
        rel = "%s/doc%04d.jdx" % (sub, i)
        with open(os.path.join(folder, rel), "wb") as f:
            f.write(random_document(rng, bases, rng.randint(5 * 1024, 50 * 1024)))
        paths.append(rel)
    for i in range(pictures):
        sub = "d%02d" % (i % max(1, (documents + 99) // 100))
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
        random_picture(rng, os.path.join(folder, sub, "pic%03d.%s" % (i, "bmp" if i % 2 == 0 else "pcx")))
    os.makedirs(os.path.join(folder, "jdx_images"), exist_ok=True)
    return paths


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def timed(peak, argv, env=None):
    elapsed, rss, status, out = launcher.run(peak, argv, env=env)
    return elapsed, rss, status


def capacity(seconds=2):
    """How many CPUs two busy processes get on this machine now: the ceiling
    of what two workers can show."""
    before = children_cpu()
    start = time.monotonic()
    loops = [subprocess.Popen(["timeout", str(seconds), "sh", "-c", "while :; do :; done"]) for _ in range(2)]
    for loop in loops:
        loop.wait()
    return (children_cpu() - before) / (time.monotonic() - start)


def stats_peak(text):
    m = re.search(r"peak memory of a worker (\d+) KiB", text)
    return int(m.group(1)) if m else 0


def serve(args, work, export):
    """Requests per second: one exported 10 KB page as a file against the
    same page through nph-jdx2html, under the same Apache."""
    paths = sitebuild.layout(os.path.join(work, "site"), os.path.join(args.build, "bin"), sitebuild.free_port())
    document = os.path.join(paths["docroot"], "jdxdoc", "bench10k.jdx")
    with open(document, "wb") as f:
        f.write(ten_kb_document())
    static = os.path.join(work, "static")
    subprocess.run([export, os.path.join(paths["docroot"], "jdxdoc"), static], check=True,
                   stdout=subprocess.DEVNULL, env=dict(os.environ, ZELCGI_STY=paths["style"]))
    shutil.copytree(static, os.path.join(paths["docroot"], "exported"))
    for folder, dirs, files in os.walk(paths["site"]):
        os.chmod(folder, 0o755)
        for name in files:
            p = os.path.join(folder, name)
            os.chmod(p, os.stat(p).st_mode | 0o444)
    if os.geteuid() == 0:
        owner = os.stat(paths["docroot"])
        for folder, dirs, files in os.walk(paths["docroot"]):
            os.chown(folder, owner.st_uid, owner.st_gid)
            for name in files:
                os.chown(os.path.join(folder, name), owner.st_uid, owner.st_gid)
    proc = sitebuild.start(paths)
    try:
        rows = []
        for name, path in (("exported page (file)", "/exported/bench10k.jdx.html"),
                           ("nph-jdx2html (CGI)", "/cgi-bin/nph-jdx2html/jdxdoc/bench10k.jdx")):
            answer = fetch(paths["port"], path)
            if b" 200" not in answer.split(b"\n", 1)[0]:
                sys.exit("bench_export: %s answers %r" % (path, answer[:200]))
            for _ in range(20):
                fetch(paths["port"], path)
            rates = {c: wrk(paths["port"], path, c, args.serve_duration)[0] for c in (1, 8, 32)}
            rows.append((name, len(answer), rates))
        print("\nserving one 10 KB page (Apache on loopback, wrk %d s a run):" % args.serve_duration)
        print("%-24s %8s %10s %10s %10s" % ("", "answer", "c=1 rps", "c=8 rps", "c=32 rps"))
        for name, size, rates in rows:
            print("%-24s %8d %10.0f %10.0f %10.0f" % (name, size, rates[1], rates[8], rates[32]))
        print("%-24s %8s %9.0fx %9.0fx %9.0fx" % ("file / CGI", "", *(rows[0][2][c] / rows[1][2][c] for c in (1, 8, 32))))
    finally:
        sitebuild.stop(proc)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--documents", type=int, default=2000)
    ap.add_argument("--pictures", type=int, default=200)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--serve-duration", type=int, default=5, help="seconds per wrk run; 0 skips serving")
    ap.add_argument("--keep", help="build the tree here, or reuse it when it is there")
    args = ap.parse_args()
    bin_dir = os.path.join(args.build, "bin")
    export = os.path.join(bin_dir, "jdx-export")
    converter = os.path.join(bin_dir, "nph-jdx2html")
    work = tempfile.mkdtemp(prefix="zel-bench-export-")
    os.chmod(work, 0o755)
    try:
        tree = args.keep or os.path.join(work, "tree")
        if args.keep and os.path.isdir(tree):
            docs = sorted(os.path.relpath(os.path.join(f, n), tree) for f, _, ns in os.walk(tree)
                          for n in ns if n.endswith(".jdx"))
        else:
            docs = make_tree(tree, args.documents, args.pictures)
        size = sum(os.path.getsize(os.path.join(tree, d)) for d in docs)
        print("tree: %d documents (%.1f MB, %.0f KB on average), %d pictures; %d runs each, median" % (
            len(docs), size / 1e6, size / 1024 / len(docs),
            sum(1 for f, _, ns in os.walk(tree) for n in ns if n.endswith((".bmp", ".pcx"))), args.runs))
        peak = launcher.build_launcher(os.path.join(work, "peak"))
        loop = os.path.join(work, "cgi-loop")
        launcher.compile_c(CGI_LOOP_C, loop)
        # The converter's document root: the tree through a link, and a
        # picture folder of its own for the pictures stored in documents.
        cgiroot = os.path.join(work, "cgiroot")
        os.makedirs(os.path.join(cgiroot, "jdx_images"))
        os.symlink(os.path.abspath(tree), os.path.join(cgiroot, "tree"))
        style = os.path.join(work, "zelcgi.sty")
        with open(style, "w") as f:
            f.write("DOCUMENT_ROOT = %s\nIMAGE_PATH = /jdx_images\nBGCOLOR = #ffffff\n" % cgiroot)
        listing = os.path.join(work, "documents.txt")
        with open(listing, "w") as f:
            f.write("".join("tree/%s\n" % d for d in docs))
        export_style = os.path.join(work, "export.sty")
        with open(export_style, "w") as f:
            f.write("IMAGE_PATH = /jdx_images\nBGCOLOR = #ffffff\n")

        results = {"cgi": [], "j1": [], "j2": [], "rerun": []}
        cpu = {"j1": [], "j2": []}
        probe = capacity()
        peaks, worker_peaks = [], []
        out = os.path.join(work, "out")
        for _ in range(args.runs):
            elapsed, _, status = timed(peak, [loop, converter, style, cgiroot, listing])
            if status != 0:
                sys.exit("bench_export: the CGI loop failed")
            results["cgi"].append(elapsed)
            for jobs, key in (("1", "j1"), ("2", "j2")):
                shutil.rmtree(out, ignore_errors=True)
                argv = [export, "--stats", "--jobs", jobs, "--style", export_style, tree, out]
                before = children_cpu()
                proc = subprocess.run([peak] + argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.PIPE)
                text = proc.stderr.decode(errors="replace")
                elapsed, rss, status = proc.stderr.split()[-3:]
                if int(status) != 0:
                    sys.exit("bench_export: jdx-export --jobs %s failed: %s" % (jobs, text[-2000:]))
                results[key].append(float(elapsed))
                cpu[key].append(children_cpu() - before)
                peaks.append(int(rss))
                worker_peaks.append(stats_peak(text))
            elapsed, rss, status = timed(peak, [export, "--jobs", "2", "--style", export_style, tree, out])
            results["rerun"].append(elapsed)
        med = {k: statistics.median(v) for k, v in results.items()}
        print("\n%-30s %9s" % ("", "seconds"))
        print("%-30s %9.3f" % ("cgi loop (fork+exec per page)", med["cgi"]))
        print("%-30s %9.3f   %.2fx the cgi loop (goal >= 1.5x)" % ("jdx-export --jobs 1", med["j1"],
                                                                  med["cgi"] / med["j1"]))
        print("%-30s %9.3f   %.2fx --jobs 1 (goal >= 1.8x)" % ("jdx-export --jobs 2", med["j2"],
                                                             med["j1"] / med["j2"]))
        print("%-30s %9.3f   %.1f%% of --jobs 2 (goal < 5%%)" % ("rerun, nothing changed", med["rerun"],
                                                                100 * med["rerun"] / med["j2"]))
        c1, c2 = statistics.median(cpu["j1"]), statistics.median(cpu["j2"])
        print("\nCPU time: %.3f s with --jobs 1, %.3f s with --jobs 2 (%.2f CPUs busy); two busy loops got %.2f CPUs"
              " on this machine before the runs" % (c1, c2, c2 / med["j2"], probe))
        print("\npeak memory: %d KiB for the exporter and its workers (wait4), %d KiB for the largest worker"
              " (jdx-export --stats) (goal < 8192 KiB)" % (max(peaks), max(worker_peaks)))
        if args.serve_duration > 0:
            serve(args, work, export)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
