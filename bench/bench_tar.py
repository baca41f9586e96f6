#!/usr/bin/env python3
"""tar-extract against GNU tar on archives made in the same run. Plain
(`tar -xf`): 2000 small files in 20 folders, and one 200 MB file. Gzip
(`tar -xzf`): folders of one file each, then a 20 MiB member, then a second
file in every folder (40 and 160 folders: a copy that went folder by folder
would go back in the stream for every folder), and a real source tree
(TREE, by default /usr/lib/python3: a few thousand files, no links)
archived with `tar -czf` in `find` order.
The two programs take turns, each extracting into a fresh folder (removed
between runs, not timed); whole processes are timed by the shared launcher,
which also takes their peak resident memory from wait4's rusage.

    /usr/bin/python3 bench/bench_tar.py [--build build] [--runs 5] [--tree DIR]

Prints the best and median times of both, the ratios tar-extract / GNU tar,
and the peak memory of each. For a gzip archive it also prints what
tar-extract's peak is beyond its peak on the same archive uncompressed: the
index is the same, so that is what reading through gzip costs.
"""
import argparse
import gzip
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


def interleaved_archive(work, folders):
    """Gzip: one file in each folder, a 20 MiB member, a second file in each."""
    src = os.path.join(work, "interleaved-src")
    names = ["f%03d" % i for i in range(folders)]
    for name in names:
        os.makedirs(os.path.join(src, name))
        for part in "ab":
            with open(os.path.join(src, name, part), "wb") as f:
                f.write((b"%s %s\n" % (name.encode(), part.encode())) * 500)
    # Half noise, half text: it compresses to about half, as a program would.
    noise = os.urandom(1 << 20)
    with open(os.path.join(src, "large.bin"), "wb") as f:
        for i in range(20 * 1024):
            text = b"".join(b"record %08d of the large member, line %d\n" % (i, j) for j in range(12))[:512]
            f.write(noise[(i * 512) % len(noise):][:512] + text)
    members = names + [n + "/a" for n in names] + ["large.bin"] + [n + "/b" for n in names]
    archive = os.path.join(work, "interleaved-%d.tar.gz" % folders)
    subprocess.run(["tar", "-czf", archive, "--no-recursion", "-C", src, *members], check=True)
    shutil.rmtree(src)
    return archive


def tree_archive(work, tree):
    """Gzip: the folder tree, its names in the order find lists them."""
    archive = os.path.join(work, "tree.tar.gz")
    names = subprocess.run(["find", "."], cwd=tree, check=True, capture_output=True).stdout
    subprocess.run(["tar", "-czf", archive, "--no-recursion", "-C", tree, "-T", "-"], input=names, check=True)
    return archive


def plain_copy(archive):
    """The gzip archive's tar stream as a file of its own."""
    plain = archive[:-len(".tar.gz")] + "-plain.tar"
    with gzip.open(archive, "rb") as src, open(plain, "wb") as out:
        shutil.copyfileobj(src, out, 1 << 20)
    return plain


def measure(peak_tool, commands, dest, runs):
    """Times and peak memory of each command, taking turns."""
    times = {k: [] for k in commands}
    peak = {k: 0 for k in commands}
    for _ in range(runs):
        for key, argv in commands.items():
            os.makedirs(dest)
            subprocess.run(["sync"], check=True)
            elapsed, rss, status, _ = launcher.run(peak_tool, argv)
            if status != 0:
                raise SystemExit("%s failed with status %d" % (key, status))
            times[key].append(elapsed)
            peak[key] = max(peak[key], rss)
            shutil.rmtree(dest)
    return times, peak


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--tree", default="/usr/lib/python3")
    args = parser.parse_args()
    program = os.path.join(args.build, "bin", "tar-extract")
    gnu_tar = shutil.which("tar")
    work = tempfile.mkdtemp(prefix="zel-bench-tar-")
    try:
        peak_tool = launcher.build_launcher(os.path.join(work, "peak"))
        archives = (("2000 small files", make_archive(work, "small", small_files), "-xf"),
                    ("one 200 MB file", make_archive(work, "large", large_file), "-xf"),
                    ("gzip, 40 folders", interleaved_archive(work, 40), "-xzf"),
                    ("gzip, 160 folders", interleaved_archive(work, 160), "-xzf"),
                    ("gzip, source tree", tree_archive(work, args.tree), "-xzf"))
        dest = os.path.join(work, "out")
        for label, archive, flags in archives:
            commands = {"tar-extract": [program, archive, dest],
                        "GNU tar": [gnu_tar, flags, archive, "-C", dest]}
            times, peak = measure(peak_tool, commands, dest, args.runs)
            best = {k: min(v) for k, v in times.items()}
            median = {k: statistics.median(v) for k, v in times.items()}
            print("%-17s %5d MB: tar-extract best %7.1f ms median %7.1f ms %6d KiB | GNU tar best %7.1f ms "
                  "median %7.1f ms %6d KiB | ratio best %.2fx, median %.2fx"
                  % (label, os.path.getsize(archive) >> 20, best["tar-extract"] * 1e3,
                     median["tar-extract"] * 1e3, peak["tar-extract"], best["GNU tar"] * 1e3,
                     median["GNU tar"] * 1e3, peak["GNU tar"],
                     best["tar-extract"] / best["GNU tar"], median["tar-extract"] / median["GNU tar"]))
            if flags == "-xzf":
                plain = plain_copy(archive)
                _, plain_peak = measure(peak_tool, {"plain": [program, plain, dest]}, dest, 1)
                os.remove(plain)
                print("%-17s          tar-extract peak beyond the same archive uncompressed: %+d KiB"
                      % ("", peak["tar-extract"] - plain_peak["plain"]))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
