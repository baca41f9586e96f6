"""tar-extract run as the installer's copy jobs run it: against GNU tar on
archives made at test time, on the edge cases and failures of extraction,
and on hostile archives. Nothing here may write outside its destination."""
import gzip
import hashlib
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.environ.get("ZEL_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "../../.."))
BIN = os.environ.get("ZEL_BIN", os.path.join(SOURCE, "build/bin"))
EXTRACT = os.path.join(BIN, "tar-extract")
sys.path.insert(0, os.path.join(SOURCE, "tests", "integration"))
import harness  # noqa: E402  (peak memory of a run, from wait4)

PEAK_LIMIT_KIB = 64 * 1024
GNU_TAR = shutil.which("tar")
SETID = stat.S_ISUID | stat.S_ISGID


def run_extract(archive, dest, umask=None, timeout=60):
    def set_umask():
        os.umask(umask)
    return subprocess.run([EXTRACT, archive, dest], capture_output=True, timeout=timeout,
                          preexec_fn=set_umask if umask is not None else None)


# ---- a tree for the oracle ----

EUC_KR_NAME = "한글파일".encode("euc-kr")
UTF8_NAME = "한글 폴더".encode("utf-8")
LONG_COMPONENT = b"n" * 120                        # one name over 100 bytes
OLD_TIME = 315532800                               # 1980-01-01
FUTURE_TIME = 4102444800                           # 2100-01-01
ANCIENT_TIME = -305164800                          # 1960-05-01, stored base-256 or in pax


def write(path, data, mode=0o644, mtime=1600000000):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.chmod(path, mode)
    os.utime(path, (mtime, mtime))


def make_tree(root, big=True, long_names=True):
    """Files and links that exercise names, modes, times and links. Without
    long_names it stays within what the ustar format can hold."""
    j = lambda *parts: os.path.join(root, *parts)  # noqa: E731
    write(j(b"plain.txt"), b"hello\n")
    write(j(b"empty"), b"")
    write(j(b"exec.sh"), b"#!/bin/sh\n", 0o755)
    write(j(b"secret"), b"s", 0o600)
    write(j(b"setuid"), b"\x7fELF", 0o4755)
    write(j(b"old"), b"old", mtime=OLD_TIME)
    write(j(b"future"), b"future", mtime=FUTURE_TIME)
    write(j(EUC_KR_NAME), b"euc-kr name")
    write(j(UTF8_NAME, b"inner"), b"utf-8 folder")
    deep = j(*[b"d%d" % i for i in range(12)])
    write(os.path.join(deep, b"leaf"), b"deep")
    os.makedirs(j(b"emptydir"))
    write(j(b"lib", b"real.so"), os.urandom(3000), 0o755)
    os.symlink(b"real.so", j(b"lib", b"link.so"))          # to a file
    os.symlink(b"../lib", j(b"d0", b"to_lib"))              # to a directory
    os.link(j(b"plain.txt"), j(b"hardlink.txt"))
    if long_names:
        write(j(b"ancient"), b"before 1970", mtime=ANCIENT_TIME)
        write(j(LONG_COMPONENT), b"long name")
        path = j(*[b"p" * 60 + b"%d" % i for i in range(5)], b"file")  # over 255 bytes
        write(path, b"longer path")
        os.symlink(b"../" * 0 + b"lib/" + b"real.so", j(b"l" * 110))    # long link name
        os.link(path, j(b"hard" + b"h" * 120))                           # long hard link target
        write(os.path.join(j(*[b"z"] * 150), b"leaf"), b"150 levels down")
        for i in range(6):                                               # links in other folders
            os.link(j(b"lib", b"real.so"), j(*[b"d%d" % k for k in range(i + 1)], b"real%d.so" % i))
    if big:
        block = hashlib.sha256(b"zel").digest() * 2048
        write(j(b"big.bin"), block * 320)                  # 20 MB


def link_groups(root):
    """The sets of paths below root that are one file under several names."""
    by_inode = {}
    for dirpath, _, filenames in os.walk(root):
        for name in filenames:
            full = os.path.join(dirpath, name)
            st = os.lstat(full)
            if stat.S_ISREG(st.st_mode) and st.st_nlink > 1:
                by_inode.setdefault(st.st_ino, set()).add(os.path.relpath(full, root))
    return sorted(sorted(group) for group in by_inode.values() if len(group) > 1)


def tree_view(root):
    """Every path below root with links followed: directories by name;
    files with content digest, permission bits (set-ID bits masked) and
    modification time."""
    view = {}
    for dirpath, dirnames, filenames in os.walk(root, followlinks=True):
        rel = os.path.relpath(dirpath, root)
        for name in dirnames:
            view[os.path.normpath(os.path.join(rel, name))] = "dir"
        for name in filenames:
            full = os.path.join(dirpath, name)
            st = os.stat(full)
            with open(full, "rb") as f:
                digest = hashlib.sha256(f.read()).hexdigest()
            view[os.path.normpath(os.path.join(rel, name))] = (
                digest, stat.S_IMODE(st.st_mode) & ~SETID, int(st.st_mtime))
    return view


class Workspace(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="zel-tar-")
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.tmp, *parts)

    def fresh(self, name):
        p = self.path(name)
        os.makedirs(p)
        return p


class GnuTarOracle(Workspace):
    """Archives made by GNU tar extract to the same tree as GNU tar makes,
    except that links become copies of their targets."""

    @classmethod
    def setUpClass(cls):
        cls.src = tempfile.mkdtemp(prefix="zel-tar-src-")
        cls.src_short = tempfile.mkdtemp(prefix="zel-tar-src-")
        make_tree(os.fsencode(cls.src))
        make_tree(os.fsencode(cls.src_short), big=False, long_names=False)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.src)
        shutil.rmtree(cls.src_short)

    def check_format(self, fmt, src, extra=(), suffix=".tar", members=None):
        """members, when given, are archived in that order, folders without
        what they hold."""
        archive = self.path("a" + suffix)
        listed = ["--no-recursion", *members] if members else ["."]
        subprocess.run([GNU_TAR, "--format=" + fmt, "-cf", archive, *extra, "-C", src, *listed], check=True)
        ours, theirs = self.fresh("ours"), self.fresh("theirs")
        result = run_extract(archive, ours)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")
        subprocess.run([GNU_TAR, "--warning=no-timestamp", "-xf", archive, "-C", theirs], check=True)
        expected = tree_view(theirs)
        self.assertEqual(tree_view(ours), expected)
        self.assertEqual(link_groups(ours), link_groups(theirs))
        # One progress line per file written, each a path under the destination.
        lines = result.stdout.splitlines()
        self.assertEqual(len(lines), sum(1 for v in expected.values() if v != "dir"))
        self.assertTrue(all(line.startswith(os.fsencode(ours) + b"/") for line in lines))
        self.assertEqual([n for n in os.listdir(ours) if n.startswith(".zel-")], [])
        return ours

    def test_gnu_format(self):
        ours = self.check_format("gnu", self.src)
        self.assertEqual(os.stat(os.path.join(ours, "setuid")).st_mode & 0o7777, 0o755)
        self.assertTrue(os.path.isfile(os.path.join(ours, "lib", "link.so")))
        self.assertFalse(os.path.islink(os.path.join(ours, "d0", "to_lib")))

    def test_posix_format(self):
        self.check_format("posix", self.src)

    def test_ustar_format(self):
        self.check_format("ustar", self.src_short)

    def test_ustar_prefix_joins_names_over_100_bytes(self):
        src = self.fresh("prefixed")
        name = os.path.join(src, "q" * 90, "r" * 90)
        write(name, b"split name")
        self.check_format("ustar", src)

    def test_sparse_members_are_skipped_and_the_rest_read_on(self):
        src = self.fresh("sparse")
        with open(os.path.join(src, "hole"), "wb") as f:
            f.truncate(3 << 20)
            f.write(b"end of a sparse file")
        write(os.path.join(src, "zafter"), b"after the sparse member")
        archive = self.path("sparse.tar")
        subprocess.run([GNU_TAR, "--format=gnu", "--sparse", "-cf", archive, "-C", src, "hole", "zafter"],
                       check=True)
        dest = self.fresh("dest")
        result = run_extract(archive, dest)
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"Skipping hole: sparse", result.stderr)
        self.assertEqual(os.listdir(dest), ["zafter"])
        with open(os.path.join(dest, "zafter"), "rb") as f:
            self.assertEqual(f.read(), b"after the sparse member")

    def test_gzip_compressed(self):
        self.check_format("gnu", self.src_short, extra=("-z",), suffix=".tgz")

    def test_gzip_folders_interleaved_around_a_large_member(self):
        # Each folder's second file comes after the large member: copied
        # folder by folder, the stream would be read again for every folder.
        src = self.fresh("interleaved")
        folders = ["f%02d" % i for i in range(40)]
        for folder in folders:
            write(os.path.join(src, folder, "a"), folder.encode() + b" first")
            write(os.path.join(src, folder, "b"), folder.encode() + b" second")
        write(os.path.join(src, "large.bin"), os.urandom(4 << 20))
        members = folders + [f + "/a" for f in folders] + ["large.bin"] + [f + "/b" for f in folders]
        self.check_format("gnu", src, extra=("-z",), suffix=".tgz", members=members)

    def test_ninety_hard_links_to_one_large_file(self):
        # Copies of a file this large would soon exhaust what links may copy.
        src = self.fresh("linked")
        write(os.path.join(src, "data.bin"), os.urandom(1 << 20))
        for i in range(90):
            os.link(os.path.join(src, "data.bin"), os.path.join(src, "link%02d" % i))
        ours = self.check_format("gnu", src)
        self.assertEqual(os.stat(os.path.join(ours, "data.bin")).st_nlink, 91)


# ---- archives built byte by byte ----

def header(name, type_=b"0", size=0, mode=0o644, mtime=1600000000, link=b"",
           magic=b"ustar  \x00", fields=None):
    h = bytearray(512)
    name = name if isinstance(name, bytes) else name.encode()
    h[0:len(name[:100])] = name[:100]
    h[100:108] = b"%07o\x00" % mode
    h[108:116] = b"0000000\x00"
    h[116:124] = b"0000000\x00"
    h[124:136] = b"%011o\x00" % size
    h[136:148] = b"%011o\x00" % mtime
    h[156:157] = type_
    link = link if isinstance(link, bytes) else link.encode()
    h[157:157 + len(link)] = link
    h[257:265] = magic
    for offset, value in (fields or {}).items():
        h[offset:offset + len(value)] = value
    h[148:156] = b" " * 8
    h[148:156] = b"%06o\x00 " % sum(h)
    return bytes(h)


def member(name, data=b"", **kw):
    """One member; a name over 100 bytes goes first into an 'L' record."""
    raw = name if isinstance(name, bytes) else name.encode()
    long_name = b""
    if len(raw) > 100:
        long_name = member(b"././@LongLink", raw + b"\0", type_=b"L")
    return long_name + header(raw, size=len(data), **kw) + data + b"\0" * (-len(data) % 512)


def pax_record(key, value):
    """'LEN key=value\n', LEN counting itself."""
    body = b" " + key + b"=" + value + b"\n"
    length = len(body) + 1
    while len(str(length)) + len(body) != length:
        length = len(str(length)) + len(body)
    return str(length).encode() + body


def tar_bytes(*members):
    return b"".join(members) + b"\0" * 1024


class Extraction(Workspace):
    """The edge cases of extraction and every failure of the table."""

    def archive(self, data, name="a.tar"):
        p = self.path(name)
        with open(p, "wb") as f:
            f.write(data)
        return p

    def test_existing_files_replaced_and_directories_reused(self):
        dest = self.fresh("dest")
        write(os.path.join(dest, "d", "keep"), b"mine")
        write(os.path.join(dest, "d", "f"), b"old and longer content", 0o444)
        os.symlink("/nonexistent-target", os.path.join(dest, "l"))
        archive = self.archive(tar_bytes(member("d/", type_=b"5", mode=0o755), member("d/f", b"new"),
                                         member("l", b"file now")))
        self.assertEqual(run_extract(archive, dest).returncode, 0)
        with open(os.path.join(dest, "d", "f"), "rb") as f:
            self.assertEqual(f.read(), b"new")
        self.assertEqual(os.stat(os.path.join(dest, "d", "f")).st_mode & 0o777, 0o644)
        self.assertTrue(os.path.exists(os.path.join(dest, "d", "keep")))
        self.assertFalse(os.path.islink(os.path.join(dest, "l")))   # replaced, not followed
        self.assertFalse(os.path.exists("/nonexistent-target"))

    def test_modes_and_times_whatever_the_umask(self):
        dest = self.fresh("dest")
        archive = self.archive(tar_bytes(member("x", b"run", mode=0o755, mtime=1000000000),
                                         member("r", b"read", mode=0o644),
                                         member("s", b"sticky", mode=0o1777)))
        self.assertEqual(run_extract(archive, dest, umask=0o077).returncode, 0)
        st = os.stat(os.path.join(dest, "x"))
        self.assertEqual((st.st_mode & 0o7777, st.st_mtime), (0o755, 1000000000))
        self.assertEqual(os.stat(os.path.join(dest, "r")).st_mode & 0o7777, 0o644)
        self.assertEqual(os.stat(os.path.join(dest, "s")).st_mode & 0o7777, 0o1777)

    def test_access_times_from_the_archive(self):
        atime = b"%011o\x00" % 1500000000
        dest = self.fresh("dest")
        archive = self.archive(tar_bytes(member("empty_atime", b"a"),
                                         member("with_atime", b"b", fields={345: atime})))
        self.assertEqual(run_extract(archive, dest).returncode, 0)
        self.assertEqual(os.stat(os.path.join(dest, "empty_atime")).st_atime, 0)
        self.assertEqual(os.stat(os.path.join(dest, "with_atime")).st_atime, 1500000000)

    def test_posix_header_takes_no_times_from_the_prefix(self):
        dest = self.fresh("dest")
        archive = self.archive(tar_bytes(member("n", b"x", magic=b"ustar\x0000",
                                                fields={345: b"dir"})))
        self.assertEqual(run_extract(archive, dest).returncode, 0)
        self.assertEqual(os.stat(os.path.join(dest, "dir", "n")).st_atime, 0)

    def test_pax_headers(self):
        long = "x" * 150 + "/" + "y" * 150
        records = b"".join(pax_record(k, v) for k, v in (
            (b"path", long.encode()), (b"mtime", b"1234567890.5"), (b"size", b"4")))
        global_header = member("pax_global_header", b"20 comment=ignored\n", type_=b"g")
        archive = self.archive(tar_bytes(global_header, member("PaxHeader/x", records, type_=b"x"),
                                         header("short", size=999) + b"data" + b"\0" * 508,
                                         member("after", b"after")))
        dest = self.fresh("dest")
        result = run_extract(archive, dest)
        self.assertEqual(result.returncode, 0, result.stderr)
        st = os.stat(os.path.join(dest, long))
        self.assertEqual((st.st_size, st.st_mtime), (4, 1234567890))
        self.assertEqual(sorted(os.listdir(dest)), ["after", "x" * 150])

    def test_failures(self):
        valid = tar_bytes(member("a", b"1"), member("b", b"2"))
        later_bad = bytearray(valid)
        later_bad[1024 + 10] ^= 1            # the second header's checksum no longer holds
        directory_archive = self.path("dir.tar")
        os.makedirs(directory_archive)
        cases = [
            # name, archive path, destination, status, standard error, standard output
            ("missing archive", self.path("missing.tar"), None, 254,
             b"\nCouldn't open tar archive\n%s\n" % os.fsencode(self.path("missing.tar")), b""),
            ("directory as archive", directory_archive, None, 254, b"Couldn't open tar archive", b""),
            ("no archive suffix", self.archive(valid, "a.bin"), None, 254, b"Couldn't open", b""),
            ("not a tar archive", self.archive(b"just some text\n" * 100, "text.tar"), None, 254,
             b"\nHmm,...\n%s\ndoesn't look like a tar archive.\n" % os.fsencode(self.path("text.tar")), b""),
            ("zip data", self.archive(b"PK\3\4" + bytes(2000), "z.tar"), None, 254,
             b"doesn't look like a tar archive.", b""),
            ("compress data", self.archive(b"\x1f\x9d\x90" + bytes(2000), "c.tar.Z"), None, 254,
             b"doesn't look like a tar archive.", b""),
            ("bad checksum later", self.archive(bytes(later_bad), "later.tar"), None, 254,
             b"%s: bad header checksum at offset 1024\n" % os.fsencode(self.path("later.tar")), b""),
            ("destination missing", self.archive(valid, "v.tar"), self.path("no", "such"), 254,
             b"Couldn't write %s: No such file or directory\n" % os.fsencode(self.path("no", "such")),
             b"Check Your available filesystem!\n"),
        ]
        for name, archive, dest, status, stderr, stdout in cases:
            with self.subTest(name):
                dest = dest or self.fresh("dest-" + name.replace(" ", "_"))
                result = run_extract(archive, dest)
                self.assertEqual(result.returncode, status, result.stderr)
                if stderr:
                    self.assertIn(stderr, result.stderr)
                else:
                    self.assertEqual(result.stderr, b"")
                if stdout is not None:
                    self.assertTrue(result.stdout.endswith(stdout), result.stdout)
                if status == 254 and os.path.isdir(dest):
                    self.assertEqual(os.listdir(dest), [])

    def test_names_taken_in_the_destination(self):
        # A file where a folder stands and a folder where a file stands are
        # left out, and the rest is written.
        dest = self.fresh("dest")
        write(os.path.join(dest, "a", "inside"), b"x")
        write(os.path.join(dest, "f"), b"a file")
        archive = self.archive(tar_bytes(member("a", b"file"), member("f/", type_=b"5", mode=0o755),
                                         member("f/below", b"below"), member("ok", b"ok")))
        result = run_extract(archive, dest)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(result.stdout, os.fsencode(dest) + b"/ok\n")
        self.assertEqual(sorted(os.listdir(dest)), ["a", "f", "ok"])
        self.assertEqual(os.listdir(os.path.join(dest, "a")), ["inside"])
        for name, why in ((b"a", b"/a is a directory"), (b"f", b"/f is not a directory"),
                          (b"f/below", b"/f is not a directory")):
            self.assertIn(b"/a.tar/" + name + b": " + os.fsencode(dest) + why + b"\n", result.stderr)

    @staticmethod
    def deep_members(levels):
        name = ""
        members = []
        for _ in range(levels):
            name += "n/"
            members.append(member(name, type_=b"5", mode=0o755))
        members.append(member(name + "f", b"deep"))
        return members


class HostileArchives(Workspace):
    """Nothing outside the destination, no crash and no hang, whatever the
    archive says."""

    def extract(self, data, expect=None):
        sandbox = self.fresh("sandbox-%d" % len(os.listdir(self.tmp)))
        archive = os.path.join(sandbox, "a.tar")
        with open(archive, "wb") as f:
            f.write(data)
        dest = os.path.join(sandbox, "dest")
        os.makedirs(dest)
        result = run_extract(archive, dest, timeout=30)
        self.assertIn(result.returncode, (0, 1, 254), result.stderr)   # never a signal
        self.assertEqual(sorted(os.listdir(sandbox)), ["a.tar", "dest"])
        if expect is not None:
            self.assertEqual(result.returncode, expect, result.stderr)
        return dest, result

    def test_names_that_climb_or_start_at_the_root(self):
        marker = "zel-escape-%d" % os.getpid()
        dest, result = self.extract(tar_bytes(
            member("../" + marker, b"x"), member("a/../../" + marker, b"x"),
            member("a/..", b"x"), member("/tmp/" + marker, b"abs"), member("ok", b"ok"),
            # a member below a link goes below a folder of that name instead
            member("esc", type_=b"2", link="/tmp"), member("esc/" + marker, b"through")), expect=1)
        self.assertFalse(os.path.exists("/tmp/" + marker))
        self.assertFalse(os.path.exists(os.path.join(self.tmp, marker)))
        self.assertEqual(sorted(os.listdir(dest)), ["esc", "ok", "tmp"])
        self.assertTrue(os.path.isfile(os.path.join(dest, "esc", marker)))
        self.assertTrue(os.path.isfile(os.path.join(dest, "tmp", marker)))
        for name in (b"../" + marker.encode(), b"a/../../" + marker.encode(), b"a/.."):
            self.assertIn(b"Skipping " + name + b": its name contains \"..\"", result.stderr)

    def test_links_out_of_the_archive_and_in_loops(self):
        dest, result = self.extract(tar_bytes(
            member("d/", type_=b"5", mode=0o755), member("d/f", b"inside"),
            member("abs", type_=b"2", link="/etc/passwd"),
            member("up", type_=b"2", link="../" + os.path.basename(self.tmp)),
            member("d/climb", type_=b"2", link="../../x"),
            member("gone", type_=b"2", link="nothing"),
            member("loop1", type_=b"2", link="loop2"), member("loop2", type_=b"2", link="loop1"),
            member("d/self", type_=b"2", link="."), member("d/e/up", type_=b"2", link="../.."),
            member("d/e/sib", type_=b"2", link="../../s"), member("s/back", type_=b"2", link="../d"),
            member("hard_abs", type_=b"1", link="/etc/passwd"),
            member("hard_up", type_=b"1", link="../x"),
            member("hard_gone", type_=b"1", link="missing"),
            member("hard_ok", type_=b"1", link="d/f")), expect=1)
        files = sorted(os.path.relpath(os.path.join(p, n), dest)
                       for p, _, names in os.walk(dest) for n in names)
        # Every walk stops where a directory would contain itself: d/e/sib
        # leads to s, whose back link leads to d again.
        self.assertEqual(files, ["d/f", "hard_ok", "s/back/f"])
        self.assertTrue(os.path.samefile(os.path.join(dest, "hard_ok"), os.path.join(dest, "d", "f")))
        self.assertEqual(os.listdir(os.path.join(dest, "d", "e", "sib")), [])
        left_out = ((b"abs", b"outside"), (b"up", b"outside"), (b"d/climb", b"outside"),
                    (b"gone", b"not in"), (b"loop1", b"loop"), (b"d/self", b"loop"),
                    (b"d/e/up", b"loop"), (b"hard_abs", b"outside"), (b"hard_up", b"outside"),
                    (b"hard_gone", b"not in"))
        for name, why in left_out:
            self.assertRegex(result.stderr, rb"Skipping link \S*/a\.tar/" + name + rb": [^\n]*" + why)
        # One line for every member left out, the copies through links included.
        self.assertEqual(result.stderr.count(b"\n"), result.stderr.count(b"Skipping link "))
        self.assertGreater(result.stderr.count(b"\n"), len(left_out))

    def test_truncations(self):
        data = tar_bytes(member("a", b"x" * 700), member("dir/", type_=b"5"),
                         member("dir/b", b"y" * 100), member("c" * 100, b"z"))
        cuts = list(range(512, len(data), 512)) + [1, 100, 148, 300, 512 + 600, 2048 + 200]
        for cut in cuts:
            with self.subTest(cut=cut):
                dest, result = self.extract(data[:cut])
                if cut % 512:
                    self.assertEqual(result.returncode, 254)
                for p, _, names in os.walk(dest):
                    for n in names:   # what was written is whole
                        with open(os.path.join(p, n), "rb") as f:
                            self.assertIn(f.read(), (b"x" * 700, b"y" * 100, b"z"))
        gz = gzip.compress(data)
        for cut in (10, len(gz) // 2, len(gz) - 4):
            with self.subTest(gzip_cut=cut):
                self.extract(gz[:cut])

    def test_every_numeric_field_garbled(self):
        fields = {"mode": (100, 8), "uid": (108, 8), "gid": (116, 8), "size": (124, 12),
                  "mtime": (136, 12), "checksum": (148, 8), "devmajor": (329, 8),
                  "devminor": (337, 8), "atime": (345, 12), "ctime": (357, 12)}
        # Owner, group and device numbers may be left blank; nothing else may.
        blank_allowed = {"uid", "gid", "devmajor", "devminor"}
        good = member("f", b"data")
        for name, (offset, width) in fields.items():
            for garbage in (b"9" * width, b"12x4" + b"\0" * (width - 4), b" " * width):
                if garbage == b" " * width and name in blank_allowed:
                    continue
                with self.subTest(field=name, garbage=garbage):
                    h = bytearray(good[:512])
                    h[offset:offset + width] = garbage
                    if name != "checksum":
                        h[148:156] = b" " * 8
                        h[148:156] = b"%06o\x00 " % sum(h)
                    for first in (True, False):
                        data = bytes(h) + good[512:]
                        if not first:
                            data = member("before", b"b") + data
                        dest, result = self.extract(data + b"\0" * 1024, expect=254)
                        self.assertEqual(os.listdir(dest), [])
                        self.assertEqual(b"look like a tar archive" in result.stderr, first)
                        if not first and name != "checksum":
                            self.assertIn(b": the %s field of member f is not a number\n" % name.encode(),
                                          result.stderr)

    def test_blank_owner_group_and_device_fields_read_as_zero(self):
        for fill in (b" ", b"\0"):
            with self.subTest(fill=fill):
                h = bytearray(member("f", b"data"))
                for offset in (108, 116, 329, 337):      # uid, gid, devmajor, devminor
                    h[offset:offset + 8] = fill * 8
                h[148:156] = b" " * 8
                h[148:156] = b"%06o\x00 " % sum(h[:512])
                dest, result = self.extract(bytes(h) + b"\0" * 1024, expect=0)
                self.assertEqual(result.stderr, b"")
                with open(os.path.join(dest, "f"), "rb") as f:
                    self.assertEqual(f.read(), b"data")

    def test_sizes_past_the_end(self):
        huge = header("f", size=0o77777777777) + b"x" * 512
        base256 = bytearray(header("g"))
        base256[124:136] = b"\x80" + b"\0" * 3 + b"\x7f" + b"\xff" * 7
        base256[148:156] = b" " * 8
        base256[148:156] = b"%06o\x00 " % sum(base256)
        for data in (huge, bytes(base256) + bytes(1024)):
            self.extract(data, expect=254)

    def test_names_of_100_bytes_without_nul(self):
        names = ["a" * 100, "b" * 99 + "/", "c" * 100]
        dest, _ = self.extract(tar_bytes(member(names[0], b"1"), member(names[1], type_=b"5"),
                                         member(names[2], b"3", link="L" * 100, type_=b"0")), expect=0)
        self.assertEqual(sorted(os.listdir(dest)), sorted(["a" * 100, "b" * 99, "c" * 100]))

    def test_long_names_that_do_not_fit(self):
        name = "/".join(["m" * 200] * 3) + "/f"
        long_record = member("././@LongLink", name.encode() + b"\0", type_=b"L")
        dest, result = self.extract(tar_bytes(long_record + member("short", b"x"), member("ok", b"ok")),
                                    expect=1)
        self.assertEqual(sorted(os.listdir(dest)), ["m" * 200, "ok"])
        self.assertIn(b"longer than 511 characters", result.stderr)


class HostileDestinations(Workspace):
    """What is already in the destination, and archives of links that copy
    without end."""

    def test_a_link_already_in_the_destination_is_not_followed(self):
        dest, outside = self.fresh("dest"), self.fresh("outside")
        os.symlink("../outside", os.path.join(dest, "sub"))
        archive = self.path("a.tar")
        with open(archive, "wb") as f:
            f.write(tar_bytes(member("sub/", type_=b"5", mode=0o755), member("sub/evil.txt", b"evil")))
        result = run_extract(archive, dest)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(os.listdir(outside), [])
        self.assertFalse(os.path.islink(os.path.join(dest, "sub")))
        with open(os.path.join(dest, "sub", "evil.txt"), "rb") as f:
            self.assertEqual(f.read(), b"evil")

    def test_links_that_fan_out_are_cut_short(self):
        # Every level has two links to the next: 2^24 copies of the last
        # folder if nothing stopped them.
        levels = 24
        members = []
        for i in range(levels + 1):
            members.append(member("n%d/" % i, type_=b"5", mode=0o755))
            if i < levels:
                members += [member("n%d/%s" % (i, name), type_=b"2", link="../n%d" % (i + 1)) for name in "pq"]
        members.append(member("n%d/f" % levels, b"x"))
        archive = self.path("bomb.tar")
        with open(archive, "wb") as f:
            f.write(tar_bytes(*members))
        dest = self.fresh("dest")
        result = run_extract(archive, dest, timeout=60)
        self.assertEqual(result.returncode, 1, result.stderr[-2000:])
        written = sum(len(names) + len(dirs) for _, dirs, names in os.walk(dest))
        self.assertLess(written, 5000)
        self.assertIn(b"links in the archive copy too much", result.stderr)

    def test_device_numbers_of_any_size(self):
        data = bytearray(tar_bytes(member("f", b"x")))
        data[329:337] = b"\x80" + b"\xff" * 7      # devmajor in base 256, the largest
        data[337:345] = b"\x80" + b"\xff" * 7      # devminor
        data[148:156] = b" " * 8
        data[148:156] = b"%06o\x00 " % sum(data[:512])
        archive = self.path("dev.tar")
        with open(archive, "wb") as f:
            f.write(bytes(data))
        dest = self.fresh("dest")
        result = run_extract(archive, dest)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(os.listdir(dest), ["f"])


class ArchivesMadeToHurt(Workspace):
    """Archives made to break the layer: each is answered with its status
    and a line for what was left out or is wrong, in bounded memory."""

    def measured(self, data, name="a.tar"):
        """Extracts data as an archive: (destination, status, standard
        output, standard error); the peak memory is checked on the way."""
        sandbox = self.fresh("sandbox-%d" % len(os.listdir(self.tmp)))
        archive = os.path.join(sandbox, name)
        with open(archive, "wb") as f:
            f.write(data)
        dest = os.path.join(sandbox, "dest")
        os.makedirs(dest)
        env = {k: v for k, v in os.environ.items() if k in ("PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS")}
        status, out, err, peak = harness.run_measured(EXTRACT, env, timeout=120, args=(archive, dest))
        self.assertLess(peak, PEAK_LIMIT_KIB)
        return dest, status, out, err

    @staticmethod
    def pax_path_member(path, data=b"x"):
        records = pax_record(b"path", path)
        return member("PaxHeader/x", records, type_=b"x") + member("x", data)

    def test_paths_of_many_components(self):
        deepest = b"a/" * 519999 + b"f"                          # a pax archive of 1 MB
        deep = b"b/" * 129999 + b"f"
        cases = [
            # name, archive, file name, lines on standard error
            ("520,000 components", tar_bytes(member("ok.txt", b"ok"), self.pax_path_member(deepest)),
             "a.tar", 1),
            ("130,000 components", tar_bytes(member("ok.txt", b"ok"), self.pax_path_member(deep)), "a.tar", 1),
            ("five of them, gzip", gzip.compress(tar_bytes(member("ok.txt", b"ok"),
                                                           *[self.pax_path_member(deep)] * 5)), "a.tgz", 5),
        ]
        for name, data, file_name, lines in cases:
            with self.subTest(name):
                dest, status, out, err = self.measured(data, file_name)
                self.assertEqual(status, 1, err[-300:])
                self.assertEqual(err.count(b"\n"), lines)
                self.assertEqual(err.count(b": the path is longer than 511 characters\n"), lines)
                with open(os.path.join(dest, "ok.txt"), "rb") as f:
                    self.assertEqual(f.read(), b"ok")
                self.assertEqual(out, os.fsencode(dest) + b"/ok.txt\n")

    def test_a_tree_120_folders_deep_extracts_whole(self):
        dest, status, _, err = self.measured(tar_bytes(*Extraction.deep_members(120)))
        self.assertEqual((status, err), (0, b""))
        with open(os.path.join(dest, *["n"] * 120, "f"), "rb") as f:
            self.assertEqual(f.read(), b"deep")

    def test_cut_short_inside_a_member(self):
        data = tar_bytes(member("a", b"1" * 600), member("dir/b", b"2" * 3000))
        for cut, name in ((512 * 3 + 512 + 1000, "a.tar"), (512 * 3 + 300, "b.tar")):
            with self.subTest(cut=cut):
                dest, status, out, err = self.measured(data[:cut], name)
                self.assertEqual((status, out, os.listdir(dest)), (254, b"", []))
                where = b"in member dir/b" if cut > 2048 else b"at offset 1536"
                archive = os.fsencode(os.path.join(os.path.dirname(dest), name))
                self.assertEqual(err, archive + b": unexpected end of archive " + where + b"\n")

    def test_paths_too_long_to_write(self):
        long_member = "/".join(["p" * 100] * 5) + "/f"           # 507 characters, more with the folder
        long_name = "d/" + "n" * 300                              # a name no file system takes
        dest, status, out, err = self.measured(tar_bytes(member(long_member, b"x"), member(long_name, b"y"),
                                                         member("ok", b"ok")))
        self.assertEqual(status, 1)
        self.assertEqual(out, os.fsencode(dest) + b"/ok\n")
        # Names no folder could take are told as the archive is read, before the copy.
        self.assertRegex(err, rb"^Skipping d/n{300}: a name in its path is longer than 255 characters\n"
                              rb"Skipping tar:\S*/a\.tar/p{100}/\S*/f: the path is longer than 511 "
                              rb"characters\n$")

    def test_an_archive_path_too_long_for_the_layer(self):
        folder = self.path(*["q" * 100] * 5)
        os.makedirs(folder)
        archive = os.path.join(folder, "a.tar")
        with open(archive, "wb") as f:
            f.write(tar_bytes(member("f", b"x")))
        dest = self.fresh("dest")
        result = run_extract(archive, dest)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, b"Skipping %s: the path is longer than 511 characters\n" %
                         os.fsencode(archive))
        self.assertEqual(os.listdir(dest), [])


if __name__ == "__main__":
    unittest.main()
