"""A small compiled launcher shared by the benchmarks: it forks, execs and
waits for one command and reports its wall time and peak resident memory
from wait4's rusage, so that the memory of the Python process, which a
spawned child shares until it execs, never counts."""
import subprocess

PEAK_C = r"""
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
int main(int argc, char **argv) {
  struct timespec a, b;
  clock_gettime(CLOCK_MONOTONIC, &a);
  pid_t pid = fork();
  if (pid == 0) {
    execv(argv[1], argv + 1);
    _exit(127);
  }
  int status;
  struct rusage usage;
  wait4(pid, &status, 0, &usage);
  clock_gettime(CLOCK_MONOTONIC, &b);
  fprintf(stderr, "%.6f %ld %d\n", (b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) / 1e9, usage.ru_maxrss, status);
  return 0;
}
"""


def compile_c(source, out, libs=()):
    """Compiles one C source text into the program out."""
    path = out + ".c"
    with open(path, "w") as f:
        f.write(source)
    subprocess.check_call(["cc", "-O2", "-o", out, path] + list(libs))


def build_launcher(out):
    compile_c(PEAK_C, out)
    return out


def run(launcher, argv, env=None, capture=False):
    """Runs argv once: (wall seconds, peak RSS in KiB, exit status, standard
    output when capture is set, else None)."""
    proc = subprocess.run([launcher] + argv, env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE if capture else subprocess.DEVNULL,
                          stderr=subprocess.PIPE, check=True)
    elapsed, rss, status = proc.stderr.split()[-3:]
    return float(elapsed), int(rss), int(status), proc.stdout
