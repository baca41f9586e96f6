#!/usr/bin/env python3
"""The programs as a site serves them: requests per second (wrk) and latency
under the private Apache of site/, against a floor measured in the same run
under the same server: a compiled C non-parsed-header program that prints a
fixed 10 KB page.

    python3 bench/bench_serve.py [--build build] [--duration 5] [--shared DIR]

Measures nph-jdx2html on a 10 KB document, nph-lsjdx on the sample listing
and nph-image on a BMP, at 1, 8 and 32 connections, loopback only.  With
--shared, the same programs linked against the system's shared libraries
(DIR: the bin folder of a build configured with -DZEL_STATIC_PROGRAMS=OFF,
or /usr/lib/zelcgi of the installed package) are served beside the
static ones by the same server, and each is compared with its static
twin.  The
answers end when the server closes the connection, and Apache may wait for
a CGI it has not reaped before closing, so wrk's latency figures are
inflated for them; the p50 latency at one connection comes from this
script's own client instead, which stops the clock when the answer's last
byte (known from a lone request) has arrived.
"""
import argparse
import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "site"))
import sitebuild  # noqa: E402

jdxbuild = sitebuild.jdxbuild

FLOOR_C = r"""
#include <stdio.h>
#include <string.h>
int main(void) {
  static char page[10240];
  static const char head[] = "HTTP/1.0 200 OK\nContent-type: text/html\n\n";
  memset(page, 'x', sizeof page);
  memcpy(page, "<HTML><BODY><PRE>", 17);
  for (size_t i = 79; i < sizeof page; i += 80) page[i] = '\n';
  memcpy(page + sizeof page - 21, "</PRE></BODY></HTML>\n", 21);
  fwrite(head, 1, sizeof head - 1, stdout);
  fwrite(page, 1, sizeof page, stdout);
  return 0;
}
"""

CONNECTIONS = (1, 8, 32)


def ten_kb_document():
    """A 3.0 document of about 10 KB: Korean paragraphs with styles."""
    text = "웹 서버가 문서를 그때그때 변환합니다. 한글과 English가 섞인 문단입니다. "
    paragraphs = [{"text": text * 2, "style": i % 3, "lines": [0, 40, 80]} for i in range(19)]
    desc = {"version": "3.0", "title": "10 KB 문서", "author": "측정",
            "styles": [{"name": "Normal"}, {"name": "H2"}, {"name": "ULI1"}], "paragraphs": paragraphs}
    return jdxbuild.build(desc)


def fetch(port, path):
    with socket.create_connection(("127.0.0.1", port)) as s:
        s.sendall(b"GET %s HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n" % path.encode())
        chunks = []
        while True:
            data = s.recv(65536)
            if not data:
                return b"".join(chunks)
            chunks.append(data)


def p50_latency(port, path, size, count):
    """Median time from connecting to the answer's last byte, in ms."""
    request = b"GET %s HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n" % path.encode()
    times = []
    for _ in range(count):
        start = time.perf_counter()
        with socket.create_connection(("127.0.0.1", port)) as s:
            s.sendall(request)
            got = 0
            while got < size:
                data = s.recv(65536)
                if not data:
                    break
                got += len(data)
            times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)


def wrk(port, path, connections, duration):
    threads = min(connections, 2)
    out = subprocess.run(["wrk", "-t%d" % threads, "-c%d" % connections, "-d%ds" % duration, "--timeout", "5s",
                          "http://127.0.0.1:%d%s" % (port, path)],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, check=True, timeout=duration + 30).stdout
    text = out.decode(errors="replace")
    rps = float(re.search(r"Requests/sec:\s+([\d.]+)", text).group(1))
    errors = re.search(r"Non-2xx or 3xx responses: (\d+)|Socket errors: (.*)", text)
    return rps, errors.group(0) if errors else ""


SHARED = "-shared"


def shared_twins(targets, folder, cgi_bin):
    """The targets again, each program taken from folder and served as
    NAME-shared; the nph- prefix stays, so the server treats it alike."""
    twins = []
    for name, program, path in targets:
        source = os.path.join(folder, program)
        if program == "nph-floor" or not os.path.exists(source):
            continue
        shutil.copy2(source, os.path.join(cgi_bin, program + SHARED))
        twins.append((name + ", shared", program + SHARED, path.replace("/" + program + "/", "/" + program + SHARED + "/")))
    return twins


def main():
    ap = argparse.ArgumentParser(description="Served programs against a compiled floor under Apache.")
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--duration", type=int, default=5, help="seconds per wrk run")
    ap.add_argument("--latency-requests", type=int, default=400)
    ap.add_argument("--shared", help="bin folder of the same programs linked shared, served beside the static ones")
    args = ap.parse_args()
    if not shutil.which("wrk"):
        sys.exit("bench_serve: wrk is not installed")
    work = tempfile.mkdtemp(prefix="zel-bench-serve-")
    os.chmod(work, 0o755)  # the server's user walks through it
    proc = None
    try:
        paths = sitebuild.layout(os.path.join(work, "site"), os.path.join(args.build, "bin"), sitebuild.free_port())
        floor_c = os.path.join(work, "floor.c")
        with open(floor_c, "w") as f:
            f.write(FLOOR_C)
        subprocess.run(["cc", "-O2", "-o", os.path.join(paths["cgi_bin"], "nph-floor"), floor_c], check=True)
        document = os.path.join(paths["docroot"], "jdxdoc", "bench10k.jdx")
        with open(document, "wb") as f:
            f.write(ten_kb_document())
        if os.geteuid() == 0:
            owner = os.stat(paths["docroot"])
            os.chown(document, owner.st_uid, owner.st_gid)
        targets = [("floor (C, fixed 10 KB)", "nph-floor", "/cgi-bin/nph-floor"),
                   ("nph-jdx2html, 10 KB document", "nph-jdx2html", "/cgi-bin/nph-jdx2html/jdxdoc/bench10k.jdx"),
                   ("nph-lsjdx, sample listing", "nph-lsjdx", "/cgi-bin/nph-lsjdx/jdxdoc/"),
                   ("nph-image, 8-bit BMP", "nph-image", "/cgi-bin/nph-image/jdxdoc/logo.bmp")]
        targets = [t for t in targets if t[1] == "nph-floor" or t[1] in paths["programs"]]
        if args.shared:
            targets += shared_twins(targets, args.shared, paths["cgi_bin"])
        proc = sitebuild.start(paths)
        print("document %d bytes; Apache on port %d; wrk %d s per run" % (
            os.path.getsize(document), paths["port"], args.duration))
        results = {}
        for name, program, path in targets:
            answer = fetch(paths["port"], path)
            if not answer.startswith(b"HTTP/1.0 200") or len(answer) < 100:
                sys.exit("bench_serve: %s answers %r" % (path, answer[:200]))
            for _ in range(20):  # warm the page cache and the server's children
                fetch(paths["port"], path)
            p50 = p50_latency(paths["port"], path, len(answer), args.latency_requests)
            rates = {}
            for c in CONNECTIONS:
                rates[c], problem = wrk(paths["port"], path, c, args.duration)
                if problem:
                    print("  %s at %d connections: %s" % (name, c, problem))
            results[program] = (name, len(answer), p50, rates)
        floor = results["nph-floor"]
        print("\n%-32s %8s %9s %s" % ("program", "answer", "p50 ms", "  ".join("%6s rps/floor" % ("c=%d" % c)
                                                                            for c in CONNECTIONS)))
        for program, (name, size, p50, rates) in results.items():
            cells = "  ".join("%6.0f %5.0f%%  " % (rates[c], 100 * rates[c] / floor[3][c]) for c in CONNECTIONS)
            print("%-32s %8d %9.3f %s" % (name, size, p50, cells))
        twins = [(p, p[:-len(SHARED)]) for p in results if p.endswith(SHARED)]
        if twins:
            print("\n%-32s %9s %s" % ("shared against static", "p50 +ms", "  ".join("%11s" % ("rps c=%d" % c)
                                                                            for c in CONNECTIONS)))
        for shared, static in twins:
            _, _, p50, rates = results[shared]
            _, _, static_p50, static_rates = results[static]
            cells = "  ".join("%10.0f%%" % (100 * rates[c] / static_rates[c]) for c in CONNECTIONS)
            print("%-32s %+9.3f %s" % (static, p50 - static_p50, cells))
        if "nph-jdx2html" in results:
            _, _, p50, rates = results["nph-jdx2html"]
            ok = all(rates[c] >= 0.85 * floor[3][c] for c in CONNECTIONS) and p50 - floor[2] <= 0.4
            print("\nconverter goal (>= 85%% of the floor at 1, 8, 32 connections; p50 within 0.4 ms): %s"
                  " (p50 %+.3f ms)" % ("met" if ok else "NOT met", p50 - floor[2]))
    finally:
        if proc is not None:
            sitebuild.stop(proc)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
