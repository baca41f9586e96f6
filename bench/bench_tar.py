#!/usr/bin/env python3
"""tar-extract against GNU tar (`tar -xf`) on two archives made in the same
run: 2000 small files in 20 folders, and one 200 MB file. The two programs
take turns, each extracting into a fresh folder (removed between runs, not
timed); whole processes are timed by the shared launcher, which also takes
their peak resident memory from wait4's rusage.

    /usr/bin/python3 bench/bench_tar.py [--build build] [--runs 5]

Prints the best and median times of both, the ratios tar-extract / GNU tar,
and the peak memory of each.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import launcher  # noqa: E402


def small_files(root, count=2000):
    for i in range(count):
        folder = os.path.join(root, "dir%02d" % (i % 20))
        os.makedirs(folder, exist_ok=True)
        size = 100 + (i * 7919) % 8000
        with open(os.path.join(folder, "file%04d.txt" % i), "wb") as f:
            f.write((b"line %d of a small file\n" % i) * (size // 24 + 1))


def large_file(root, megabytes=200):
    os.makedirs(root)
    block = os.urandom(1 << 20)
    with open(os.path.join(root, "large.bin"), "wb") as f:
        for i in range(megabytes):
            f.write(block[i:] + block[:i])


def make_archive(work, name, fill):
    src = os.path.join(work, name + "-src")
    fill(src)
    archive = os.path.join(work, name + ".tar")
    subprocess.run(["tar", "-cf", archive, "-C", src, "."], check=True)
    shutil.rmtree(src)
    return archive


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    program = os.path.join(args.build, "bin", "tar-extract")
    gnu_tar = shutil.which("tar")
    work = tempfile.mkdtemp(prefix="zel-bench-tar-")
    try:
        peak_tool = launcher.build_launcher(os.path.join(work, "peak"))
        archives = (("2000 small files", make_archive(work, "small", small_files)),
                    ("one 200 MB file", make_archive(work, "large", large_file)))
        for label, archive in archives:
            dest = os.path.join(work, "out")
            commands = {"tar-extract": lambda: [program, archive, dest],
                        "GNU tar": lambda: [gnu_tar, "-xf", archive, "-C", dest]}
            times = {k: [] for k in commands}
            peak = {k: 0 for k in commands}
            for _ in range(args.runs):
                for key, argv in commands.items():
                    os.makedirs(dest)
                    subprocess.run(["sync"], check=True)
                    elapsed, rss, status, _ = launcher.run(peak_tool, argv())
                    if status != 0:
                        raise SystemExit("%s failed with status %d" % (key, status))
                    times[key].append(elapsed)
                    peak[key] = max(peak[key], rss)
                    shutil.rmtree(dest)
            best = {k: min(v) for k, v in times.items()}
            median = {k: statistics.median(v) for k, v in times.items()}
            print("%-17s %5d MB: tar-extract best %7.1f ms median %7.1f ms %6d KiB | GNU tar best %7.1f ms "
                  "median %7.1f ms %6d KiB | ratio best %.2fx, median %.2fx"
                  % (label, os.path.getsize(archive) >> 20, best["tar-extract"] * 1e3,
                     median["tar-extract"] * 1e3, peak["tar-extract"], best["GNU tar"] * 1e3,
                     median["GNU tar"] * 1e3, peak["GNU tar"],
                     best["tar-extract"] / best["GNU tar"], median["tar-extract"] / median["GNU tar"]))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
