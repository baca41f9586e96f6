"""jdx-export on scratch trees: every page against the CGI program's page for
the same file, incremental reruns, and bad input.

The mapping between the two sites, as these tests state it: a link of a CGI
page becomes the exported site's link to the same thing, relative to the
page that holds it:

    /cgi-bin/nph-jdx2html/P        P.html
    /cgi-bin/nph-lsjdx/P/          P/index.html
    /cgi-bin/nph-image/P           P.gif (P itself when it names a GIF or JPEG)
    /cgi-bin/nph-viewfile/P        what the file becomes: P.gif for a BMP or PCX
                                   picture and any file of the picture folder
                                   (P for GIF and JPEG), P.html for a text
                                   file, P for any other
    /cgi-bin/nph-delfile/P         no link: its anchor is left out, its icon stays
    /icons/NAME                    jdx_icons/NAME, the export's own icons

the policy the CGI programs send as a header comes as a META element at the
top of the page's HEAD (a page without HEAD gets one), and everything else
of the page stays byte for byte."""
import os
import posixpath
import re
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

from harness import BIN, SOURCE, jdxbuild

sys.path.insert(0, os.path.join(SOURCE, "site"))
import sitebuild  # noqa: E402

EXPORT = os.path.join(BIN, "jdx-export")
CONVERTER = os.path.join(BIN, "nph-jdx2html")
LISTER = os.path.join(BIN, "nph-lsjdx")
VIEWER = os.path.join(BIN, "nph-viewfile")
IMAGE = os.path.join(BIN, "nph-image")
TZ = "KST-9"
NOBODY = 65534
POLICY_META = (b'<META HTTP-EQUIV="Content-Security-Policy" '
               b'CONTENT="script-src \'none\'; object-src \'none\'; base-uri \'none\'">\n')


def cgi(program, style, path_info, translated, query=""):
    env = {"PATH": "/usr/bin:/bin", "REQUEST_METHOD": "GET", "TZ": TZ, "ZELCGI_STY": style,
           "PATH_INFO": path_info, "PATH_TRANSLATED": translated, "QUERY_STRING": query,
           "GATEWAY_INTERFACE": "CGI/1.1", "SERVER_PROTOCOL": "HTTP/1.0"}
    for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
        if key in os.environ:
            env[key] = os.environ[key]
    proc = subprocess.run([program], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=60)
    head, _, body = proc.stdout.partition(b"\n\n")
    return body


def export(src, out, *args, env=None, preexec_fn=None, program=EXPORT, timeout=300):
    e = {"PATH": "/usr/bin:/bin", "TZ": TZ}
    for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
        if key in os.environ:
            e[key] = os.environ[key]
    e.update(env or {})
    return subprocess.run([program] + list(args) + [src, out], env=e, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout, preexec_fn=preexec_fn)


def is_text(path):
    with open(path, "rb") as f:
        return b"\0" not in f.read(4096)


def exported_picture(name):
    return name if re.search(r"\.(gif|jpe?g)$", name, re.I) else name + ".gif"


class Tree:
    """The sample tree, its style file (colours, the samples' page header and
    footer) and an empty OUT, in one scratch folder."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="zel-export-")
        os.chmod(self.root, 0o755)
        self.src = os.path.join(self.root, "src")
        self.out = os.path.join(self.root, "out")
        sitebuild.build_samples(self.src)
        self.conf = os.path.join(self.root, "conf")
        sitebuild.conf_files(self.conf)
        self.style = self.write_style(self.src)

    def write_style(self, docroot, name="zelcgi.sty"):
        """The samples' style, with the page header and footer made for the
        exported site (the CGI ones link to the programs)."""
        text = sitebuild.style_text(docroot, self.conf, None)
        text = text.replace("/header.zel", "/export_header.zel").replace("/footer.zel", "/export_footer.zel")
        path = os.path.join(self.conf, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


class AgainstTheCgiPrograms(unittest.TestCase):
    """Each exported page equals the CGI program's body for the same file once
    its links are mapped (see the module's docstring)."""

    @classmethod
    def setUpClass(cls):
        cls.tree = Tree()
        cls.outs = {}
        for mode in ("pre", "para"):
            out = os.path.join(cls.tree.root, "out-" + mode)
            proc = export(cls.tree.src, out, "--style", cls.tree.style, *(["--para"] if mode == "para" else []))
            assert proc.returncode == 0, proc.stderr
            cls.outs[mode] = out
        # The exported icons, one for each kind of row.
        for mode in ("pre", "para"):
            assert sorted(os.listdir(os.path.join(cls.outs[mode], "jdx_icons"))) == [
                "back.gif", "folder.gif", "image2.gif", "layout.gif", "text.gif"]
        # The converter writes stored pictures into its document root: it
        # converts a copy of the tree, so the source stays as exported.
        cls.copy = os.path.join(cls.tree.root, "cgi-copy")
        shutil.copytree(cls.tree.src, cls.copy)
        cls.copy_style = cls.tree.write_style(cls.copy, "copy.sty")

    @classmethod
    def tearDownClass(cls):
        cls.tree.close()

    def mapped(self, body, page_folder, charset=b"EUC-KR"):
        """The CGI page's links as the exported site's."""
        def relative(target):
            link = posixpath.relpath(target, page_folder)
            return "./" + link if ":" in link.split("/")[0] else link

        def one(match):
            quote, url = match.group(1), match.group(2)
            m = re.match(r"/cgi-bin/(nph-[a-z0-9]+)(/[^?#\"]*)?(\?[^#\"\s>]*)?(#.*)?$", url.decode("latin-1"))
            if not m:
                return match.group(0)
            program, path, fragment = m.group(1), m.group(2) or "/", m.group(4) or ""
            if program == "nph-jdx2html":
                target = path + ".html"
            elif program == "nph-lsjdx":
                target = path.rstrip("/") + "/index.html"
            elif program == "nph-image":
                target = exported_picture(path)
            elif program == "nph-viewfile":
                file = os.path.join(self.tree.src, path.lstrip("/"))
                if re.search(r"\.(bmp|pcx|gif|jpe?g)$", path, re.I) or path.startswith("/jdx_images/"):
                    target = exported_picture(path)
                else:
                    target = path + ".html" if is_text(file) else path
            else:
                return match.group(0)
            return match.group(0).replace(url, (relative(target) + fragment).encode("latin-1"))

        def icon(match):
            return b'SRC="' + relative("/jdx_icons/" + match.group(1).decode()).encode() + b'"'

        body = re.sub(rb'<a href="/cgi-bin/nph-delfile[^>]*>\n(<IMG [^>]*>)</a>', rb"\1", body)
        body = re.sub(rb'SRC="/icons/([a-z0-9]+\.gif)"', icon, body)
        # A static server sends none of the programs' headers: the page
        # declares its policy and charset in its HEAD.
        meta = POLICY_META + b'<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=' + charset + b'">\n'
        if b"<HEAD>\n" in body:
            body = body.replace(b"<HEAD>\n", b"<HEAD>\n" + meta, 1)
        else:
            body = body.replace(b"<HTML>\n", b"<HTML>\n<HEAD>\n" + meta + b"</HEAD>\n", 1)
        return re.sub(rb"(?:href|HREF|SRC)=(\"?)(/cgi-bin/[^\"\s>]*)", one, body)

    def documents(self):
        for folder, _, files in os.walk(self.tree.src):
            for name in sorted(files):
                if name.endswith(".jdx"):
                    yield "/" + os.path.relpath(os.path.join(folder, name), self.tree.src)

    def test_document_pages(self):
        count = 0
        for mode, query in (("pre", ""), ("para", "mode=para")):
            for doc in self.documents():
                cgi_body = cgi(CONVERTER, self.copy_style, doc, self.copy + doc, query)
                self.assertTrue(cgi_body.endswith(b"</HTML>\n"), doc)
                with open(self.outs[mode] + doc + ".html", "rb") as f:
                    exported = f.read()
                self.assertEqual(exported, self.mapped(cgi_body, posixpath.dirname(doc)), (mode, doc))
                count += 1
        self.assertEqual(count, 2 * 8)

    def test_listings(self):
        for mode in ("pre", "para"):
            for folder, _, _ in os.walk(self.tree.src):
                rel = os.path.relpath(folder, self.tree.src)
                url = "/" if rel == "." else "/" + rel + "/"
                cgi_body = cgi(LISTER, self.tree.style, url, folder)
                with open(os.path.join(self.outs[mode], "" if rel == "." else rel, "index.html"), "rb") as f:
                    exported = f.read()
                self.assertNotIn(b"nph-delfile", exported)
                self.assertEqual(exported, self.mapped(cgi_body, url.rstrip("/") or "/"), url)

    def test_text_pages_and_pictures(self):
        out = self.outs["pre"]
        for path in ("/jdxdoc/readme.txt", "/jdxdoc/archive/notes.txt", "/upload/note.txt"):
            with open(out + path + ".html", "rb") as f:
                self.assertEqual(f.read(), self.mapped(cgi(VIEWER, self.tree.style, path, self.tree.src + path),
                                                       posixpath.dirname(path)), path)
        for path in ("/jdxdoc/logo.bmp", "/jdxdoc/chart.pcx", "/jdxdoc/archive/stamp.bmp",
                     "/jdx_images/pictures.jdxlogo.bmp"):
            with open(out + path + ".gif", "rb") as f:
                self.assertEqual(f.read(), cgi(IMAGE, self.tree.style, path, self.tree.src + path), path)
        with open(out + "/jdxdoc/mark.gif", "rb") as f, open(self.tree.src + "/jdxdoc/mark.gif", "rb") as g:
            self.assertEqual(f.read(), g.read())
        # Pictures stored in documents: the GIF the picture program makes of
        # the file the converter saves.
        for name in os.listdir(os.path.join(self.copy, "jdx_images")):
            path = "/jdx_images/" + name
            with open(out + "/jdx_images/" + exported_picture(name), "rb") as f:
                self.assertEqual(f.read(), cgi(IMAGE, self.copy_style, path, self.copy + path), name)

    def test_one_worker_or_many_write_the_same_tree(self):
        one = os.path.join(self.tree.root, "out-one")
        proc = export(self.tree.src, one, "--style", self.tree.style, "--jobs", "1")
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(snapshot(one, contents=True), snapshot(self.outs["pre"], contents=True))


EXPORTER_OWN = (".jdx-export.state", ".jdx-export.lock")


def snapshot(folder, contents=False):
    """{relative path: (inode, mtime_ns) or the bytes} of every file under
    folder, the exporter's state and lock files aside."""
    found = {}
    for path, _, files in os.walk(folder):
        for name in files:
            full = os.path.join(path, name)
            rel = os.path.relpath(full, folder)
            if rel in EXPORTER_OWN:
                continue
            if contents:
                with open(full, "rb") as f:
                    found[rel] = f.read()
            else:
                st = os.stat(full)
                found[rel] = (st.st_ino, st.st_mtime_ns)
    return found


class Incremental(unittest.TestCase):
    def setUp(self):
        self.tree = Tree()
        self.first = export(self.tree.src, self.tree.out, "--style", self.tree.style)
        self.assertEqual(self.first.returncode, 0, self.first.stderr)

    def tearDown(self):
        self.tree.close()

    def rerun(self, *args):
        proc = export(self.tree.src, self.tree.out, "--style", self.tree.style, *args)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(proc.stderr, b"")
        return proc

    def rewritten(self, before):
        after = snapshot(self.tree.out)
        return sorted(p for p in after if before.get(p) != after[p]), sorted(p for p in before if p not in after)

    def test_nothing_changed_nothing_written(self):
        before = snapshot(self.tree.out)
        self.rerun()
        self.assertEqual(self.rewritten(before), ([], []))

    def test_a_touched_document_rewrites_its_page_and_its_folder(self):
        before = snapshot(self.tree.out)
        doc = os.path.join(self.tree.src, "jdxdoc", "tables.jdx")
        later = time.time() + 120
        os.utime(doc, (later, later))
        self.rerun()
        self.assertEqual(self.rewritten(before), (["jdxdoc/index.html", "jdxdoc/tables.jdx.html"], []))

    def test_a_deleted_document_loses_its_page_and_pictures(self):
        before = snapshot(self.tree.out)
        os.unlink(os.path.join(self.tree.src, "jdxdoc", "pictures.jdx"))
        self.rerun()
        changed, gone = self.rewritten(before)
        self.assertEqual(changed, ["jdxdoc/index.html"])
        # The pictures it stored went with it; those the picture folder holds
        # stay, as their files do.
        self.assertEqual(gone, ["jdx_images/jdxdoc_2fpictures_2ejdx_2fmark.gif",
                                "jdx_images/jdxdoc_2fpictures_2ejdx_2fstamp.bmp.gif",
                                "jdx_images/jdxdoc_2fpictures_2ejdx_2ftiles.pcx.gif", "jdxdoc/pictures.jdx.html"])

    def test_a_deleted_folder_loses_its_pages_and_its_folder(self):
        shutil.rmtree(os.path.join(self.tree.src, "jdxdoc", "archive"))
        self.rerun()
        self.assertFalse(os.path.exists(os.path.join(self.tree.out, "jdxdoc", "archive")))

    def test_a_changed_style_file_rewrites_every_page_and_no_picture(self):
        before = snapshot(self.tree.out)
        with open(self.tree.style, "a") as f:
            f.write("BGCOLOR = #eeeeee\n")
        self.rerun()
        changed, gone = self.rewritten(before)
        self.assertEqual(gone, [])
        self.assertEqual(changed, sorted(p for p in before if p.endswith(".html")))
        with open(os.path.join(self.tree.out, "jdxdoc", "welcome.jdx.html"), "rb") as f:
            self.assertIn(b"BGCOLOR=#eeeeee", f.read())

    def test_another_rendering_rewrites_every_page(self):
        before = snapshot(self.tree.out)
        self.rerun("--para")
        changed, _ = self.rewritten(before)
        self.assertIn("jdxdoc/welcome.jdx.html", changed)

    def test_a_lost_output_is_written_again(self):
        os.unlink(os.path.join(self.tree.out, "jdxdoc", "logo.bmp.gif"))
        before = snapshot(self.tree.out)
        self.rerun()
        self.assertEqual(self.rewritten(before), (["jdxdoc/logo.bmp.gif"], []))


class Stopped(unittest.TestCase):
    """An export stopped half way leaves no half-written file among the
    outputs, and the next run completes it."""

    def test_stopped_export_leaves_no_temporary_file(self):
        import signal
        tree = Tree()
        self.addCleanup(tree.close)
        with open(os.path.join(tree.src, "jdxdoc", "tables.jdx"), "rb") as f:
            data = f.read()
        many = os.path.join(tree.src, "many")
        os.makedirs(many)
        for i in range(600):
            with open(os.path.join(many, "t%03d.jdx" % i), "wb") as f:
                f.write(data)
        proc = subprocess.Popen([EXPORT, "--jobs", "2", tree.src, tree.out], stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and proc.poll() is None:
            if os.path.isdir(os.path.join(tree.out, "many")) and len(os.listdir(os.path.join(tree.out, "many"))) > 20:
                break
            time.sleep(0.002)
        proc.send_signal(signal.SIGTERM)
        proc.communicate(timeout=60)
        if proc.returncode == 0:
            self.skipTest("the export ended before it could be stopped")
        self.assertEqual(proc.returncode, -signal.SIGTERM)
        time.sleep(0.2)  # the workers end on their own signal
        temporary = [os.path.join(p, n) for p, _, names in os.walk(tree.out) for n in names
                     if n.startswith(".jdx-export.") and n not in EXPORTER_OWN and
                     not os.path.basename(p).startswith(".jdx-export.work.")]
        self.assertEqual(temporary, [])
        again = export(tree.src, tree.out)
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertEqual(sorted(n for n in os.listdir(tree.out) if n.startswith(".jdx-export.")), sorted(EXPORTER_OWN))
        self.assertEqual(len([n for n in os.listdir(os.path.join(tree.out, "many")) if n.endswith(".html")]), 601)


def listing(folder):
    """Every path under folder with its kind and bytes, to see that nothing
    was written there."""
    found = {}
    for path, dirs, files in os.walk(folder):
        for name in dirs + files:
            full = os.path.join(path, name)
            st = os.lstat(full)
            found[os.path.relpath(full, folder)] = (st.st_mode, st.st_size, st.st_mtime_ns)
    return found


class BadInput(unittest.TestCase):
    def setUp(self):
        self.tree = Tree()
        self.docs = os.path.join(self.tree.src, "jdxdoc")

    def tearDown(self):
        self.tree.close()

    def run_export(self, *args, **kw):
        outside = listing(self.tree.root)
        proc = export(self.tree.src, self.tree.out, *args, **kw)
        # Nothing beside OUT changed.
        now = listing(self.tree.root)
        self.assertEqual({p: v for p, v in now.items() if not p.startswith("out")},
                         {p: v for p, v in outside.items() if not p.startswith("out")})
        return proc, proc.stderr.decode("utf-8", "replace").splitlines()

    def test_hidden_files_stay_out_and_equal_documents_keep_their_pictures(self):
        hidden = {".htpasswd": b"admin:x\n", ".git/config": b"[core]\n", "jdxdoc/.htaccess": b"Require all granted\n",
                  "jdxdoc/.env": b"SECRET=1\n"}
        for rel, data in hidden.items():
            os.makedirs(os.path.dirname(os.path.join(self.tree.src, rel)), exist_ok=True)
            with open(os.path.join(self.tree.src, rel), "wb") as f:
                f.write(data)
        pictures = {}
        for folder in ("one", "two"):
            os.makedirs(os.path.join(self.tree.src, folder))
            pictures[folder] = b"GIF89a" + folder.encode() * 20
            desc = {"version": "3.0", "paragraphs": [{"text": [{"control": 11, "kind": 2, "name": "PIC.GIF",
                                                                "width": 100, "height": 100}]}],
                    "blocks": [{"id": 1, "name": "PIC.GIF", "kind": "GIF", "data": pictures[folder].hex()},
                               {"id": 1, "name": "EVIL.HTML", "kind": "GIF", "data": b"<script>".hex()}]}
            with open(os.path.join(self.tree.src, folder, "report.jdx"), "wb") as f:
                f.write(jdxbuild.build(desc))
        proc, lines = self.run_export("--style", self.tree.style)
        self.assertEqual(proc.returncode, 0, lines)
        written = [os.path.relpath(os.path.join(p, n), self.tree.out) for p, _, names in os.walk(self.tree.out)
                   for n in names]
        self.assertEqual([w for w in written if "/." in "/" + w and not w.startswith(".jdx-export")], [])
        self.assertEqual([w for w in written if "evil" in w.lower()], [])
        for folder, data in pictures.items():
            name = "jdx_images/%s_2freport_2ejdx_2fpic.gif" % folder
            with open(os.path.join(self.tree.out, name), "rb") as f:
                self.assertEqual(f.read(), data)
            with open(os.path.join(self.tree.out, folder, "report.jdx.html"), "rb") as f:
                self.assertIn(b'<IMG SRC="../' + name.encode() + b'"', f.read())
        with open(os.path.join(self.tree.out, "index.html"), "rb") as f:
            self.assertNotIn(b".git", f.read())

    def test_broken_document_refused_picture_and_link_out_of_the_tree(self):
        with open(os.path.join(self.docs, "broken.jdx"), "wb") as f:
            f.write(jdxbuild.signature("3.0") + b"\xff" * 200)
        with open(os.path.join(self.docs, "wide.bmp"), "wb") as f:
            f.write(b"BM" + bytes(12) + b"\x28\0\0\0" + b"\x02\0\0\0\x02\0\0\0\x01\0\x18\0" + bytes(40))
        outside = os.path.join(self.tree.root, "secret")
        os.makedirs(outside)
        with open(os.path.join(outside, "secret.txt"), "w") as f:
            f.write("not for the site\n")
        os.symlink(outside, os.path.join(self.docs, "escape"))
        os.symlink(os.path.join(outside, "secret.txt"), os.path.join(self.docs, "escape.txt"))
        os.symlink("..", os.path.join(self.docs, "loop"))
        proc, lines = self.run_export()
        self.assertEqual(proc.returncode, 1, lines)
        self.assertEqual(sorted(lines), sorted([
            "jdx-export: jdxdoc/broken.jdx: not a readable JDX document (nph-jdx2html answers with an empty page): "
            "left out",
            "jdx-export: jdxdoc/escape: link leads out of the tree (to %s): not followed" % os.path.realpath(outside),
            "jdx-export: jdxdoc/escape.txt: link leads out of the tree (to %s): not followed"
            % os.path.realpath(os.path.join(outside, "secret.txt")),
            "jdx-export: jdxdoc/loop: link leads back to a folder above it: not followed",
            "jdx-export: jdxdoc/wide.bmp: picture refused: Cannot support 24 bit bmp",
        ]))
        for left_out in ("broken.jdx.html", "wide.bmp.gif", "escape", "escape.txt.html", "loop"):
            self.assertFalse(os.path.lexists(os.path.join(self.tree.out, "jdxdoc", left_out)), left_out)
        # The rest is exported; a second run reports the same and no more.
        self.assertTrue(os.path.exists(os.path.join(self.tree.out, "jdxdoc", "welcome.jdx.html")))
        again, again_lines = self.run_export()
        self.assertEqual((again.returncode, sorted(again_lines)), (1, sorted(lines)))

    def test_unreadable_files(self):
        # Root reads every file: the export runs as nobody then, on a tree
        # and with a program that nobody may use.
        program = os.path.join(self.tree.root, "jdx-export")
        shutil.copy2(EXPORT, program)
        os.chmod(program, 0o755)
        for path, dirs, files in os.walk(self.tree.root):
            os.chmod(path, 0o755)
        os.chmod(os.path.join(self.docs, "tables.jdx"), 0)
        os.chmod(os.path.join(self.docs, "logo.bmp"), 0)
        os.chmod(os.path.join(self.docs, "archive"), 0)
        if os.geteuid() == 0:
            os.chown(self.tree.root, NOBODY, NOBODY)

            def become_nobody():
                os.setgroups([])
                os.setgid(NOBODY)
                os.setuid(NOBODY)
            kw = {"preexec_fn": become_nobody}
        else:
            kw = {}
        proc, lines = self.run_export(program=program, **kw)
        self.assertEqual(proc.returncode, 1, lines)
        self.assertEqual(sorted(lines), [
            "jdx-export: jdxdoc/archive: folder cannot be read: Permission denied",
            "jdx-export: jdxdoc/logo.bmp: cannot be read: Permission denied",
            "jdx-export: jdxdoc/tables.jdx: cannot be read: Permission denied",
        ])
        self.assertTrue(os.path.exists(os.path.join(self.tree.out, "jdxdoc", "welcome.jdx.html")))
        self.assertFalse(os.path.exists(os.path.join(self.tree.out, "jdxdoc", "tables.jdx.html")))

    def test_out_inside_the_tree_is_refused(self):
        for out in (os.path.join(self.docs, "site"), self.tree.src, os.path.dirname(self.tree.src)):
            proc = export(self.tree.src, out)
            self.assertEqual(proc.returncode, 2, out)
            self.assertIn(b"jdx-export: ", proc.stderr)
            self.assertIn(b" lies inside ", proc.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.docs, "site")))

    def test_bad_arguments(self):
        for args in ([], ["--jobs", "0", self.tree.src, self.tree.out], ["--jobs"], ["--frobnicate", "a", "b"],
                     [self.tree.src], ["--style", "/nonexistent.sty", self.tree.src, self.tree.out],
                     [os.path.join(self.tree.src, "jdxdoc", "welcome.jdx"), self.tree.out]):
            proc = subprocess.run([EXPORT] + args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=60)
            self.assertEqual(proc.returncode, 2, (args, proc.stderr))
            self.assertTrue(proc.stderr.startswith(b"usage: ") or proc.stderr.startswith(b"jdx-export: "), args)
        self.assertFalse(os.path.exists(self.tree.out))

    def test_output_in_the_way_and_links_in_out_are_not_followed(self):
        os.makedirs(self.tree.out)
        elsewhere = os.path.join(self.tree.root, "elsewhere")
        os.makedirs(elsewhere)
        os.symlink(elsewhere, os.path.join(self.tree.out, "jdxdoc"))
        proc, lines = self.run_export()
        self.assertEqual(proc.returncode, 1)
        self.assertEqual(os.listdir(elsewhere), [])
        self.assertIn("is in the way of a folder", "\n".join(lines))



def fingerprint(folder, skip=None):
    """{relative path: (kind, size, mtime, bytes or link target)} of
    everything under folder, links not followed; paths under skip left out."""
    found = {}
    for path, dirs, files in os.walk(folder):
        for name in dirs + files:
            full = os.path.join(path, name)
            if skip and (full == skip or full.startswith(skip + os.sep)):
                continue
            try:
                st = os.lstat(full)
                if stat.S_ISLNK(st.st_mode):
                    what = os.readlink(full)
                elif stat.S_ISREG(st.st_mode):
                    with open(full, "rb") as f:
                        what = f.read()
                else:
                    what = None
            except FileNotFoundError:
                continue  # gone while OUT was read: a run is writing there
            found[os.path.relpath(full, folder)] = (stat.S_IFMT(st.st_mode), st.st_size, st.st_mtime_ns, what)
    return found


def small_disk():
    """A preexec_fn: files stop growing at 500 bytes, as on a full disk
    (EFBIG in place of ENOSPC), without the signal that would end the run."""
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (500, 500))


def as_nobody():
    os.setgroups([])
    os.setgid(NOBODY)
    os.setuid(NOBODY)


def limited(resource_id, value, user=False):
    """A preexec_fn: the limit set (after becoming nobody when user)."""
    def apply():
        if user:
            as_nobody()
        resource.setrlimit(resource_id, (value, value))
    return apply


class Hostile:
    """One case of the table: the sample tree in SRC, a victim folder beside
    it with the admin's files, and OUT, with what the case plants in them.
    After the run, everything outside OUT and everything planted in OUT must
    be as it was."""

    def __init__(self, template):
        self.root = tempfile.mkdtemp(prefix="zel-hostile-")
        os.chmod(self.root, 0o755)
        self.src = os.path.join(self.root, "src")
        self.out = os.path.join(self.root, "out")
        shutil.copytree(template.src, self.src, symlinks=True)
        self.style = os.path.join(self.root, "zelcgi.sty")
        shutil.copy2(template.style, self.style)
        self.victim = os.path.join(self.root, "victim")
        os.makedirs(os.path.join(self.victim, "inner"))
        for name in ("precious.txt", "inner/notes.txt"):
            with open(os.path.join(self.victim, name), "w") as f:
                f.write("the admin's %s\n" % name)
        self.planted = set()
        self.program = EXPORT
        self.style_arg = self.style
        os.makedirs(self.out)

    def plant(self, rel, kind="file", target=None, text="the admin's file\n"):
        path = os.path.join(self.out, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if kind == "file":
            with open(path, "w") as f:
                f.write(text)
        elif kind == "link":
            os.symlink(target, path)
        elif kind == "fifo":
            os.mkfifo(path)
        elif kind == "folder":
            os.makedirs(os.path.join(path, "inside"))
            with open(os.path.join(path, "inside", "kept.txt"), "w") as f:
                f.write(text)
        self.planted.add(rel)
        return path

    def for_nobody(self):
        """The tree, OUT and a copy of the program nobody may use: root
        bypasses modes and limits of processes."""
        self.program = os.path.join(self.root, "jdx-export")
        shutil.copy2(EXPORT, self.program)
        for path, dirs, files in os.walk(self.root):
            for name in dirs + files + [""]:
                full = os.path.join(path, name)
                if not os.path.islink(full):
                    os.chown(full, NOBODY, NOBODY)

    def run(self, *args, timeout=120, **kw):
        return export(self.src, self.out, "--style", self.style_arg, *args, program=self.program, timeout=timeout,
                      **kw)

    def untouched(self):
        outside = fingerprint(self.root, skip=self.out)
        inside = {p: v for p, v in fingerprint(self.out).items()
                  if any(p == q or p.startswith(q + "/") for q in self.planted)}
        return outside, inside

    def close(self):
        for path, dirs, files in os.walk(self.root):
            for name in dirs:
                full = os.path.join(path, name)
                if not os.path.islink(full):
                    os.chmod(full, 0o755)
        shutil.rmtree(self.root, ignore_errors=True)


def first_export(h, *args, **kw):
    proc = h.run(*args, **kw)
    assert proc.returncode == 0, proc.stderr


def scratch_and_state_names(h):
    # Each of the exporter's own names taken by a link to the victim, or by
    # the admin's folder; and a recorded scratch folder that is a link.
    h.plant(".jdx-export.work", "link", h.victim)
    h.plant(".jdx-export.work.AbC123", "link", h.victim)
    h.plant("jdxdoc/.jdx-export.work", "folder")
    with open(h.plant(".jdx-export.lock"), "w") as f:
        f.write(".jdx-export.work.AbC123\n")
    h.planted.discard(".jdx-export.lock")  # the exporter's own file


def state_link(h):
    h.plant(".jdx-export.state", "link", os.path.join(h.victim, "precious.txt"))


def lock_link(h):
    h.plant(".jdx-export.lock", "link", os.path.join(h.victim, "precious.txt"))


def forged_state(h):
    first_export(h)
    h.plant("elsewhere", "link", os.path.join(h.victim, "inner"))
    h.plant("admin", "folder")
    with open(os.path.join(h.out, ".jdx-export.state"), "a") as f:
        for output in ("../victim/precious.txt", h.victim + "/precious.txt", "jdxdoc/../../victim/precious.txt",
                       "elsewhere/notes.txt", "./admin/inside/kept.txt"):
            f.write("0000000000000000\t1\tgone%d.html\t%s\n" % (len(output), output.replace("\t", "%09")))


def fan_out(h, levels=20):
    # Two links at each level to the next: 2**20 ways to the last folder.
    shutil.rmtree(h.src)
    os.makedirs(h.src)
    for level in range(levels + 1):
        folder = os.path.join(h.src, "l%02d" % level)
        os.makedirs(folder)
        with open(os.path.join(folder, "note.txt"), "w") as f:
            f.write("level %d\n" % level)
        if level < levels:
            for name in ("a", "b"):
                os.symlink("../l%02d" % (level + 1), os.path.join(folder, name))


def check_fan_out(test, h, proc):
    files = [n for _, _, names in os.walk(h.out) for n in names]
    test.assertLess(len(files), 100)
    with open(os.path.join(h.out, "l00", "index.html"), "rb") as f:
        listing = f.read()
    test.assertIn(b'<a href="../l01/index.html"> a </a>', listing)
    test.assertIn(b'<a href="../l01/index.html"> b </a>', listing)
    test.assertFalse(os.path.exists(os.path.join(h.out, "l00", "a")))


def fifo_style(h):
    os.unlink(h.style)
    os.mkfifo(h.style)


def style_of(h, path):
    h.style_arg = path


def fifo_header(h):
    with open(h.style) as f:
        text = f.read()
    header = re.search(r"^HEADER\s*=?\s*(\S+)", text, re.M).group(1)
    fifo = os.path.join(h.root, "header.fifo")
    os.mkfifo(fifo)
    with open(h.style, "w") as f:
        f.write(text.replace(header, fifo))


def fifos_in_out(h):
    h.plant("jdxdoc/welcome.jdx.html", "fifo")
    h.plant("jdx_images/jdxdoc_2fpictures_2ejdx_2fmark.gif", "fifo")
    h.plant("jdxdoc/archive", "fifo")


def unreadable_on_rerun(h):
    h.for_nobody()
    first_export(h, preexec_fn=as_nobody)
    h.kept = fingerprint(h.out)
    os.chmod(os.path.join(h.src, "jdxdoc", "archive"), 0)
    os.chmod(os.path.join(h.src, "upload"), 0o644)  # listed, not entered


def check_kept(test, h, proc):
    now = fingerprint(h.out)
    for rel in h.kept:
        if rel.startswith(("jdxdoc/archive", "upload")):
            test.assertEqual(now.get(rel), h.kept[rel], rel)


def no_processes(h):
    h.for_nobody()
    first_export(h, preexec_fn=as_nobody)
    h.kept = fingerprint(h.out)
    later = time.time() + 120
    for path, dirs, files in os.walk(h.src):
        for name in files:
            os.utime(os.path.join(path, name), (later, later))


def check_nothing_lost(test, h, proc):
    now = fingerprint(h.out)
    test.assertEqual([p for p in h.kept if p not in now], [])


def control_names(h):
    os.symlink("nowhere", os.path.join(h.src, "jdxdoc", "evil\njdx-export: forged line"))
    os.symlink("nowhere", os.path.join(h.src, "jdxdoc", "clear\x1b[2J\x1b]0;title\x07"))
    os.symlink("loop-b", os.path.join(h.src, "jdxdoc", "loop-a"))
    os.symlink("loop-a", os.path.join(h.src, "jdxdoc", "loop-b"))


def many_documents(h, count=600):
    with open(os.path.join(h.src, "jdxdoc", "tables.jdx"), "rb") as f:
        data = f.read()
    os.makedirs(os.path.join(h.src, "many"))
    for i in range(count):
        with open(os.path.join(h.src, "many", "t%03d.jdx" % i), "wb") as f:
            f.write(data)


def busy_scratch(out):
    """Whether a run is writing in a scratch folder of OUT."""
    for name in os.listdir(out) if os.path.isdir(out) else []:
        try:
            if name.startswith(".jdx-export.work.") and os.listdir(os.path.join(out, name)):
                return True
        except OSError:
            pass
    return False


def writing_pages(out):
    many = os.path.join(out, "many")
    return busy_scratch(out) or (os.path.isdir(many) and len(os.listdir(many)) > 20)


def started(h, ready=busy_scratch, **kw):
    """An export of h in the background, once it is writing pages."""
    proc = subprocess.Popen([h.program, "--jobs", "2", "--style", h.style, h.src, h.out], stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, **kw)
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline and proc.poll() is None and not ready(h.out):
        time.sleep(0.001)
    return proc


def workers_of(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


def left_over(out):
    """Files of the exporter in OUT other than its state and lock."""
    return [os.path.relpath(os.path.join(p, n), out) for p, dirs, names in os.walk(out) for n in dirs + names
            if n.startswith(".jdx-export.") and n not in EXPORTER_OWN]


def killed_workers(h):
    many_documents(h)
    # The workers killed outright, as the kernel's out-of-memory killer
    # does: the run goes on and cleans after them.
    proc = started(h)
    for pid in workers_of(proc.pid):
        os.kill(pid, signal.SIGKILL)
    _, err = proc.communicate(timeout=120)
    h.seen = [(proc.returncode, err, left_over(h.out))]
    # Then the whole run killed: the next run cleans after it.
    later = time.time() + 120
    for name in os.listdir(os.path.join(h.src, "many")):
        os.utime(os.path.join(h.src, "many", name), (later, later))
    proc = started(h, start_new_session=True)
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass  # it had ended: seen below
    proc.communicate(timeout=60)
    h.seen.append(sorted(n for n in os.listdir(h.out) if n.startswith(".jdx-export.work.")))


def check_killed(test, h, proc):
    (status, err, left), scratch_left = h.seen
    if status == 0:
        test.skipTest("the export ended before its workers could be killed")
    test.assertEqual(status, 1, err)
    test.assertIn(b"ended unexpectedly", err)
    test.assertEqual(left, [])
    if not scratch_left:
        test.skipTest("the export ended before it could be killed")
    test.assertEqual(len(scratch_left), 1)  # what the killed run left, for this run to clean
    test.assertEqual(left_over(h.out), [])
    test.assertEqual(len([n for n in os.listdir(os.path.join(h.out, "many")) if n.endswith(".html")]), 601)


def run_beside_another(h):
    many_documents(h)
    h.other = started(h, ready=writing_pages)
    # Held where it is while the second run starts.
    if h.other.poll() is None:
        os.kill(h.other.pid, signal.SIGSTOP)
    if h.other.poll() is not None:
        h.other = None


def check_other(test, h, proc):
    if h.other is None:
        test.skipTest("the first export ended before the second began")
    os.kill(h.other.pid, signal.SIGCONT)
    _, err = h.other.communicate(timeout=120)
    test.assertEqual(h.other.returncode, 0, err)


def check_lines(test, h, proc):
    for line in proc.stderr.split(b"\n")[:-1]:
        test.assertTrue(line.startswith(b"jdx-export: "), line)
        test.assertFalse(re.search(rb"[\x00-\x1f\x7f]", line), line)



# name, what is planted, the run's arguments and limits, the status, lines
# that must be on standard error (regular expressions), a check afterwards.
HOSTILE = [
    ("scratch and state names", scratch_and_state_names, {}, 0, [], None),
    ("state name a link", state_link, {}, 2, [r"^jdx-export: .*/\.jdx-export\.state is a link, not the state of an "
                                              r"earlier run"], None),
    ("lock name a link", lock_link, {}, 2, [r"^jdx-export: .*: \.jdx-export\.lock cannot be opened: it is a link$"],
     None),
    ("state naming paths outside OUT", forged_state, {}, 1,
     [r"^jdx-export: \.jdx-export\.state: 4 records name paths outside OUT: ignored",
      r"^jdx-export: elsewhere/notes\.txt: not removed: a folder on its way is a link"], None),
    ("links fanning out over 20 levels", fan_out, {"timeout": 60}, 0, [], check_fan_out),
    ("FIFO as the style file", fifo_style, {"timeout": 30}, 2,
     [r"^jdx-export: the style file .*zelcgi\.sty cannot be read: not a regular file \(a FIFO\)$"], None),
    ("/dev/zero as the style file", lambda h: style_of(h, "/dev/zero"), {"timeout": 30}, 2,
     [r"^jdx-export: the style file /dev/zero cannot be read: not a regular file \(a device\)$"], None),
    ("a folder as the style file", lambda h: style_of(h, h.victim), {"timeout": 30}, 2,
     [r"^jdx-export: the style file .*/victim cannot be read: not a regular file \(a folder\)$"], None),
    ("FIFO as HEADER", fifo_header, {"timeout": 60}, 1,
     [r"^jdx-export: .*/header\.fifo: the style file's HEADER cannot be read: not a regular file \(a FIFO\); "
      r"the pages are written without it$"], None),
    ("FIFOs in OUT", fifos_in_out, {"timeout": 60}, 1,
     [r"^jdx-export: jdxdoc/welcome\.jdx: cannot be written: its place is taken by a FIFO, which is left as it is$",
      r"^jdx-export: jdxdoc/pictures\.jdx: stored picture jdxdoc_2fpictures_2ejdx_2fmark\.gif cannot be written: "
      r"its place is taken by a FIFO",
      r"^jdx-export: jdxdoc/archive: .* is in the way of a folder"], None),
    ("no processes left", no_processes, {"preexec_fn": limited(resource.RLIMIT_NPROC, 0, user=True)}, 1,
     [r"^jdx-export: \.: the workers cannot start: fork: Resource temporarily unavailable; nothing was exported$"],
     check_nothing_lost),
    ("no processes left on a first run", Hostile.for_nobody,
     {"preexec_fn": limited(resource.RLIMIT_NPROC, 0, user=True)}, 1,
     [r"^jdx-export: \.: the workers cannot start: fork: Resource temporarily unavailable; nothing was exported$"],
     None),
    ("few descriptors", lambda h: None, {"preexec_fn": limited(resource.RLIMIT_NOFILE, 10)}, 1,
     [r": Too many open files$"], None),
    ("a full disk", lambda h: None, {"preexec_fn": small_disk}, 1,
     [r"^jdx-export: jdxdoc: cannot be written: File too large$",
      r"^jdx-export: \.jdx-export\.state: the state of this run cannot be saved: File too large$"], None),
    ("a folder unreadable on a rerun", unreadable_on_rerun, {"preexec_fn": as_nobody}, 1,
     [r"^jdx-export: jdxdoc/archive: folder cannot be read: Permission denied$",
      r"^jdx-export: upload: folder cannot be entered: Permission denied$"], check_kept),
    ("killed workers", killed_workers, {}, 0, [], check_killed),
    ("two runs at once", run_beside_another, {}, 2,
     [r"^jdx-export: .*/out: another jdx-export is writing into it; try again when it has ended$"], check_other),
    ("names with control bytes and a link loop", control_names, {}, 1,
     [r"^jdx-export: jdxdoc/evil\\x0Ajdx-export: forged line: link leads nowhere$",
      r"^jdx-export: jdxdoc/clear\\x1B\[2J\\x1B\]0;title\\x07: link leads nowhere$",
      r"^jdx-export: jdxdoc/loop-a: link cannot be followed: Too many levels of symbolic links$"], check_lines),
]


class HostileTrees(unittest.TestCase):
    """The exporter run as root over trees and OUT folders laid out by
    someone hostile or unlucky: each run ends, with its status and a line
    naming the real cause, and nothing outside OUT, nor anything in OUT the
    exporter did not write, is touched."""

    @classmethod
    def setUpClass(cls):
        cls.template = Tree()

    @classmethod
    def tearDownClass(cls):
        cls.template.close()

    def run_case(self, name, prepare, run_args, status, lines, check):
        h = Hostile(self.template)
        self.addCleanup(h.close)
        prepare(h)
        before = h.untouched()
        proc = h.run("--jobs", "2", **run_args)
        said = proc.stderr.decode("utf-8", "replace")
        self.assertEqual(proc.returncode, status, said)
        for pattern in lines:
            self.assertTrue(any(re.search(pattern, line) for line in said.splitlines()), (pattern, said))
        self.assertNotIn("not a GIF, BMP or PCX picture", said)
        self.assertNotIn("too long for a listing", said)
        self.assertEqual(h.untouched(), before)
        if check is not None:
            check(self, h, proc)

    def test_table(self):
        for case in HOSTILE:
            with self.subTest(case[0]):
                needs_nobody = case[1] in (unreadable_on_rerun, no_processes, Hostile.for_nobody)
                if needs_nobody and os.geteuid() != 0:
                    self.skipTest("runs the exporter as nobody: needs root")
                self.run_case(*case)


if __name__ == "__main__":
    unittest.main()
