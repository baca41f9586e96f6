"""The package dpkg-buildpackage made, as dpkg and lintian see it: every
path with its mode and owner, conffiles, dependencies, the programs'
linking and hardening, the style file, templates and Apache snippet it
carries, the build log, and lintian's verdict."""
import gzip
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import package
import sitebuild

DOC = "/usr/share/doc/zelcgi/"
SAMPLES = "/usr/share/zelcgi/samples/"
TEMPLATES = "/usr/share/zelcgi/templates/"


def expected_files():
    """{path: mode} of every file outside the samples and templates."""
    files = {path: "-rwxr-xr-x" for path in package.PROGRAMS}
    plain = ["/etc/zelcgi.sty", "/etc/apache2/conf-available/zelcgi.conf",
             DOC + "copyright", DOC + "changelog.Debian.gz", DOC + "NEWS.Debian.gz", DOC + "README.Debian.gz",
             "/usr/share/man/man8/zelcgi.8.gz", "/usr/share/man/man5/zelcgi.sty.5.gz",
             "/usr/share/man/man1/jdx-export.1.gz", "/usr/share/man/man1/jdx-convert.1.gz"]
    files.update((path, "-rw-r--r--") for path in plain)
    return files


def needed_libraries(path):
    dynamic = package.output(["readelf", "-dW", path])
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic)


def resolved_libraries(binaries):
    """{soname: path} of the shared libraries the loader picks for the
    binaries on this machine."""
    found = {}
    for binary in binaries:
        for line in package.output(["ldd", binary]).splitlines():
            name, arrow, rest = line.strip().partition(" => ")
            if arrow and rest.startswith("/"):
                found[name] = rest.split(" (")[0]
    return found


def owning_package(path):
    """The package that ships a library, under either name merged /usr
    gives it."""
    names = [path, os.path.realpath(path)]
    names += ["/usr" + n for n in list(names) if n.startswith("/lib")]
    names += [n[len("/usr"):] for n in list(names) if n.startswith("/usr/lib")]
    for name in names:
        done = subprocess.run(["dpkg", "-S", name], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        if done.returncode == 0:
            return done.stdout.split(":")[0]
    raise AssertionError("no package ships %s" % path)


def style_value(text, key):
    return re.search(r"^%s = (.*)$" % key, text, re.M).group(1)


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.deb = package.deb_file()
        if cls.deb is None:
            raise AssertionError("no single zelcgi_*.deb in %s: the deb_build_a fixture failed"
                                 % package.first_build())
        cls.members = package.members(cls.deb)
        cls.control = package.control(cls.deb)
        cls.unpacked = tempfile.mkdtemp(prefix="zel-deb-contents-")
        subprocess.run(["dpkg-deb", "-R", cls.deb, cls.unpacked], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.unpacked, ignore_errors=True)

    def path(self, path):
        return os.path.join(self.unpacked, path.lstrip("/"))

    def read(self, path, encoding="utf-8"):
        opener = gzip.open if path.endswith(".gz") else open
        with opener(self.path(path), "rt", encoding=encoding) as f:
            return f.read()

    def test_every_file_outside_the_samples_with_its_mode(self):
        files = {path: mode for path, (mode, _, _) in self.members.items()
                 if not path.endswith("/") and not path.startswith((SAMPLES, TEMPLATES))}
        self.assertEqual(files, expected_files())

    def test_owned_by_root_and_folders_open(self):
        for path, (mode, owner, _) in sorted(self.members.items()):
            with self.subTest(path=path):
                self.assertEqual(owner, "root/root")
                if path.endswith("/"):
                    self.assertEqual(mode, "drwxr-xr-x")

    def test_samples_are_the_sample_site_and_link_under_the_cgi_path(self):
        cgi_path = style_value(self.read("/etc/zelcgi.sty"), "CGI_PATH")
        site = tempfile.mkdtemp(prefix="zel-deb-samples-")
        try:
            sitebuild.sample_site(site, cgi_path)
            expected = {}
            for folder, _, files in os.walk(site):
                for name in files:
                    with open(os.path.join(folder, name), "rb") as f:
                        expected[os.path.relpath(os.path.join(folder, name), site)] = f.read()
        finally:
            shutil.rmtree(site, ignore_errors=True)
        shipped = {p[len(SAMPLES):] for p in self.members if p.startswith(SAMPLES) and not p.endswith("/")}
        self.assertEqual(shipped, set(expected))
        for path in shipped:
            with self.subTest(path=path):
                self.assertEqual(self.members[SAMPLES + path][0], "-rw-r--r--")
                with open(self.path(SAMPLES + path), "rb") as f:
                    self.assertEqual(f.read(), expected[path])

    def test_templates_link_under_the_cgi_path_of_the_style_file(self):
        cgi_path = style_value(self.read("/etc/zelcgi.sty"), "CGI_PATH")
        shipped = sorted(p[len(TEMPLATES):] for p in self.members if p.startswith(TEMPLATES) and not p.endswith("/"))
        self.assertEqual(shipped, sorted(sitebuild.TEMPLATES))
        for name in shipped + ["../samples/jdxdoc/header.zel"]:
            with self.subTest(template=name):
                text = self.read(TEMPLATES + name, "euc_kr")
                for href in re.findall(r'HREF="([^"]*nph-[^"]*)"', text, re.I):
                    self.assertTrue(href.startswith(cgi_path + "/nph-"), href)
        # The style file names the templates it ships, commented out.
        style = self.read("/etc/zelcgi.sty")
        for key, name in (("HEADER", "header.zel"), ("FOOTER", "footer.zel"),
                          ("UPLOAD_HEADER", "upload_header.html"), ("UPLOAD_FOOTER", "upload_footer.html")):
            self.assertIn("#%s = %s%s\n" % (key, TEMPLATES, name), style)

    def test_every_file_in_etc_is_a_conffile(self):
        conffiles = sorted(self.read("DEBIAN/conffiles").split())
        in_etc = sorted(p for p in self.members if p.startswith("/etc/") and not p.endswith("/"))
        self.assertEqual(conffiles, package.CONFFILES)
        self.assertEqual(in_etc, package.CONFFILES)

    def test_control_fields(self):
        version = package.output(["dpkg-parsechangelog", "-l", os.path.join(package.SOURCE, "debian", "changelog"),
                                  "-S", "Version"]).strip()
        arch = package.output(["dpkg", "--print-architecture"]).strip()
        self.assertEqual(self.control["Package"], "zelcgi")
        self.assertEqual(self.control["Version"], version)
        self.assertEqual(self.control["Architecture"], arch)
        self.assertRegex(self.control["Recommends"], r"^apache2 \(>= [^)]+\) \| httpd$")
        self.assertEqual(os.path.basename(self.deb), "zelcgi_%s_%s.deb" % (version, arch))
        # The one version string of the build is the upstream part.
        self.assertEqual(version.rpartition("-")[0], package.upstream_version())

    def programs_unpacked(self):
        return [self.path(p) for p in package.PROGRAMS]

    def test_programs_are_shared_pie_on_the_system_zlib_and_gd(self):
        for program in self.programs_unpacked():
            with self.subTest(program=os.path.basename(program)):
                self.assertIn("Type:                              DYN", package.output(["readelf", "-hW", program]))
                self.assertIn("Requesting program interpreter", package.output(["readelf", "-lW", program]))
                self.assertRegex(package.output(["readelf", "-dW", program]), r"\(FLAGS_1\) +Flags: NOW PIE")
        needed = {os.path.basename(p): set(needed_libraries(p)) for p in self.programs_unpacked()}
        for name in ("nph-jdx2html", "nph-lsjdx", "nph-lsupload", "jdx-export"):
            self.assertIn("libz.so.1", needed[name], name)
        for name in ("nph-image", "jdx-export"):
            self.assertIn("libgd.so.3", needed[name], name)

    def test_dependencies_follow_the_linking(self):
        # Each shared library must be named through its package, with the
        # version its shlibs give (librevenge and libodfgen give none).
        needed = set()
        for program in self.programs_unpacked():
            needed |= set(needed_libraries(program))
        depends = self.control["Depends"]
        resolved = resolved_libraries(self.programs_unpacked())
        for soname in sorted(needed):
            with self.subTest(library=soname):
                self.assertIn(soname, resolved)
                self.assertRegex(depends, r"(^|, )%s(:\S+)?( \(>= [^)]+\))?(,|$)" % re.escape(owning_package(resolved[soname])))

    def test_programs_are_stripped(self):
        for program in self.programs_unpacked():
            sections = package.output(["readelf", "-SW", program])
            with self.subTest(program=os.path.basename(program)):
                self.assertNotIn(".debug_info", sections)
                self.assertNotIn(".symtab", sections)

    def test_hardening_check_passes_on_every_program(self):
        if shutil.which("hardening-check") is None:
            self.skipTest("hardening-check is not installed (devscripts; ./kit installs it)")
        done = subprocess.run(["hardening-check", "--nocfprotection"] + self.programs_unpacked(),
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.assertEqual(done.returncode, 0, done.stdout)

    def test_build_log_passes_blhc(self):
        if shutil.which("blhc") is None:
            self.skipTest("blhc is not installed (./kit installs it)")
        log = os.path.join(package.first_build(), "build.log")
        done = subprocess.run(["blhc", "--all", log], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.assertEqual((done.returncode, done.stdout), (0, ""))
        # The build did compile with the hardening flags blhc looks for.
        with open(log, encoding="utf-8", errors="replace") as f:
            self.assertIn("-D_FORTIFY_SOURCE=2", f.read())

    def test_programs_answer_help_and_version_only_outside_a_server(self):
        version = package.upstream_version()
        plain = {k: v for k, v in os.environ.items() if k != "GATEWAY_INTERFACE"}
        for program in self.programs_unpacked():
            name = os.path.basename(program)
            with self.subTest(program=name):
                done = subprocess.run([program, "--version"], env=plain, stdout=subprocess.PIPE, timeout=30)
                self.assertEqual((done.returncode, done.stdout), (0, ("%s %s\n" % (name, version)).encode()))
                done = subprocess.run([program, "--help"], env=plain, stdout=subprocess.PIPE, timeout=30)
                self.assertEqual(done.returncode, 0)
                self.assertTrue(done.stdout.startswith(b"usage: " + name.encode()), done.stdout)
                if name.startswith("nph-"):
                    # Under a server, "?--version" is a request like any other.
                    cgi = dict(plain, GATEWAY_INTERFACE="CGI/1.1", REQUEST_METHOD="GET", QUERY_STRING="--version",
                               SERVER_PROTOCOL="HTTP/1.0", ZELCGI_STY="/nonexistent")
                    done = subprocess.run([program, "--version"], env=cgi, stdin=subprocess.DEVNULL,
                                          stdout=subprocess.PIPE, timeout=30)
                    self.assertTrue(done.stdout.startswith(b"HTTP/1.0 "), done.stdout[:80])
        # The manual pages say so.
        for page in ("/usr/share/man/man8/zelcgi.8.gz", "/usr/share/man/man1/jdx-export.1.gz"):
            text = self.read(page)
            self.assertIn("\\-\\-help", text, page)
            self.assertIn("\\-\\-version", text, page)
            self.assertIn('"zelcgi %s"' % version, text, page)

    def test_style_file_has_every_key_once_and_only_the_paths_and_the_markup_filter_in_force(self):
        text = self.read("/etc/zelcgi.sty")
        keys = re.findall(r"^(#?)([A-Z_]+) ?=[ ]?(.*)$", text, re.M)
        self.assertEqual(sorted(k for _, k, _ in keys), sorted(package.STYLE_KEYS))
        in_force = {k: v for hashed, k, v in keys if not hashed}
        self.assertEqual(in_force, {"DOCUMENT_ROOT": "/var/www/html", "CGI_PATH": "/zelcgi",
                                    "IMAGE_PATH": "/jdx_images", "HIDDEN_HTML": "safe"})
        self.assertTrue(text.startswith("[ CGI STYLE ]\n"))

    def test_apache_snippet_is_accepted_with_either_cgi_module(self):
        # A bare server that loads what the snippet needs and includes it.
        for mpm, cgi in (("prefork", "cgi"), ("event", "cgid"), ("event", None)):
            with self.subTest(mpm=mpm, cgi=cgi):
                self.assertEqual(self.check_snippet(mpm, cgi), "")

    def check_snippet(self, mpm, cgi):
        """apache2 -t's complaints about the snippet, empty when none."""
        work = tempfile.mkdtemp(prefix="zel-deb-apache-")
        try:
            conf = os.path.join(work, "httpd.conf")
            modules = sitebuild.APACHE_MODULES
            with open(conf, "w", encoding="utf-8") as f:
                f.write("ServerRoot %s\nServerName 127.0.0.1\nListen 127.0.0.1:1\nPidFile %s/pid\n"
                        "DefaultRuntimeDir %s\nErrorLog %s/error.log\n" % (work, work, work, work))
                for name in ["mpm_" + mpm, "authz_core", "alias"] + ([cgi] if cgi else []):
                    f.write("LoadModule %s_module %s/mod_%s.so\n" % (name, modules, name))
                f.write("Include %s\n" % self.path("/etc/apache2/conf-available/zelcgi.conf"))
            done = subprocess.run([sitebuild.APACHE, "-t", "-f", conf],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            if done.returncode != 0 or "Syntax OK" not in done.stdout or "AH00" in done.stdout:
                return done.stdout
            return ""
        finally:
            shutil.rmtree(work, ignore_errors=True)

    def test_apache_snippet_maps_only_the_kits_folder(self):
        text = self.read("/etc/apache2/conf-available/zelcgi.conf")
        self.assertEqual(re.findall(r"^\s*ScriptAlias\s+(.*)$", text, re.M), ["/zelcgi/ /usr/lib/zelcgi/"])
        self.assertEqual(re.findall(r'^\s*<Directory\s+"?([^">]*)', text, re.M), ["/usr/lib/zelcgi"])
        self.assertNotIn("cgi-bin", re.sub(r"#.*", "", text))

    def test_maintainer_scripts(self):
        for script in ("postinst", "prerm", "postrm"):
            path = self.path("DEBIAN/" + script)
            with self.subTest(script=script):
                self.assertEqual(os.stat(path).st_mode & 0o777, 0o755)
                self.assertEqual(subprocess.run(["sh", "-n", path]).returncode, 0)
        for script in ("postinst", "postrm"):
            # An unknown action must fail, never pass for done.
            self.assertNotEqual(subprocess.run(["sh", self.path("DEBIAN/" + script), "no-such-action"],
                                               stderr=subprocess.DEVNULL).returncode, 0, script)
        # The snippet is enabled and disabled by Apache's own helper.
        self.assertIn("apache2_invoke enconf", self.read("DEBIAN/postinst"))
        self.assertIn("apache2_invoke disconf", self.read("DEBIAN/prerm"))

    def test_lintian_finds_only_the_samples_national_encoding(self):
        if shutil.which("lintian") is None:
            self.skipTest("lintian is not installed (./kit installs it)")
        self.assertFalse([p for p in self.members if p.startswith("/usr/share/lintian/")], "no overrides")
        done = subprocess.run(["lintian", "--tag-display-limit", "0", self.deb],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.assertEqual(done.returncode, 0, done.stdout)
        tags = set(re.findall(r"^([A-Z]): zelcgi: (\S+)", done.stdout, re.M))
        self.assertEqual(tags, {("W", "national-encoding")}, done.stdout)
        # Only for files written in EUC-KR on purpose.
        for path in re.findall(r"national-encoding \[(\S+)\]", done.stdout):
            self.assertTrue(path.startswith(("usr/share/zelcgi/samples/", "usr/share/zelcgi/templates/")), path)


if __name__ == "__main__":
    unittest.main()
