"""What the package tests share: where the package dpkg-buildpackage made
is, the programs it carries, and its member list as dpkg-deb tells it."""
import glob
import os
import re
import subprocess
import sys

SOURCE = os.environ.get("ZEL_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
DEB_DIR = os.environ.get("ZEL_DEB_DIR", "")
sys.path.insert(0, os.path.join(SOURCE, "site"))
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))

CONFFILES = ["/etc/apache2/conf-available/zelcgi.conf", "/etc/zelcgi.sty"]
CGI_DIR = "/usr/lib/zelcgi/"
# Every program the package carries, where it is installed.
PROGRAMS = [CGI_DIR + name for name in ("nph-jdx2html", "nph-lsjdx", "nph-lsupload", "nph-image", "nph-viewfile")]
PROGRAMS += ["/usr/bin/jdx-export", "/usr/bin/jdx-convert"]
STYLE_KEYS = ("DOCUMENT_ROOT", "CGI_PATH", "IMAGE_PATH", "BACKGROUND", "BGCOLOR", "TEXT", "LINK",
              "VLINK", "ALINK", "HEADER", "FOOTER", "UPLOAD_PATH", "UPLOAD_HEADER", "UPLOAD_FOOTER",
              "HIDDEN_HTML", "CSP")


def deb_file(folder=None):
    """The one package a build made in folder (the first build's when
    None); None when there is not exactly one."""
    found = glob.glob(os.path.join(folder or first_build(), "zelcgi_*.deb"))
    return found[0] if len(found) == 1 else None


def first_build():
    return os.path.join(DEB_DIR, "a")


def upstream_version():
    """The project's version, from the top build file."""
    with open(os.path.join(SOURCE, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(zelcgi VERSION (\S+)", f.read()).group(1)


def output(args, **kw):
    return subprocess.run(args, check=True, stdout=subprocess.PIPE, text=True, **kw).stdout


def members(deb):
    """{path: (mode text, owner/group, size)} of dpkg-deb -c; folders end
    in "/" as dpkg-deb writes them, less the leading "."."""
    found = {}
    for line in output(["dpkg-deb", "-c", deb]).splitlines():
        mode, owner, size, _, _, name = line.split(None, 5)
        name = name.split(" -> ")[0]
        found[name[1:]] = (mode, owner, int(size))
    return found


def control(deb):
    """The control file's fields."""
    fields = {}
    key = None
    for line in output(["dpkg-deb", "-f", deb]).splitlines():
        if line.startswith((" ", "\t")) and key:
            fields[key] += "\n" + line
        else:
            key, _, value = line.partition(":")
            fields[key] = value.strip()
    return fields
