#!/usr/bin/env python3
"""The sample site and the private web server configuration that serves it.

    sitebuild.py samples OUT            the sample tree alone (documents, text
                                        files, pictures) under OUT
    sitebuild.py archive OUT.tar        the sample archive that the installer
                                        unpacks into a document directory
    sitebuild.py layout --bin BIN --site SITE [--port N] [--docroot DIR]
                                        a complete site under SITE: htdocs/
                                        (the samples, or DIR when given),
                                        cgi-bin/ (the programs of BIN),
                                        jdx_images/, conf/ (style file, page
                                        header and footer, httpd.conf), logs/
                                        and run/; prints the path of
                                        httpd.conf, the listing's URL path
                                        and the site's folder, which is
                                        outside SITE when the server's user
                                        cannot reach SITE

Sample documents are JSON descriptions for tools/jdxbuild.py under
samples/tree/ (NAME.jdx.json becomes NAME.jdx); a few keys are added here to
keep them readable:

    "shapes"   {name: CSHAPE}: character shapes that "runs" refer to by name
    "style"    in a paragraph: a style's name instead of its number
    "runs"     in a paragraph: [[text or CONTROL, shape name or null], ...];
               becomes "text" and "char_shapes" (a shape applies from the
               first unit of its run on)
    "wrap"     in a paragraph: a line record every that many units
    "picture"  in an embedded picture block: the sample picture whose bytes
               the block carries (from samples/pictures.json)

Text files (*.txt, conf/*) are kept in UTF-8 and written in EUC-KR, the code
of every page.  Pictures that documents link by name are laid into the
picture directory under the name the converter publishes them by (document
name and picture name, lower case).
"""
import argparse
import copy
import hashlib
import json
import os
import pwd
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tarfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SAMPLES = os.path.join(HERE, "samples")
sys.path.insert(0, os.path.join(ROOT, "tools"))
sys.path.insert(0, HERE)
import jdxbuild  # noqa: E402
import pictures  # noqa: E402

PROGRAMS = ("nph-jdx2html", "nph-lsjdx", "nph-lsupload", "nph-image", "nph-viewfile")
APACHE = "/usr/sbin/apache2"
APACHE_MODULES = "/usr/lib/apache2/modules"
IMAGE_PATH = "/jdx_images"
UPLOAD_URL = "/cgi-bin/nph-lsupload/upload/"


def load_json(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def sample_pictures():
    """{file name: picture description}"""
    return {p["file"]: p for p in load_json(os.path.join(SAMPLES, "pictures.json"))["pictures"]}


# ---------------------------------------------------------------------------
# Documents

def _units(version, item):
    if isinstance(item, str):
        return len(item)
    return jdxbuild.control_units(version, item["control"])


def _expand_runs(version, para, shapes):
    text, char_shapes = [], []
    for item, shape in para.pop("runs"):
        n = _units(version, item)
        text.append(item)
        if n:
            char_shapes += [shapes[shape] if shape else None] + [None] * (n - 1)
    para["text"] = text
    para["char_shapes"] = char_shapes + [None]  # the paragraph end


def _expand_paragraph(version, para, styles, shapes, pics):
    if isinstance(para.get("style"), str):
        para["style"] = styles.index(para["style"])
    if "runs" in para:
        _expand_runs(version, para, shapes)
    if "wrap" in para:
        text = para.get("text", "")
        items = [text] if isinstance(text, str) else text
        count = sum(_units(version, i) for i in items) + 1
        para["lines"] = list(range(0, count, para.pop("wrap")))
    for item in para.get("text", []) if isinstance(para.get("text"), list) else []:
        if isinstance(item, dict):
            _expand_nested(version, item, styles, shapes, pics)


def _expand_nested(version, control, styles, shapes, pics):
    for key, value in control.items():
        if key.endswith("paragraphs") or key == "caption":
            for para in value:
                _expand_paragraph(version, para, styles, shapes, pics)
    for cell in control.get("cells", []):
        for para in cell.get("paragraphs", []):
            _expand_paragraph(version, para, styles, shapes, pics)


def expand(desc, pics):
    """A sample description turned into one for the document builder."""
    desc = copy.deepcopy(desc)
    version = desc["version"]
    shapes = desc.pop("shapes", {})
    styles = [s["name"] for s in desc.get("styles", [])]
    for para in desc.get("paragraphs", []):
        _expand_paragraph(version, para, styles, shapes, pics)
    for block in desc.get("blocks", []):
        if "picture" in block:
            block["data"] = pictures.picture(pics[block.pop("picture")]).hex()
    return desc


def _walk_controls(items):
    for item in items if isinstance(items, list) else []:
        if isinstance(item, dict) and "control" in item:
            yield item
            for key, value in item.items():
                if key.endswith("paragraphs") or key == "caption":
                    for para in value:
                        yield from _walk_controls(para.get("text"))
            for cell in item.get("cells", []):
                for para in cell.get("paragraphs", []):
                    yield from _walk_controls(para.get("text"))


def linked_pictures(desc):
    """Names of the pictures a description links from files (not embedded)."""
    names = []
    for para in desc.get("paragraphs", []):
        for control in _walk_controls(para.get("text")):
            if control["control"] == 11 and control.get("kind", 0) == 0:
                names.append(control["name"])
    return names


def published_name(document, picture):
    """The name under which the converter links a picture of a document."""
    base = picture.replace("\\", "/").rsplit("/", 1)[-1]
    return (os.path.basename(document) + base).lower()


# ---------------------------------------------------------------------------
# The sample tree

def _write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def _euc_kr(path):
    with open(path, encoding="utf-8") as f:
        return f.read().encode("euc_kr")


def build_samples(out):
    """Write the sample tree under out: jdxdoc/, upload/, jdx_images/.
    Returns the relative paths of the documents written."""
    pics = sample_pictures()
    site = load_json(os.path.join(SAMPLES, "site.json"))
    tree = os.path.join(SAMPLES, "tree")
    images = os.path.join(out, IMAGE_PATH.lstrip("/"))
    os.makedirs(images, exist_ok=True)
    documents = []
    for folder, _, files in os.walk(tree):
        rel = os.path.relpath(folder, tree)
        for name in sorted(files):
            source = os.path.join(folder, name)
            if name.endswith(".jdx.json"):
                target = os.path.normpath(os.path.join(rel, name[:-len(".json")]))
                desc = load_json(source)
                _write(os.path.join(out, target), jdxbuild.build(expand(desc, pics)))
                for picture in linked_pictures(desc):
                    file = published_name(target, picture)
                    sample = published_name("", picture)
                    _write(os.path.join(images, file), pictures.picture(pics[sample]))
                documents.append(target)
            else:
                _write(os.path.join(out, rel, name), _euc_kr(source))
    for target, sample in site["files"].items():
        _write(os.path.join(out, target), pictures.picture(pics[sample]))
    _set_times(out, SAMPLE_TIME)
    return sorted(documents)


# The samples' files carry one fixed date (9 October 1997, 14:30 local
# time), so listings and archives look the same on every build.
SAMPLE_TIME = time.mktime((1997, 10, 9, 14, 30, 0, 0, 0, -1))


def _set_times(out, when):
    for folder, _, files in os.walk(out):
        for name in files:
            os.utime(os.path.join(folder, name), (when, when))


def conf_files(out):
    """Page header and footer, upload header and footer, in EUC-KR."""
    conf = os.path.join(SAMPLES, "conf")
    for name in sorted(os.listdir(conf)):
        _write(os.path.join(out, name), _euc_kr(os.path.join(conf, name)))


def _template(name, cgi_path):
    """A page header or footer in EUC-KR, its program links under cgi_path."""
    with open(os.path.join(SAMPLES, "conf", name), encoding="utf-8") as f:
        text = f.read()
    return text.replace('"/cgi-bin/nph-', '"%s/nph-' % cgi_path).encode("euc_kr")


def sample_site(out, cgi_path="/cgi-bin"):
    """The sample tree as the installer unpacks it and the package ships
    it: with the page header where the installer's style file looks for it
    (jdxdoc/header.zel), linking under cgi_path."""
    build_samples(out)
    _write(os.path.join(out, "jdxdoc", "header.zel"), _template("header.zel", cgi_path))


# The templates a package ships beside its samples.
TEMPLATES = ("header.zel", "footer.zel", "upload_header.html", "upload_footer.html")


def templates(out, cgi_path):
    """The page header and footer and the upload area's, for a site whose
    programs are under cgi_path."""
    for name in TEMPLATES:
        _write(os.path.join(out, name), _template(name, cgi_path))


def archive(path):
    """The sample archive: the sample site as a tar file."""
    import tempfile
    work = tempfile.mkdtemp(prefix="zel-archive-")
    try:
        sample_site(work)
        with tarfile.open(path, "w", format=tarfile.USTAR_FORMAT) as tar:
            for name in sorted(os.listdir(work)):
                tar.add(os.path.join(work, name), arcname=name, filter=_plain_member)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def _plain_member(info):
    info.uid = info.gid = 0
    info.uname = info.gname = ""
    info.mtime = int(SAMPLE_TIME)
    info.mode = 0o755 if info.isdir() else 0o644
    return info


# ---------------------------------------------------------------------------
# The served site

def style_text(docroot, conf, upload):
    lines = ["[ CGI STYLE ]",
             ";; document directory",
             "DOCUMENT_ROOT = %s" % docroot,
             "CGI_PATH = /cgi-bin",
             "IMAGE_PATH = %s" % IMAGE_PATH,
             "BGCOLOR = #ffffff",
             "TEXT = #000000",
             "LINK = #1f3f9f",
             "VLINK = #6f3f8f",
             "HEADER = %s/header.zel" % conf,
             "FOOTER = %s/footer.zel" % conf]
    if upload:
        lines += ["UPLOAD_PATH = %s" % upload,
                  "UPLOAD_HEADER = %s/upload_header.html" % conf,
                  "UPLOAD_FOOTER = %s/upload_footer.html" % conf]
    return "\n".join(lines) + "\n"


def _fill(template, values):
    with open(os.path.join(HERE, template), encoding="utf-8") as f:
        text = f.read()
    for key, value in values.items():
        text = text.replace("@%s@" % key, str(value))
    return text


def _owner_account(path):
    """The account Apache's children run as when it starts as root: the
    owner of a tree given to serve when that is an ordinary user, else
    www-data."""
    try:
        uid = os.stat(path).st_uid
    except OSError:
        uid = 0
    if uid != 0:
        try:
            return pwd.getpwuid(uid)
        except KeyError:
            pass
    return pwd.getpwnam("www-data")


def server_account(site, docroot=None):
    """The account the server's children run as: the invoking user unless
    that is root."""
    if os.geteuid() != 0:
        return pwd.getpwuid(os.geteuid())
    return _owner_account(docroot if docroot else site)


def reachable(account, checks):
    """Whether the account can use every (path, os.access mode) of checks;
    another account is tested in a child process that takes on its identity,
    so that the answer is the kernel's own."""
    if account.pw_uid == os.geteuid():
        return all(os.access(path, mode) for path, mode in checks)
    pid = os.fork()
    if pid == 0:
        try:
            os.setgroups(os.getgrouplist(account.pw_name, account.pw_gid))
            os.setgid(account.pw_gid)
            os.setuid(account.pw_uid)
            ok = all(os.access(path, mode) for path, mode in checks)
        except BaseException:
            ok = False
        os._exit(0 if ok else 1)
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status) == 0


def _give(path, account):
    for folder, dirs, files in os.walk(path):
        os.chown(folder, account.pw_uid, account.pw_gid)
        for name in files:
            os.chown(os.path.join(folder, name), account.pw_uid, account.pw_gid)


def _open_up(folder, skip=None):
    """Every folder and file under folder readable by all (programs also
    runnable), whatever the umask they were made with; skip is left alone."""
    for path, dirs, files in os.walk(folder):
        if skip is not None:
            dirs[:] = [d for d in dirs if os.path.join(path, d) != skip]
        os.chmod(path, 0o755)
        for name in files:
            file = os.path.join(path, name)
            if os.path.islink(file):
                continue  # never what a link leads to
            os.chmod(file, 0o755 if os.stat(file).st_mode & 0o100 else 0o644)


def layout(site, bin_dir, port=8080, docroot=None):
    """Lay out a servable site under site; returns a dict of its paths."""
    site = os.path.abspath(site)
    own_tree = docroot is None
    for sub in ("cgi-bin", "conf", "logs", "run"):
        os.makedirs(os.path.join(site, sub), exist_ok=True)
    if own_tree:
        docroot = os.path.join(site, "htdocs")
        shutil.rmtree(docroot, ignore_errors=True)
        build_samples(docroot)
        images = os.path.join(docroot, IMAGE_PATH.lstrip("/"))
        upload = os.path.join(docroot, "upload")
        start = load_json(os.path.join(SAMPLES, "site.json"))["start"]
    else:
        # The programs open only files inside the style file's document
        # root, so that root is the tree itself. It is not written into:
        # pictures stored inside its documents are saved only where it has
        # a picture folder of its own that the server may write.
        docroot = os.path.abspath(docroot)
        images = os.path.join(docroot, IMAGE_PATH.lstrip("/"))
        upload = None
        start = "/"
    conf = os.path.join(site, "conf")
    conf_files(conf)
    cgi_bin = os.path.join(site, "cgi-bin")
    found = []
    for program in PROGRAMS:
        source = os.path.join(bin_dir, program)
        target = os.path.join(cgi_bin, program)
        if os.path.exists(source):
            shutil.copy2(source, target)
            os.chmod(target, 0o755)
            found.append(program)
        elif os.path.exists(target):
            os.unlink(target)
    style = os.path.join(conf, "zelcgi.sty")
    with open(style, "w", encoding="utf-8") as f:
        f.write(style_text(docroot, conf, upload))
    _open_up(site, skip=None if own_tree else docroot)
    user_lines = ""
    if os.geteuid() == 0:
        account = _owner_account(site if own_tree else docroot)
        user_lines = "User #%d\nGroup #%d" % (account.pw_uid, account.pw_gid)
        if own_tree:
            _give(docroot, account)
    values = {"SITE": site, "PORT": port, "DOCROOT": docroot, "CGI_BIN": cgi_bin,
              "STYLE": style, "IMAGE_URL": IMAGE_PATH, "IMAGE_DIR": images,
              "USER": user_lines, "MODULES": APACHE_MODULES}
    httpd_conf = os.path.join(conf, "httpd.conf")
    with open(httpd_conf, "w", encoding="utf-8") as f:
        f.write(_fill("httpd.conf.in", values))
    return {"site": site, "docroot": docroot, "images": images, "cgi_bin": cgi_bin, "style": style,
            "conf": httpd_conf, "port": port, "start": "/cgi-bin/nph-lsjdx" + start,
            "programs": found, "upload": upload}


class Unservable(Exception):
    """A layout the server's account cannot read: said in one line."""


def _nearest_existing(path):
    while not os.path.exists(path):
        path = os.path.dirname(path)
    return path


def outside_site(site):
    """A folder for the site that every account can reach, when the one in
    the checkout cannot be: one fixed folder a checkout and user in /var/tmp,
    used again on the next start when it is still our own."""
    tag = hashlib.sha1(os.path.abspath(site).encode()).hexdigest()[:12]
    folder = "/var/tmp/zelcgi-served-%d-%s" % (os.geteuid(), tag)
    try:
        os.mkdir(folder, 0o755)
    except FileExistsError:
        st = os.lstat(folder)
        if not stat.S_ISDIR(st.st_mode) or st.st_uid != os.geteuid() or st.st_mode & 0o022:
            raise Unservable("%s is in the way: it is not a folder of ours, so the site cannot be laid out there"
                             % folder)
    os.chmod(folder, 0o755)
    return folder


def serve_layout(site, bin_dir, port=8080, docroot=None):
    """layout() for the kit's server: the site goes where the server's
    account can reach it (the checkout may lie in a folder closed to
    others), and a document tree it cannot read is refused before the
    server starts. Raises Unservable."""
    account = server_account(site, docroot)
    if docroot is not None and not reachable(account, [(docroot, os.R_OK | os.X_OK)]):
        raise Unservable("%s cannot be read by %s, the user the web server runs as; open it up "
                         "(chmod -R o+rX, and o+x on each folder above it) or serve a copy" % (docroot, account.pw_name))
    if not reachable(account, [(_nearest_existing(site), os.X_OK)]):
        site = outside_site(site)
        account = server_account(site, docroot)
    paths = layout(site, bin_dir, port, docroot)
    checks = [(paths["style"], os.R_OK), (paths["docroot"], os.R_OK | os.X_OK)]
    checks += [(os.path.join(paths["cgi_bin"], p), os.X_OK) for p in paths["programs"]]
    if not reachable(account, checks):
        raise Unservable("the site laid out in %s cannot be read by %s, the user the web server runs as"
                         % (paths["site"], account.pw_name))
    return paths


# ---------------------------------------------------------------------------
# Running the server

def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _die_with_parent():
    # If the test or the script that started the server dies, even by
    # SIGKILL, the server goes with it.
    import ctypes
    libc = ctypes.CDLL("libc.so.6", use_errno=True)
    libc.prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    os.setpgid(0, 0)


def start(paths, timeout=20):
    """Start Apache in the foreground on the site's port; returns the process
    once it answers, or raises RuntimeError with its error log."""
    proc = subprocess.Popen([APACHE, "-f", paths["conf"], "-DFOREGROUND"],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            preexec_fn=_die_with_parent)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if proc.poll() is not None:
            raise RuntimeError("apache exited with %d: %s%s" % (
                proc.returncode, proc.stderr.read().decode(errors="replace"), error_log(paths)))
        try:
            with socket.create_connection(("127.0.0.1", paths["port"]), timeout=1):
                return proc
        except OSError:
            time.sleep(0.05)
    stop(proc)
    raise RuntimeError("apache did not answer within %d s: %s" % (timeout, error_log(paths)))


def stop(proc, timeout=10):
    """Stop Apache and everything it started."""
    if proc.poll() is None:
        try:
            os.kill(proc.pid, signal.SIGTERM)
            proc.wait(timeout)
        except subprocess.TimeoutExpired:
            pass
    try:
        os.killpg(proc.pid, signal.SIGKILL)  # children left behind, if any
    except (ProcessLookupError, PermissionError):
        pass
    if proc.poll() is None:
        proc.wait()
    if proc.stderr:
        proc.stderr.close()


def error_log(paths):
    try:
        with open(os.path.join(paths["site"], "logs", "error.log"), errors="replace") as f:
            return f.read()[-4000:]
    except OSError:
        return ""


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sub = ap.add_subparsers(dest="command", required=True)
    s = sub.add_parser("samples")
    s.add_argument("out")
    pk = sub.add_parser("package-samples", help="the sample site and templates a package ships")
    pk.add_argument("--cgi-path", required=True)
    pk.add_argument("samples")
    pk.add_argument("templates")
    a = sub.add_parser("archive")
    a.add_argument("out")
    lay = sub.add_parser("layout")
    lay.add_argument("--bin", required=True)
    lay.add_argument("--site", required=True)
    lay.add_argument("--port", type=int, default=8080)
    lay.add_argument("--docroot")
    args = ap.parse_args(argv)
    if args.command == "samples":
        for doc in build_samples(args.out):
            print(doc)
    elif args.command == "package-samples":
        sample_site(args.samples, args.cgi_path)
        templates(args.templates, args.cgi_path)
    elif args.command == "archive":
        archive(args.out)
    else:
        if args.docroot and not os.path.isdir(args.docroot):
            ap.error("%s is not a directory" % args.docroot)
        try:
            paths = serve_layout(args.site, args.bin, args.port, args.docroot)
        except Unservable as e:
            print("kit serve: %s" % e, file=sys.stderr)
            return 2
        missing = [p for p in PROGRAMS if p not in paths["programs"]]
        if missing:
            print("sitebuild: not built yet: %s" % " ".join(missing), file=sys.stderr)
        print(paths["conf"])
        print(paths["start"])
        print(paths["site"])
    return 0


if __name__ == "__main__":
    sys.exit(main())
