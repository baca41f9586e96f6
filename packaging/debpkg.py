#!/usr/bin/env python3
"""Builds the Debian package of the kit from programs already built.

    debpkg.py --manifest PROGRAMS --version X.Y.Z --out DIR

PROGRAMS lists one program a line, "cgi PATH" (to /usr/lib/cgi-bin) or
"bin PATH" (to /usr/bin); the build writes it. X.Y.Z is the project's
version, which the first entry of packaging/changelog must carry. The
package is laid out in a scratch tree, its dependencies are taken from
dpkg-shlibdeps, and dpkg-deb writes DIR/zelcgi_<version>_<arch>.deb,
whose path is printed.
"""
import argparse
import gzip
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "site"))
import sitebuild  # noqa: E402

PACKAGE = "zelcgi"
DESTINATIONS = {"cgi": "usr/lib/cgi-bin", "bin": "usr/bin"}
CONFFILES = ("etc/zelcgi.sty", "etc/apache2/conf-available/zelcgi.conf")
SCRIPTS = ("postinst", "prerm", "postrm")
DOC = "usr/share/doc/" + PACKAGE
# Manual pages and the program whose presence brings each in; None: always.
MANUALS = (("zelcgi.8", None), ("zelcgi.sty.5", None), ("jdx-export.1", "jdx-export"))


class Failure(Exception):
    """A package that cannot be built: said in one line."""


def run(args, **kw):
    done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw)
    if done.returncode != 0:
        raise Failure("%s failed (%d): %s" % (" ".join(args), done.returncode, done.stderr.strip()))
    return done.stdout


def read_manifest(path):
    """[(kind, path)] in the order written."""
    programs = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if not line.strip():
                continue
            kind, _, program = line.strip().partition(" ")
            if kind not in DESTINATIONS or not program:
                raise Failure("%s:%d: expected 'cgi PATH' or 'bin PATH'" % (path, number))
            if not os.path.isfile(program):
                raise Failure("%s is not built" % program)
            programs.append((kind, program))
    return programs


def debian_version(project_version):
    """The changelog's version, which must be the project's plus a Debian
    revision: a release that forgot the changelog is refused."""
    version = run(["dpkg-parsechangelog", "-l", os.path.join(HERE, "changelog"), "-S", "Version"]).strip()
    upstream, dash, revision = version.rpartition("-")
    if not dash or upstream != project_version or not revision:
        raise Failure("packaging/changelog starts at %s; the project is at %s: add an entry %s-1"
                      % (version, project_version, project_version))
    return version


def changelog_time():
    """The first entry's date, given to every file, so that one source
    gives one package."""
    return int(run(["dpkg-parsechangelog", "-l", os.path.join(HERE, "changelog"), "-S", "Timestamp"]).strip())


def put(stage, rel, data, mode=0o644):
    path = os.path.join(stage, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.chmod(path, mode)
    return path


def read(name):
    with open(os.path.join(HERE, name), "rb") as f:
        return f.read()


def gzipped(data):
    return gzip.compress(data, compresslevel=9, mtime=0)


def add_programs(stage, programs):
    """Copied stripped, as Debian wants binaries; the names of those copied."""
    names = []
    for kind, program in programs:
        name = os.path.basename(program)
        target = os.path.join(stage, DESTINATIONS[kind], name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(program, target)
        run(["strip", "--strip-unneeded", "--remove-section=.comment", "--remove-section=.note", target])
        os.chmod(target, 0o755)
        names.append(name)
    return names


def is_static(program):
    """Whether the program was linked wholly static (it asks for no
    program interpreter)."""
    return "Requesting program interpreter" not in run(["readelf", "-lW", program])


def carries_zlib(program):
    """Whether zlib's inflate or deflate, with its version banner, was
    linked into the program."""
    with open(program, "rb") as f:
        return re.search(rb"(?:in|de)flate \d", f.read()) is not None


def add_overrides(stage, programs):
    """The reason lintian is given for each program linked static and each
    that carries zlib; none when there is neither."""
    lines = []
    for kind, program in programs:
        path = "%s/%s" % (DESTINATIONS[kind], os.path.basename(program))
        if is_static(program):
            lines.append("statically-linked-binary [%s]" % path)
        if carries_zlib(program):
            lines.append("embedded-library zlib [%s]" % path)
    if lines:
        reasons = read("lintian-reasons").decode("utf-8")
        put(stage, "usr/share/lintian/overrides/" + PACKAGE, (reasons + "\n".join(lines) + "\n").encode())


def add_files(stage, names, project_version):
    put(stage, "etc/zelcgi.sty", read("zelcgi.sty"))
    put(stage, "etc/apache2/conf-available/zelcgi.conf", read("zelcgi.conf"))
    sitebuild.sample_site(os.path.join(stage, "usr/share", PACKAGE, "samples"))
    put(stage, DOC + "/copyright", read("copyright"))
    put(stage, DOC + "/changelog.Debian.gz", gzipped(read("changelog")))
    with open(os.path.join(ROOT, "README.md"), "rb") as f:
        put(stage, DOC + "/README.md.gz", gzipped(f.read()))
    for manual, program in MANUALS:
        if program is None or program in names:
            section = manual.rsplit(".", 1)[1]
            text = read("man/" + manual).replace(b"@VERSION@", project_version.encode())
            put(stage, "usr/share/man/man%s/%s.gz" % (section, manual), gzipped(text))


def open_up(stage):
    """Folders 0755 and files 0644 (programs 0755), whatever the umask."""
    for folder, dirs, files in os.walk(stage):
        os.chmod(folder, 0o755)
        for name in files:
            path = os.path.join(folder, name)
            os.chmod(path, 0o755 if os.stat(path).st_mode & 0o100 else 0o644)


def shlib_depends(stage, programs):
    """dpkg-shlibdeps' list for the programs; empty when all are static."""
    binaries = [os.path.join(stage, DESTINATIONS[kind], os.path.basename(p)) for kind, p in programs]
    work = tempfile.mkdtemp(prefix="zel-shlibdeps-")
    try:
        # dpkg-shlibdeps reads the source package's control file.
        os.mkdir(os.path.join(work, "debian"))
        with open(os.path.join(work, "debian", "control"), "w", encoding="utf-8") as f:
            f.write("Source: %s\n\nPackage: %s\nArchitecture: any\n" % (PACKAGE, PACKAGE))
        out = run(["dpkg-shlibdeps", "-O", "--warnings=0"] + ["-e" + b for b in binaries], cwd=work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for line in out.splitlines():
        if line.startswith("shlibs:Depends="):
            return line[len("shlibs:Depends="):].strip()
    return ""


def installed_size(stage):
    """In KiB, counting each file and folder as dpkg does."""
    total = 0
    for folder, dirs, files in os.walk(stage):
        if os.path.relpath(folder, stage).split(os.sep)[0] == "DEBIAN":
            continue
        total += 1
        for name in files:
            total += (os.lstat(os.path.join(folder, name)).st_size + 1023) // 1024
    return total


def control_data(stage, programs, version):
    arch = run(["dpkg", "--print-architecture"]).strip()
    depends = shlib_depends(stage, programs)
    text = read("control.in").decode("utf-8")
    text = (text.replace("@VERSION@", version).replace("@ARCH@", arch)
            .replace("@INSTALLED_SIZE@", str(installed_size(stage)))
            .replace("@DEPENDS@", "Depends: %s\n" % depends if depends else ""))
    debian = os.path.join(stage, "DEBIAN")
    put(stage, "DEBIAN/control", text.encode("utf-8"))
    put(stage, "DEBIAN/conffiles", "".join("/%s\n" % c for c in CONFFILES).encode())
    for script in SCRIPTS:
        put(stage, "DEBIAN/" + script, read("scripts/" + script), 0o755)
    sums = []
    for folder, dirs, files in os.walk(stage):
        dirs[:] = sorted(d for d in dirs if os.path.join(folder, d) != debian)
        for name in sorted(files):
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, stage)
            if rel in CONFFILES:
                continue  # dpkg keeps their sums itself
            with open(path, "rb") as f:
                sums.append("%s  %s\n" % (hashlib.md5(f.read()).hexdigest(), rel))
    put(stage, "DEBIAN/md5sums", "".join(sums).encode())
    return arch


def set_times(stage, when):
    """Every file but the samples, which keep the one date their listings
    show on every build."""
    samples = os.path.join(stage, "usr/share", PACKAGE, "samples")
    for folder, dirs, files in os.walk(stage):
        if folder == samples:
            files = []
        for name in files + dirs:
            os.utime(os.path.join(folder, name), (when, when), follow_symlinks=False)


def build(manifest, project_version, out):
    programs = read_manifest(manifest)
    version = debian_version(project_version)
    stage = tempfile.mkdtemp(prefix="zel-deb-")
    try:
        names = add_programs(stage, programs)
        add_files(stage, names, project_version)
        add_overrides(stage, programs)
        open_up(stage)
        arch = control_data(stage, programs, version)
        when = changelog_time()
        set_times(stage, when)
        os.makedirs(out, exist_ok=True)
        deb = os.path.join(os.path.abspath(out), "%s_%s_%s.deb" % (PACKAGE, version, arch))
        env = dict(os.environ, SOURCE_DATE_EPOCH=str(when))
        run(["dpkg-deb", "--root-owner-group", "-Zxz", "--build", stage, deb], env=env)
        return deb
    finally:
        shutil.rmtree(stage, ignore_errors=True)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--manifest", required=True)
    ap.add_argument("--version", required=True)
    ap.add_argument("--out", required=True)
    args = ap.parse_args(argv)
    try:
        print(build(args.manifest, args.version, args.out))
    except Failure as e:
        print("debpkg: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
