"""./kit serve from a checkout in a folder that no other user may enter (mode
0700, as a home folder is), as root and as an ordinary user: the samples are
served, and a document tree that the server's user cannot read is refused in
one line before Apache starts. The checkout is a copy of what serving needs
(the kit, site/, tools/) with the programs under test as its build."""
import os
import pwd
import re
import shutil
import socket
import subprocess
import tempfile
import time
import unittest

import served
from served import sitebuild

NOBODY = "nobody"
PROGRAMS_NEEDED = ("nph-lsjdx", "nph-jdx2html", "nph-image")


def copy_checkout(folder):
    ignore = shutil.ignore_patterns("served", "__pycache__", "*.pyc")
    shutil.copy2(os.path.join(served.SOURCE, "kit"), folder)
    for part in ("site", "tools"):
        shutil.copytree(os.path.join(served.SOURCE, part), os.path.join(folder, part), ignore=ignore)
    bin_dir = os.path.join(folder, "build", "bin")
    os.makedirs(bin_dir)
    for program in sitebuild.PROGRAMS:
        source = os.path.join(served.BIN, program)
        if os.path.exists(source):
            shutil.copy2(source, bin_dir)
    return bin_dir


def give(folder, account):
    for path, dirs, files in os.walk(folder):
        os.chown(path, account.pw_uid, account.pw_gid)
        for name in files:
            os.chown(os.path.join(path, name), account.pw_uid, account.pw_gid)


class Checkout:
    """A private checkout (mode 0700) owned by account; kit runs as account."""

    def __init__(self, account):
        self.account = account
        self.folder = tempfile.mkdtemp(prefix="zel-checkout-")
        os.chmod(self.folder, 0o700)
        self.bin = copy_checkout(self.folder)
        if account.pw_uid != os.geteuid():
            give(self.folder, account)

    def close(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def _become(self):
        if self.account.pw_uid != os.geteuid():
            os.setgroups([])
            os.setgid(self.account.pw_gid)
            os.setuid(self.account.pw_uid)
        sitebuild._die_with_parent()

    def kit_serve(self, port, *args):
        env = dict(os.environ, HOME=self.folder)
        return subprocess.Popen([os.path.join(self.folder, "kit"), "serve", "--port", str(port),
                                 "--bin", self.bin, *args],
                                cwd=self.folder, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, preexec_fn=self._become)


class Server:
    """The served site of a running ./kit serve: its port and its folder."""

    def __init__(self, proc, port):
        self.proc, self.port = proc, port
        lines = [proc.stdout.readline().decode() for _ in range(2)]
        found = re.search(r"at http://127\.0\.0\.1:\d+(\S+)", lines[0])
        logs = re.search(r"logs in (\S+)/logs;", lines[1])
        if not found or not logs:
            raise AssertionError("kit serve said %r, %r; %s" % (lines, proc.stderr.read(), proc.wait()))
        self.start, self.site = found.group(1), logs.group(1)
        deadline = time.monotonic() + 20
        while self.get("/")[0] == 0:
            if proc.poll() is not None or time.monotonic() > deadline:
                raise AssertionError("Apache did not answer: %s" % proc.stderr.read().decode(errors="replace"))
            time.sleep(0.1)

    def get(self, path):
        try:
            status, headers, body = served.parse(self._raw(path))
        except OSError:
            return 0, {}, b""
        return status, headers, body

    def _raw(self, path):
        with socket.create_connection(("127.0.0.1", self.port), timeout=30) as s:
            s.sendall(b"GET " + path.encode() + b" HTTP/1.0\r\n\r\n")
            return b"".join(iter(lambda: s.recv(65536), b""))

    def stop(self):
        sitebuild.stop(self.proc)
        self.proc.stdout.close()


def accounts():
    """(case, account): root and an ordinary user when the tests run as
    root, else only the user running them."""
    me = pwd.getpwuid(os.geteuid())
    if os.geteuid() != 0:
        return [("ordinary user", me)]
    return [("root", me), ("ordinary user", pwd.getpwnam(NOBODY))]


@unittest.skipUnless(os.path.exists(sitebuild.APACHE), "Apache is not installed")
@unittest.skipUnless(all(os.path.exists(os.path.join(served.BIN, p)) for p in PROGRAMS_NEEDED),
                     "the programs are not built")
class PrivateCheckout(unittest.TestCase):
    def checkout(self, account):
        checkout = Checkout(account)
        self.addCleanup(checkout.close)
        return checkout

    def test_samples_are_served_from_a_closed_checkout(self):
        for case, account in accounts():
            with self.subTest(case):
                checkout = self.checkout(account)
                port = sitebuild.free_port()
                server = Server(checkout.kit_serve(port), port)
                if not server.site.startswith(checkout.folder):
                    self.addCleanup(shutil.rmtree, server.site, True)
                self.addCleanup(server.stop)
                listing = server.get(server.start)
                self.assertEqual(listing[0], 200)
                self.assertIn(b"nph-jdx2html" + server.start[len("/cgi-bin/nph-lsjdx"):].encode() + b"welcome.jdx",
                              listing[2])
                page = server.get("/cgi-bin/nph-jdx2html/jdxdoc/welcome.jdx")
                self.assertEqual(page[0], 200)
                self.assertTrue(page[2].endswith(b"</HTML>\n"), page[2][-200:])
                picture = server.get("/cgi-bin/nph-image/jdxdoc/chart.pcx")
                self.assertEqual((picture[0], picture[1].get("content-type")), (200, "image/gif"))
                self.assertTrue(picture[2].startswith(b"GIF8"))
                server.stop()

    def test_a_tree_of_ones_own_is_served_and_nothing_beside_it(self):
        checkout = self.checkout(pwd.getpwuid(os.geteuid()))
        # A tree the server's user can read, outside the closed checkout.
        docs = tempfile.mkdtemp(prefix="zel-docs-")
        self.addCleanup(shutil.rmtree, docs, True)
        os.chmod(docs, 0o755)
        os.mkdir(os.path.join(docs, "sub"))
        samples = tempfile.mkdtemp(prefix="zel-samples-")
        self.addCleanup(shutil.rmtree, samples, True)
        sitebuild.build_samples(samples)
        shutil.copy(os.path.join(samples, "jdxdoc", "welcome.jdx"), docs)
        os.chmod(os.path.join(docs, "welcome.jdx"), 0o644)
        port = sitebuild.free_port()
        server = Server(checkout.kit_serve(port, docs), port)
        self.addCleanup(server.stop)
        listing = server.get("/cgi-bin/nph-lsjdx/")
        self.assertEqual(listing[0], 200)
        self.assertIn(b"nph-jdx2html/welcome.jdx", listing[2])
        self.assertIn(b"nph-lsjdx/sub/", listing[2])
        page = server.get("/cgi-bin/nph-jdx2html/welcome.jdx")
        self.assertTrue(page[2].endswith(b"</HTML>\n"), page[2][-200:])
        # The programs and the site's own files lie outside the tree.
        program = server.get("/cgi-bin/nph-viewfile/cgi-bin/nph-viewfile")
        self.assertEqual(program[0], 404)
        self.assertNotIn(b"ELF", program[2])

    def test_a_tree_the_server_cannot_read_is_refused_before_it_starts(self):
        for case, account in accounts():
            with self.subTest(case):
                checkout = self.checkout(account)
                docs = os.path.join(checkout.folder, "docs")
                os.mkdir(docs)
                if account.pw_uid != os.geteuid():
                    os.chown(docs, account.pw_uid, account.pw_gid)
                # Root's own 0700 tree is served by www-data; a user's by
                # that user, who has shut it.
                os.chmod(docs, 0o700 if account.pw_uid == 0 else 0o000)
                port = sitebuild.free_port()
                proc = checkout.kit_serve(port, docs)
                out, err = proc.communicate(timeout=60)
                self.assertEqual(proc.returncode, 2)
                self.assertEqual(out, b"")
                lines = err.decode().splitlines()
                self.assertEqual(len(lines), 1, lines)
                self.assertRegex(lines[0], r"^kit serve: %s cannot be read by \S+" % re.escape(docs))
                self.assertFalse(os.path.exists(os.path.join(checkout.folder, "site", "served", "run", "httpd.pid")))


if __name__ == "__main__":
    unittest.main()
