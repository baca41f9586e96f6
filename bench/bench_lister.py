#!/usr/bin/env python3
"""Lister speed on a directory of JDX documents, against baselines run in the
same process: a bare C loop that opens every file of the directory and reads
its first 1166 bytes (header and summary, all the lister needs), and `ls -l`
of the same directory.

    python3 bench/bench_lister.py [--build build] [--files 2000] [--runs 21]

Every program runs with its output sent to /dev/null, started by a small
launcher that times fork, exec and wait; the median and the best of the runs
are printed with the ratios of the medians.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import jdxbuild  # noqa: E402

SUMMARY_READ = 158 + 1008

BARE_C = r"""
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
int main(int argc, char **argv) {
  DIR *d = opendir(argv[1]);
  if (d == NULL) return 1;
  static char buf[%d];
  char path[512];
  unsigned long sum = 0;
  struct dirent *e;
  while ((e = readdir(d)) != NULL) {
    if (e->d_name[0] == '.') continue;
    snprintf(path, sizeof path, "%%s/%%s", argv[1], e->d_name);
    int fd = open(path, O_RDONLY);
    if (fd < 0) continue;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) sum += (unsigned char)buf[n - 1];
    close(fd);
  }
  closedir(d);
  printf("%%lu\n", sum);
  return 0;
}
""" % SUMMARY_READ

# Runs a command `runs` times with standard output on /dev/null and prints
# each run's wall time in seconds.
TIMER_C = r"""
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
int main(int argc, char **argv) {
  int runs = atoi(argv[1]);
  for (int r = 0; r < runs; ++r) {
    struct timespec a, b;
    clock_gettime(CLOCK_MONOTONIC, &a);
    pid_t pid = fork();
    if (pid == 0) {
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      execv(argv[2], argv + 2);
      _exit(127);
    }
    int status;
    waitpid(pid, &status, 0);
    clock_gettime(CLOCK_MONOTONIC, &b);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
    printf("%.6f\n", (b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) / 1e9);
  }
  return 0;
}
"""


def compile_c(source, folder, name):
    src = os.path.join(folder, name + ".c")
    exe = os.path.join(folder, name)
    with open(src, "w") as f:
        f.write(source)
    subprocess.run(["cc", "-O2", "-o", exe, src], check=True)
    return exe


def make_documents(folder, count):
    """Documents of a few kilobytes: a title, an author and a short body."""
    for i in range(count):
        desc = {"version": ("2.0", "2.1", "3.0")[i % 3], "title": "문서 %d번" % i, "author": "홍길동",
                "paragraphs": [{"text": "한글 문서의 본문입니다. " * 40}]}
        with open(os.path.join(folder, "doc%04d.jdx" % i), "wb") as f:
            f.write(jdxbuild.build(desc))


def timed(timer, runs, argv, env=None):
    """Per-run wall times of a program started by the timer."""
    proc = subprocess.run([timer, str(runs)] + argv, env=env, stdout=subprocess.PIPE, check=True)
    times = sorted(float(t) for t in proc.stdout.split())
    return times[len(times) // 2], times[0]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--runs", type=int, default=21)
    args = parser.parse_args()
    lister = os.path.join(args.build, "bin", "nph-lsjdx")
    ls = shutil.which("ls")
    work = tempfile.mkdtemp(prefix="zel-bench-lister-")
    try:
        docs = os.path.join(work, "docs")
        os.mkdir(docs)
        make_documents(docs, args.files)
        bare = compile_c(BARE_C, work, "bare_loop")
        timer = compile_c(TIMER_C, work, "timer")
        style = os.path.join(work, "zelcgi.sty")
        with open(style, "w") as f:
            f.write("CGI_PATH = /cgi-bin\nBGCOLOR = #ffffff\n")
        env = {"PATH": "/usr/bin:/bin", "REQUEST_METHOD": "GET", "ZELCGI_STY": style,
               "DOCUMENT_ROOT": work, "PATH_INFO": "/docs", "PATH_TRANSLATED": docs,
               "QUERY_STRING": "mode=para"}
        page = subprocess.run([lister], env=env, stdout=subprocess.PIPE, check=True).stdout
        if page.count(b"<td>Untitled") != 0 or page.count(b"nph-jdx2html") != args.files:
            sys.exit("the lister did not list every document with its title")
        print("directory: %d documents, %.1f MB; lister page %d bytes"
              % (args.files, sum(os.path.getsize(os.path.join(docs, n)) for n in os.listdir(docs)) / 1e6,
                 len(page)))
        results = {
            "nph-lsjdx": timed(timer, args.runs, [lister], env),
            "bare loop (open, read %d bytes)" % SUMMARY_READ: timed(timer, args.runs, [bare, docs]),
            "ls -l": timed(timer, args.runs, [ls, "-l", docs]),
        }
        for name, (median, best) in results.items():
            print("%-36s median %8.2f ms   best %8.2f ms" % (name, median * 1e3, best * 1e3))
        lister_median = results["nph-lsjdx"][0]
        bare_median = results["bare loop (open, read %d bytes)" % SUMMARY_READ][0]
        ls_median = results["ls -l"][0]
        print("ratio lister / bare loop: %.2f (target at most 2)" % (lister_median / bare_median))
        print("ratio lister / ls -l:     %.2f (target at most 3)" % (lister_median / ls_median))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
