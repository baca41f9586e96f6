"""The package installed for real on this machine, as root, through its
whole life: installed, installed again over edited conffiles and over a
configuration turned off, served by the system's Apache on a free
loopback port through the installed snippet (beside Debian's own
serve-cgi-bin), the sample site crawled from the document root,
reconfigured for another document root, then removed and purged until
nothing of it is left but the picture the administrator put into the
picture folder. The machine's Apache configuration and service are left
as they were found.

Run as a program: exits 77 (skipped) with a line that says why when it
cannot run here."""
import fcntl
import os
import pwd
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from urllib.parse import unquote_to_bytes, urljoin, urlsplit

import package
import sitebuild
from served import fetch, parse
from test_site import assert_whole_and_typed, links_of

DOCROOT = "/var/www/html"
PICTURES = DOCROOT + "/jdx_images"
# A picture of the administrator's, owned by root: purge must keep it.
ADMIN_PICTURE = PICTURES + "/logo-of-the-site.gif"
SAMPLES = "/usr/share/zelcgi/samples"
CONF_AVAILABLE = "/etc/apache2/conf-available/zelcgi.conf"
CONF_ENABLED = "/etc/apache2/conf-enabled/zelcgi.conf"
SERVE_CGI_BIN = "/etc/apache2/conf-available/serve-cgi-bin.conf"
CGI_PATH = "/zelcgi"
KIT_PROGRAMS = [os.path.basename(p) for p in package.PROGRAMS if p.startswith(package.CGI_DIR)]
# A program of the system's cgi-bin, which the kit's mapping must not reach.
PROBE = "/usr/lib/cgi-bin/zelcgi-test-probe"
APACHE_STATE = ("/etc/apache2/mods-enabled", "/etc/apache2/conf-enabled", "/var/lib/apache2/module",
                "/var/lib/apache2/conf")
# Two runs of this test on one machine would install over each other.
LOCK = os.path.join("/run/lock" if os.path.isdir("/run/lock") else tempfile.gettempdir(),
                    "zelcgi-package-test.lock")
START = CGI_PATH + "/nph-lsjdx/jdxdoc/"
# Pictures the converter takes out of the sample documents: the web
# server's user writes them into the picture folder.
EMBEDDED = ("jdxdoc_2fpictures_2ejdx_2fstamp.bmp", "jdxdoc_2fpictures_2ejdx_2ftiles.pcx",
            "jdxdoc_2fpictures_2ejdx_2fmark.gif")
TIME_LIMIT = 500
# What dpkg says while apt or another dpkg holds its database.
DPKG_LOCKED = re.compile(r"frontend lock|status database area is locked|database is locked")


def why_not_here():
    if os.geteuid() != 0:
        return "the package install test needs root (dpkg -i); run ./kit test as root, as CI does"
    for tool in ("dpkg", "a2query", "dpkg-reconfigure", sitebuild.APACHE):
        if shutil.which(tool) is None:
            return "%s is missing (./kit installs it)" % tool
    if package_status():
        return "zelcgi is installed on this machine (%s); the test would remove it" % package_status()
    deb = package.deb_file()
    if deb is not None:
        for path in in_the_way(package.members(deb)) + [p for p in (PICTURES, PROBE) if os.path.lexists(p)]:
            return "%s is on this machine already, not from the package; the test would replace it" % path
    return None


def in_the_way(members):
    """Paths of the package, and of the samples as copied into the document
    root, that are there already: installing or copying would overwrite
    them, and purging would take them away. Folders may be there."""
    samples = SAMPLES + "/"
    targets = list(members)
    targets += [os.path.join(DOCROOT, p[len(samples):]) for p in members if p.startswith(samples)]
    return [p.rstrip("/") for p in targets
            if os.path.lexists(p.rstrip("/")) and not (p.endswith("/") and os.path.isdir(p))]


def program_of(path):
    """(prefix, program, rest) of a program's URL under any prefix; None
    for another URL."""
    match = re.match(r"(/[^/]+)/(nph-[a-z0-9]+)(/.*)?$", path)
    return match.groups("") if match else None


def package_status():
    done = subprocess.run(["dpkg-query", "-W", "-f", "${db:Status-Abbrev}", "zelcgi"],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    status = done.stdout.strip()
    return "" if done.returncode != 0 or status in ("", "un", "pn") else status


def dpkg(*args):
    """dpkg ARGS, waiting for another package run to let go of the lock."""
    deadline = time.monotonic() + 300
    while True:
        done = subprocess.run(["dpkg"] + list(args), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True, env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        if done.returncode == 0 or not DPKG_LOCKED.search(done.stdout) or time.monotonic() > deadline:
            return done
        time.sleep(2)


def tree(folder):
    """Every path under folder (itself included), as a set."""
    found = {folder}
    for path, dirs, files in os.walk(folder):
        found |= {os.path.join(path, n) for n in dirs + files}
    return found


def apache_state():
    return {folder: sorted(tree(folder)) if os.path.isdir(folder) else None for folder in APACHE_STATE}


def system_apache_running():
    try:
        with open("/run/apache2/apache2.pid", encoding="ascii") as f:
            os.kill(int(f.read().strip()), 0)
        return True
    except (OSError, ValueError):
        return False


def restore_apache(before):
    """Modules the package enabled and state records the tools made, put
    back as they were (the package leaves a module it enabled on, as other
    sites may use it; this machine had it off)."""
    for link in sorted(set(tree("/etc/apache2/mods-enabled")) - set(before["/etc/apache2/mods-enabled"])):
        if link.endswith(".load"):
            subprocess.run(["a2dismod", "-q", "-f", "-p", os.path.basename(link)[:-5]],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for folder in ("/var/lib/apache2/module", "/var/lib/apache2/conf"):
        if before[folder] is None:
            continue
        for path in sorted(tree(folder) - set(before[folder]), reverse=True):
            if os.path.isdir(path):
                os.rmdir(path)
            else:
                os.unlink(path)


def remove_new(paths, before):
    """Whatever of paths was not there before, deepest first; a folder only
    once it is empty, so nothing that was there before can go with it."""
    for path in sorted({os.path.normpath(p) for p in paths} - before, reverse=True):
        if os.path.isdir(path) and not os.path.islink(path):
            try:
                os.rmdir(path)
            except OSError:
                pass
        elif os.path.lexists(path):
            os.unlink(path)


class Server:
    """The system's Apache with a configuration of its own: loopback, a free
    port, the document root of the style file, Debian's serve-cgi-bin and
    the installed snippet when it is enabled."""

    def __init__(self):
        self.site = tempfile.mkdtemp(prefix="zel-deb-serve-")
        os.makedirs(os.path.join(self.site, "logs"))
        self.proc = None
        for attempt in range(5):
            self.port = sitebuild.free_port()
            self.paths = {"site": self.site, "port": self.port, "conf": self.write_conf()}
            try:
                self.proc = sitebuild.start(self.paths)
                return
            except RuntimeError:
                if attempt == 4 or "Address already in use" not in sitebuild.error_log(self.paths):
                    raise

    def write_conf(self):
        conf = os.path.join(self.site, "httpd.conf")
        modules = sitebuild.APACHE_MODULES
        lines = ["ServerRoot %s" % self.site, "ServerName 127.0.0.1", "Listen 127.0.0.1:%d" % self.port,
                 "PidFile %s/httpd.pid" % self.site, "DefaultRuntimeDir %s" % self.site,
                 "ErrorLog %s/logs/error.log" % self.site, "LogLevel warn",
                 "User www-data", "Group www-data"]
        lines += ["LoadModule %s_module %s/mod_%s.so" % (m, modules, m)
                  for m in ("mpm_prefork", "authz_core", "alias", "cgi")]
        lines += ["<Directory />", "AllowOverride None", "Require all denied", "</Directory>",
                  'DocumentRoot "%s"' % DOCROOT, '<Directory "%s">' % DOCROOT, "Options None",
                  "Require all granted", "</Directory>",
                  "Include %s" % SERVE_CGI_BIN,
                  # Through the link the package made: what a2enconf enabled.
                  "IncludeOptional %s" % CONF_ENABLED]
        with open(conf, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        return conf

    def get(self, target):
        return parse(fetch(self.port, target))

    def error_log(self):
        return sitebuild.error_log(self.paths)

    def close(self):
        if self.proc is not None:
            sitebuild.stop(self.proc)
            self.proc = None
        shutil.rmtree(self.site, ignore_errors=True)


def crawl(server):
    """{url: (program, status, headers, body)} of every program link
    followed from the sample listing in both modes, each fetched under
    CGI_PATH, and the links that lead nowhere."""
    pages, broken = {}, []
    queue = [START, START + "?mode=para"]
    while queue:
        url = queue.pop(0)
        if url in pages:
            continue
        _, program, _ = program_of(urlsplit(url).path)
        status, headers, body = server.get(url)
        pages[url] = (program, status, headers, body)
        if program in ("nph-image", "nph-viewfile"):
            continue
        found = links_of(body)
        for href in found.hrefs + found.images:
            if href.startswith("internal-"):
                continue  # the browser's own icons in listings
            parts = urlsplit(urljoin("http://127.0.0.1" + url, href))
            target = program_of(parts.path)
            if target is None or target[1] == "nph-delfile" or \
                    not target[2].startswith(("/jdxdoc/", "/jdx_images/", "/upload/")):
                continue  # the rest of the document root is not the samples'
            _, program, rest = target
            if program != "nph-lsupload" and not os.path.exists(DOCROOT + unquote_to_bytes(rest).decode("latin-1")):
                broken.append((url, href))
                continue
            queue.append("%s/%s%s" % (CGI_PATH, program, rest) + ("?" + parts.query if parts.query else ""))
    return pages, broken


def write_probe():
    """A CGI program of the system's own cgi-bin folder."""
    os.makedirs(os.path.dirname(PROBE), exist_ok=True)
    with open(PROBE, "w", encoding="ascii") as f:
        f.write("#!/bin/sh\nprintf 'Content-Type: text/plain\\n\\nprobe\\n'\n")
    os.chmod(PROBE, 0o755)


class Install(unittest.TestCase):
    def setUp(self):
        self.deb = package.deb_file()
        self.assertIsNotNone(self.deb, "no single zelcgi_*.deb in %s" % package.first_build())
        # What dpkg -L will list that was here before: shared folders.
        self.before = {os.path.normpath(p) for p in package.members(self.deb) if os.path.lexists(p)}
        self.docroot_before = tree(DOCROOT) if os.path.isdir(DOCROOT) else set()
        self.cgi_bin_before = tree(os.path.dirname(PROBE)) if os.path.isdir(os.path.dirname(PROBE)) else set()
        self.apache_before = apache_state()
        self.running_before = system_apache_running()
        self.other_root = tempfile.mkdtemp(prefix="zel-deb-docroot-", dir="/var/tmp")
        self.server = None
        self.addCleanup(self.put_back)

    def put_back(self):
        """On every path: the server stopped, the package purged, the
        samples and pictures gone, Apache's state as found."""
        if self.server is not None:
            self.server.close()
        if package_status():
            dpkg("--purge", "zelcgi")
        if os.path.isdir(DOCROOT):
            remove_new(tree(DOCROOT), self.docroot_before)
        remove_new(tree(os.path.dirname(PROBE)), self.cgi_bin_before)
        shutil.rmtree(self.other_root, ignore_errors=True)
        restore_apache(self.apache_before)

    def install(self):
        done = dpkg("-i", self.deb)
        self.assertEqual(done.returncode, 0, done.stdout)
        self.assertEqual(package_status(), "ii")

    def assert_enabled(self):
        self.assertTrue(os.path.islink(CONF_ENABLED))
        modules = [m for m in ("cgi", "cgid")
                   if subprocess.run(["a2query", "-q", "-m", m]).returncode == 0]
        self.assertTrue(modules, "neither cgi nor cgid is enabled")

    def assert_system_configuration_sound(self):
        done = subprocess.run(["apache2ctl", "-t"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.assertEqual(done.returncode, 0, done.stdout)
        # AH00671: a ScriptAlias that overlaps another one.
        self.assertNotIn("AH00671", done.stdout)

    def test_install_again_serve_reconfigure_remove_purge(self):
        self.install()
        self.assert_enabled()
        self.assert_system_configuration_sound()
        self.assertEqual(pwd.getpwuid(os.stat(PICTURES).st_uid).pw_name, "www-data")
        listed = [os.path.normpath(p) for p in package.output(["dpkg", "-L", "zelcgi"]).split("\n") if p]
        self.assertIn("/usr/lib/zelcgi/nph-jdx2html", listed)

        self.install_again_over_the_admins_edits()
        self.serve_nothing_when_turned_off()
        self.serve_the_samples()
        self.reconfigure_for_another_document_root()

        done = dpkg("--remove", "zelcgi")
        self.assertEqual(done.returncode, 0, done.stdout)
        self.assertEqual(package_status(), "rc")
        self.assertFalse(os.path.lexists(CONF_ENABLED))
        self.assertTrue(os.path.exists("/etc/zelcgi.sty"))  # kept until purged
        self.assertFalse(os.path.exists("/usr/lib/zelcgi"))

        done = dpkg("--purge", "zelcgi")
        self.assertEqual(done.returncode, 0, done.stdout)
        self.assertEqual(package_status(), "")
        self.assertIn("zelcgi: %s is kept" % PICTURES, done.stdout)
        left = [p for p in listed if p not in self.before and os.path.lexists(p)]
        self.assertEqual(left, [])
        for path in ("/etc/zelcgi.sty", "/var/lib/zelcgi", os.path.join(self.other_root, "jdx_images")):
            self.assertFalse(os.path.lexists(path), path)
        self.assertTrue(os.path.isdir(self.other_root))  # not the package's
        # The administrator's picture and its folder stay; nothing else
        # of the package or of the programs does.
        self.assertEqual(tree(DOCROOT) - self.docroot_before, {PICTURES, ADMIN_PICTURE})
        self.assertEqual(sorted(tree("/etc/apache2/conf-enabled")), self.apache_before["/etc/apache2/conf-enabled"])
        self.assert_system_configuration_sound()
        restore_apache(self.apache_before)
        self.assertEqual(apache_state(), self.apache_before)
        self.assertEqual(system_apache_running(), self.running_before)

    def install_again_over_the_admins_edits(self):
        """Both conffiles edited, the package installed over itself: the
        edits stay, and no copy of either is left beside it."""
        with open("/etc/zelcgi.sty", "a", encoding="ascii") as f:
            f.write("BGCOLOR = #fdfefd\n")
        with open(CONF_AVAILABLE, "a", encoding="ascii") as f:
            f.write("# the administrator's note\n")
        self.install()
        with open("/etc/zelcgi.sty", encoding="ascii") as f:
            self.assertTrue(f.read().endswith("BGCOLOR = #fdfefd\n"))
        with open(CONF_AVAILABLE, encoding="ascii") as f:
            self.assertTrue(f.read().endswith("# the administrator's note\n"))
        for folder, prefix in (("/etc", "zelcgi.sty."), (os.path.dirname(CONF_AVAILABLE), "zelcgi.conf.")):
            self.assertEqual([n for n in os.listdir(folder) if n.startswith(prefix)], [])
        self.assert_enabled()

    def serve_nothing_when_turned_off(self):
        """a2disconf takes every program offline, and an install keeps it
        off."""
        subprocess.run(["a2disconf", "-q", "zelcgi"], check=True, stdout=subprocess.DEVNULL)
        self.install()
        self.assertFalse(os.path.lexists(CONF_ENABLED))
        self.server = Server()
        for program in KIT_PROGRAMS:
            with self.subTest(program=program):
                self.assertEqual(self.server.get("%s/%s/" % (CGI_PATH, program))[0], 404)
                self.assertEqual(self.server.get("/cgi-bin/%s/" % program)[0], 404)
        self.server.close()
        self.server = None
        subprocess.run(["a2enconf", "-q", "zelcgi"], check=True, stdout=subprocess.DEVNULL)

    def serve_the_samples(self):
        copied = tree(SAMPLES)
        shutil.copytree(SAMPLES, DOCROOT, dirs_exist_ok=True)
        with open(ADMIN_PICTURE, "wb") as f:
            f.write(b"GIF89a")  # the administrator's, owned by root
        write_probe()
        self.server = Server()
        pages, broken = crawl(self.server)
        self.assertEqual(broken, [])
        self.assertGreater(len(pages), 20)
        self.assertEqual({program for program, *_ in pages.values()}, set(KIT_PROGRAMS) - {"nph-lsupload"})
        assert_whole_and_typed(self, pages)
        # The programs read the installed style file, edited above.
        self.assertIn(b"BGCOLOR=#fdfefd", pages[START][3])
        for name in EMBEDDED:
            path = os.path.join(PICTURES, name)
            self.assertTrue(os.path.exists(path), path)
            self.assertEqual(pwd.getpwuid(os.stat(path).st_uid).pw_name, "www-data")
            # The picture folder's own section still lets the files out as
            # they are.
            status, _, body = self.server.get("/jdx_images/" + name)
            with open(path, "rb") as f:
                self.assertEqual((status, body), (200, f.read()), name)
        # Debian's serve-cgi-bin publishes its folder; the kit's mapping
        # reaches nothing of it, and the kit's programs are not there.
        self.assertEqual(self.server.get("/cgi-bin/" + os.path.basename(PROBE))[0], 200)
        for target in [CGI_PATH + "/" + os.path.basename(PROBE)] + ["/cgi-bin/" + p for p in KIT_PROGRAMS]:
            with self.subTest(target=target):
                self.assertNotEqual(self.server.get(target)[0], 200)
        self.assertNotIn("AH01215", self.server.error_log())  # a program's complaint
        self.server.close()
        self.server = None
        # The samples go before the package, their pictures with them (the
        # administrator copied those); what the programs wrote stays for
        # purge.
        remove_new({os.path.join(DOCROOT, os.path.relpath(p, SAMPLES)) for p in copied}, self.docroot_before)

    def reconfigure_for_another_document_root(self):
        """The administrator moves the document root: reconfiguring makes
        the picture folder there, for the web server's user."""
        with open("/etc/zelcgi.sty", encoding="ascii") as f:
            text = f.read()
        with open("/etc/zelcgi.sty", "w", encoding="ascii") as f:
            f.write(text.replace("DOCUMENT_ROOT = /var/www/html", "DOCUMENT_ROOT = " + self.other_root))
        done = subprocess.run(["dpkg-reconfigure", "-fnoninteractive", "zelcgi"],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.assertEqual(done.returncode, 0, done.stdout)
        folder = os.path.join(self.other_root, "jdx_images")
        self.assertEqual(pwd.getpwuid(os.stat(folder).st_uid).pw_name, "www-data")
        with open(os.path.join(folder, "written.gif"), "wb") as f:
            f.write(b"GIF89a")
        os.chown(os.path.join(folder, "written.gif"), pwd.getpwnam("www-data").pw_uid, -1)


def _time_limit(signum, frame):
    raise TimeoutError("the package test ran over %d s" % TIME_LIMIT)


def main():
    reason = why_not_here()
    if reason:
        print("skipped: " + reason)
        return 77
    with open(LOCK, "w", encoding="ascii") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        # Checked again once the lock is ours: another run may have been
        # mid-way when we came.
        reason = why_not_here()
        if reason:
            print("skipped: " + reason)
            return 77
        signal.signal(signal.SIGALRM, _time_limit)
        signal.alarm(TIME_LIMIT)
        result = unittest.main(exit=False, verbosity=2).result
        signal.alarm(0)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
