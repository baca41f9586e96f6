"""The package as dpkg and lintian see it: every path with its mode and
owner, conffiles, dependencies, the style file and Apache snippet it
carries, and lintian's verdict."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import package
import sitebuild

PROGRAM_DIRS = {"cgi": "/usr/lib/cgi-bin/", "bin": "/usr/bin/"}


def expected_files(programs):
    """{path: mode} of every file outside the samples."""
    files = {PROGRAM_DIRS[kind] + name: "-rwxr-xr-x" for kind, name in programs}
    plain = ["/etc/zelcgi.sty", "/etc/apache2/conf-available/zelcgi.conf",
             "/usr/share/doc/zelcgi/copyright", "/usr/share/doc/zelcgi/changelog.Debian.gz",
             "/usr/share/doc/zelcgi/README.md.gz",
             "/usr/share/man/man8/zelcgi.8.gz", "/usr/share/man/man5/zelcgi.sty.5.gz"]
    if ("bin", "jdx-export") in programs:
        plain.append("/usr/share/man/man1/jdx-export.1.gz")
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
            elif name.startswith("/"):  # the loader, named by its path
                path = name.split(" (")[0]
                found[os.path.basename(path)] = path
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


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.deb = package.deb_file()
        if cls.deb is None:
            raise AssertionError("no single zelcgi_*.deb in %s: the deb_build fixture failed" % package.DEB_DIR)
        cls.members = package.members(cls.deb)
        cls.control = package.control(cls.deb)
        cls.programs = package.manifest()
        cls.unpacked = tempfile.mkdtemp(prefix="zel-deb-contents-")
        subprocess.run(["dpkg-deb", "-R", cls.deb, cls.unpacked], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.unpacked, ignore_errors=True)

    def read(self, path):
        with open(os.path.join(self.unpacked, path.lstrip("/")), encoding="utf-8") as f:
            return f.read()

    def test_every_file_outside_the_samples_with_its_mode(self):
        files = {path: mode for path, (mode, _, _) in self.members.items()
                 if not path.endswith("/") and not path.startswith("/usr/share/zelcgi/")}
        files.pop("/usr/share/lintian/overrides/zelcgi", None)
        self.assertEqual(files, expected_files(self.programs))

    def test_all_five_programs_and_the_exporter_only_when_built(self):
        names = {name for _, name in self.programs}
        self.assertLessEqual({"nph-jdx2html", "nph-lsjdx", "nph-lsupload", "nph-image", "nph-viewfile"}, names)
        self.assertEqual("/usr/bin/jdx-export" in self.members, "jdx-export" in names)

    def test_owned_by_root_and_folders_open(self):
        for path, (mode, owner, _) in sorted(self.members.items()):
            with self.subTest(path=path):
                self.assertEqual(owner, "root/root")
                if path.endswith("/"):
                    self.assertEqual(mode, "drwxr-xr-x")

    def test_samples_are_the_sample_site(self):
        site = tempfile.mkdtemp(prefix="zel-deb-samples-")
        try:
            sitebuild.sample_site(site)
            expected = set()
            for folder, _, files in os.walk(site):
                expected |= {os.path.relpath(os.path.join(folder, f), site) for f in files}
        finally:
            shutil.rmtree(site, ignore_errors=True)
        prefix = "/usr/share/zelcgi/samples/"
        shipped = {p[len(prefix):] for p in self.members if p.startswith(prefix) and not p.endswith("/")}
        self.assertEqual(shipped, expected)
        self.assertIn("jdxdoc/header.zel", shipped)
        for path in shipped:
            self.assertEqual(self.members[prefix + path][0], "-rw-r--r--", path)

    def test_every_file_in_etc_is_a_conffile(self):
        conffiles = sorted(self.read("DEBIAN/conffiles").split())
        in_etc = sorted(p for p in self.members if p.startswith("/etc/") and not p.endswith("/"))
        self.assertEqual(conffiles, package.CONFFILES)
        self.assertEqual(in_etc, package.CONFFILES)

    def test_control_fields(self):
        version = package.output(["dpkg-parsechangelog", "-l", os.path.join(package.SOURCE, "packaging", "changelog"),
                                  "-S", "Version"]).strip()
        arch = package.output(["dpkg", "--print-architecture"]).strip()
        self.assertEqual(self.control["Package"], "zelcgi")
        self.assertEqual(self.control["Version"], version)
        self.assertEqual(self.control["Architecture"], arch)
        self.assertEqual(self.control["Recommends"], "apache2 | httpd-cgi")
        self.assertEqual(os.path.basename(self.deb), "zelcgi_%s_%s.deb" % (version, arch))
        # The one version string of the build is the upstream part.
        with open(os.path.join(package.SOURCE, "CMakeLists.txt"), encoding="utf-8") as f:
            project = re.search(r"project\(zelcgi VERSION (\S+)", f.read()).group(1)
        self.assertEqual(version.rpartition("-")[0], project)

    def programs_unpacked(self):
        return [os.path.join(self.unpacked, PROGRAM_DIRS[kind].lstrip("/"), name) for kind, name in self.programs]

    def test_dependencies_follow_the_linking(self):
        # Static programs need no library; each shared one must be named,
        # with a version, through its package.
        needed = set()
        for program in self.programs_unpacked():
            needed |= set(needed_libraries(program))
        depends = self.control.get("Depends", "")
        if not needed:
            self.assertNotIn("Depends", self.control)
            return
        resolved = resolved_libraries(self.programs_unpacked())
        for soname in sorted(needed):
            with self.subTest(library=soname):
                self.assertIn(soname, resolved)
                self.assertRegex(depends, r"(^|, )%s(:\S+)? \(>= " % re.escape(owning_package(resolved[soname])))

    def test_programs_are_stripped(self):
        for kind, name in self.programs:
            sections = package.output(["readelf", "-SW", os.path.join(self.unpacked, PROGRAM_DIRS[kind].lstrip("/"), name)])
            with self.subTest(program=name):
                self.assertNotIn(".debug_info", sections)
                self.assertNotIn(".symtab", sections)

    def test_style_file_has_every_key_once_and_only_the_paths_and_the_markup_filter_in_force(self):
        text = self.read("/etc/zelcgi.sty")
        keys = re.findall(r"^(#?)([A-Z_]+) ?=[ ]?(.*)$", text, re.M)
        self.assertEqual(sorted(k for _, k, _ in keys), sorted(package.STYLE_KEYS))
        in_force = {k: v for hashed, k, v in keys if not hashed}
        self.assertEqual(in_force, {"DOCUMENT_ROOT": "/var/www/html", "CGI_PATH": "/cgi-bin",
                                    "IMAGE_PATH": "/jdx_images", "HIDDEN_HTML": "safe"})
        self.assertTrue(text.startswith("[ CGI STYLE ]\n"))

    def test_apache_snippet_is_accepted(self):
        # A bare server that loads what the snippet needs and includes it.
        work = tempfile.mkdtemp(prefix="zel-deb-apache-")
        try:
            conf = os.path.join(work, "httpd.conf")
            modules = sitebuild.APACHE_MODULES
            with open(conf, "w", encoding="utf-8") as f:
                f.write("ServerRoot %s\nServerName 127.0.0.1\nListen 127.0.0.1:1\nPidFile %s/pid\n"
                        "DefaultRuntimeDir %s\nErrorLog %s/error.log\n" % (work, work, work, work))
                for name in ("mpm_prefork", "authz_core", "alias", "cgi"):
                    f.write("LoadModule %s_module %s/mod_%s.so\n" % (name, modules, name))
                f.write("Include %s\n" % os.path.join(self.unpacked, "etc/apache2/conf-available/zelcgi.conf"))
            done = subprocess.run([sitebuild.APACHE, "-t", "-f", conf],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            self.assertEqual(done.returncode, 0, done.stdout)
            self.assertIn("Syntax OK", done.stdout)
            self.assertNotIn("AH00", done.stdout)
        finally:
            shutil.rmtree(work, ignore_errors=True)

    def test_maintainer_scripts(self):
        for script in ("postinst", "prerm", "postrm"):
            path = os.path.join(self.unpacked, "DEBIAN", script)
            with self.subTest(script=script):
                self.assertEqual(os.stat(path).st_mode & 0o777, 0o755)
                self.assertEqual(subprocess.run(["sh", "-n", path]).returncode, 0)
                # An unknown action must fail, never pass for done.
                self.assertNotEqual(subprocess.run(["sh", path, "no-such-action"], stderr=subprocess.DEVNULL)
                                    .returncode, 0)

    def test_lintian_finds_no_error_and_only_warnings_the_readme_explains(self):
        if shutil.which("lintian") is None:
            self.skipTest("lintian is not installed (./kit installs it)")
        done = subprocess.run(["lintian", "--tag-display-limit", "0", self.deb],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        errors = [line for line in done.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual(errors, [])
        self.assertEqual(done.returncode, 0, done.stdout)
        with open(os.path.join(package.SOURCE, "README.md"), encoding="utf-8") as f:
            readme = f.read()
        for tag in sorted(set(re.findall(r"^W: zelcgi: (\S+)", done.stdout, re.M))):
            with self.subTest(warning=tag):
                self.assertTrue("`%s`" % tag in readme, "the README does not say why %s stays" % tag)


if __name__ == "__main__":
    unittest.main()
