"""The installer from a medium built by the test, driven with xdotool under
Xvfb as a person would use it: the web kit installed and then served by
Apache, the suite installed, tape mode, uninstall, and the checks and
messages on the way.

Each dialog is recognised by its size and position (the title window of
every dialog lies centred on the base window) and captured as a picture
into ZEL_ARTIFACTS/installer. Keys are sent only once the dialog shows
its keyboard focus.

Environment: ZEL_BIN (the build's bin folder), ZEL_SOURCE_DIR,
ZEL_ARTIFACTS.
"""
import os
import pwd
import re
import shutil
import stat
import subprocess
import sys
import tarfile
import tempfile
import unittest
import urllib.request

# The X test harness (servers, pictures, focus) is the toolkit suite's.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), 'toolkit'))
from test_toolkit import (ARTIFACTS, BIN, SCREEN_H, SCREEN_W, SOURCE_DIR, TIMEOUT, Image, ServerTest, XServer,
                          field_cursor, focus_rectangle, wait_for)

sys.path.insert(0, os.path.join(SOURCE_DIR, 'tools'))
sys.path.insert(0, os.path.join(SOURCE_DIR, 'site'))
import medium  # noqa: E402
import sitebuild  # noqa: E402

SHOTS = os.path.join(ARTIFACTS, 'installer') if ARTIFACTS else ''


def dialog_size(width, lines=None, extra=0, height=None):
    """The face of a dialog whose height follows its message table."""
    return width, height if height is not None else 20 * lines + extra


# Faces of the dialogs (width, height), as the installer builds them.
CGI_TYPE = dialog_size(500, 6, 131)
KEYBOARD = dialog_size(480, 8, 111)
CGI_DEST = dialog_size(400, 1, 161)
PROGRESS = dialog_size(350, height=160)
CGI_END = dialog_size(450, 5, 111)
SUITE_TYPE = dialog_size(500, 9, 111)
SELECT = dialog_size(400, height=220)
SUITE_DEST = dialog_size(400, height=185)
SUITE_END = dialog_size(450, 7, 111)
YES_NO = dialog_size(400, 2, 111)
CONFIRM_TWO = dialog_size(400, 2, 111)   # two-line messages: errors
CONFIRM_ONE = dialog_size(400, 1, 111)   # one-line messages
BUTTON = (91, 47)        # 90 x 46 and the extra pixel of every button window
FIELD = (310, 20)


def centred(face):
    width, height = face
    return (SCREEN_W - width) // 2, (SCREEN_H - height) // 2


def free_folder(prefix):
    """A scratch folder every user can enter (the web server and the
    unprivileged runs need to)."""
    folder = tempfile.mkdtemp(prefix=prefix)
    os.chmod(folder, 0o755)
    return folder


class Medium:
    """The distribution medium, built once for the whole module."""
    folder = None

    @classmethod
    def get(cls):
        if cls.folder is None:
            cls.folder = free_folder('zel-medium-')
            medium.build(BIN, cls.folder)
        return cls.folder


def tearDownModule():
    if Medium.folder:
        shutil.rmtree(Medium.folder, ignore_errors=True)


class Installer:
    """One run of the installer on a server, started in the medium's top
    folder as a person would start it."""

    def __init__(self, server, args=(), style=None, medium_dir=None, user=None, cwd=None):
        self.server = server
        self.medium = medium_dir or Medium.get()
        env = dict(server.env)
        if style:
            env['ZELCGI_STY'] = style
        # The X libraries keep what they allocate until the process ends.
        env['ASAN_OPTIONS'] = 'detect_leaks=0'
        preexec = None
        if user is not None:
            account = pwd.getpwnam(user)

            def preexec():
                os.setgid(account.pw_gid)
                os.setuid(account.pw_uid)
        self.proc = subprocess.Popen([os.path.join(self.medium, 'installer'), *args], cwd=cwd or self.medium, env=env,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, preexec_fn=preexec)
        self.last = None

    # -- windows -------------------------------------------------------
    def _children(self, window):
        where = ['-root'] if window == 'root' else ['-id', window]
        try:
            out = self.server.run('xwininfo', '-children', *where)
        except subprocess.CalledProcessError:
            return []
        found = re.findall(r'^\s+(0x[0-9a-f]+) .*?(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+', out, re.M)
        return [(w, tuple(int(v) for v in geometry)) for w, *geometry in reversed(found)]

    def _viewable(self, window):
        try:
            return 'IsViewable' in self.server.run('xwininfo', '-id', window)
        except subprocess.CalledProcessError:
            return False

    def dialogs(self):
        """The dialogs on the screen: (title window, (w, h, x, y))."""
        top = self._children('root')
        if not top:
            return []
        base = top[-1][0]
        return [(w, g) for w, g in self._children(base) if self._viewable(w)]

    def _has_focus(self, face):
        for window, (w, h, _, _) in self._children(face):
            if (w, h) not in (BUTTON, FIELD) or not self._viewable(window):
                continue
            try:
                data = subprocess.run(['xwd', '-silent', '-id', window], env=self.server.env,
                                      capture_output=True, check=True, timeout=TIMEOUT).stdout
            except subprocess.CalledProcessError:
                return False
            image = Image(data)
            if (w, h) == BUTTON and focus_rectangle(image) or (w, h) == FIELD and field_cursor(image) is not None:
                return True
        return False

    def wait_dialog(self, face, shot=None, focus=True, new=False):
        """Waits until the dialog with this face is the one on the screen
        (and shows the focus); checks its geometry; captures it. With new,
        the dialog must be another window than the one waited for last:
        the next dialog of the same size, not the one still closing."""
        width, height = face
        x, y = centred(face)
        previous = self.last if new else None

        def shown():
            if self.proc.poll() is not None:
                raise AssertionError('the installer ended with %d: %s' % (self.proc.returncode,
                                                                          self.proc.stderr.read()))
            found = self.dialogs()
            if len(found) != 1 or found[0][1][:2] != (width, height + 33) or found[0][0] == previous:
                return None
            return found[0]
        dialog = wait_for(shown)
        if not dialog:
            raise AssertionError('no dialog of %dx%d; on the screen: %s' % (width, height + 33, self.dialogs()))
        window, geometry = dialog
        assert geometry == (width, height + 33, x, y), geometry
        parts = self._children(window)
        assert [g for _, g in parts] == [(width - 6, 22, 3, 3), (width - 11, height, 5, 27)], parts
        if focus and not wait_for(lambda: self._has_focus(parts[1][0])):
            raise AssertionError('the dialog %dx%d did not take the focus' % face)
        if shot:
            self.screenshot(shot)
        self.last = window
        return window

    def wait_message(self, shot=None):
        """Waits for a message dialog built at run time (400 wide, as tall
        as its message of three lines or more); returns its line count."""
        def shown():
            if self.proc.poll() is not None:
                raise AssertionError('the installer ended with %d: %s' % (self.proc.returncode,
                                                                          self.proc.stderr.read()))
            found = self.dialogs()
            if len(found) != 1:
                return None
            width, height = found[0][1][:2]
            lines, rest = divmod(height - 33 - 111, 20)
            return lines if width == 400 and rest == 0 and lines >= 3 else None
        lines = wait_for(shown)
        if not lines:
            raise AssertionError('no message built at run time; on the screen: %s' % self.dialogs())
        self.wait_dialog(dialog_size(400, lines, 111), shot)
        return lines

    def screenshot(self, name):
        if not SHOTS:
            return
        os.makedirs(SHOTS, exist_ok=True)
        data = subprocess.run(['xwd', '-silent', '-root'], env=self.server.env, capture_output=True,
                              check=True, timeout=TIMEOUT).stdout
        subprocess.run(['convert', 'xwd:-', os.path.join(SHOTS, name + '.png')], input=data, check=True,
                       timeout=TIMEOUT)

    # -- input ---------------------------------------------------------
    def key(self, *keys):
        for key in keys:
            self.server.run('xdotool', 'key', key)

    def replace_text(self, text):
        """Empties the focused field and types text."""
        self.server.run('xdotool', 'key', '--delay', '5', *['BackSpace'] * 40)
        self.server.run('xdotool', 'type', '--delay', '10', text)

    def click(self, face, x, y):
        """A click at (x, y) on the dialog's face."""
        left, top = centred(face)
        # The base window lies at (1, 1), the face at (5, 27) in the title window.
        self.server.run('xdotool', 'mousemove', str(1 + left + 5 + x), str(1 + top + 27 + y), 'click', '1')

    def finish(self):
        out, err = self.proc.communicate(timeout=TIMEOUT)
        return self.proc.returncode, out, err

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.communicate()


class InstallerTest(ServerTest):
    """Each class has its own server (ServerTest starts and stops it)."""

    def start(self, *args, **kwargs):
        # A run left over from a failed case would keep the keyboard grab
        # from the next.
        for earlier in getattr(self, '_runs', []):
            earlier.close()
        installer = Installer(self.server, args, **kwargs)
        self._runs = [installer]
        self.addCleanup(installer.close)
        return installer

    def scratch(self):
        folder = free_folder('zel-install-')
        self.addCleanup(shutil.rmtree, folder, True)
        return folder

    def enter_directory(self, run, face, path, shot=None, new=False):
        run.wait_dialog(face, shot, new=new)
        run.replace_text(path)
        run.key('Tab', 'Return')   # to the first button, "continue"

    def assertEnds(self, run, status=0):
        code, _, err = run.finish()
        self.assertEqual(code, status, err)
        return err


def expected_style(docroot):
    return ("[ CGI STYLE ]\n;; document directory\nDOCUMENT_ROOT = %s\n;; cgi path\nCGI_PATH = /cgi-bin\n"
            ";; temperary image directory\nIMAGE_PATH = /jdx_images\n;; background image\n"
            "BACKGROUND = /jdxdoc/WHPINE.JPG\n;; background color\n#BGCOLOR = #ffffff\n#TEXT = #e6e8fa\n"
            "#LINK = #FFFF00\n#VLINK = #FFFF00\n#ALINK= #FFFF00\nHEADER = %s/jdxdoc/header.zel\n"
            "#FOOTER = \n#UPLOAD_PATH = \n#UPLOAD_HEADER = \n#UPLOAD_FOOTER = \n") % (docroot, docroot)


def label_has_text(run, window):
    data = subprocess.run(['xwd', '-silent', '-id', window], env=run.server.env, capture_output=True,
                          timeout=TIMEOUT).stdout
    if not data:
        return False
    image = Image(data)
    return any(image.at(x, y) == (0, 0, 0) for y in range(image.height) for x in range(image.width))


class Apache:
    """A private Apache serving an installed CGI folder and document tree
    with the installed style file."""

    def __init__(self, cgi_bin, docroot, style):
        self.site = free_folder('zel-apache-')
        for sub in ('run', 'logs'):
            os.makedirs(os.path.join(self.site, sub))
        self.port = sitebuild.free_port()
        user = 'User www-data\nGroup www-data' if os.geteuid() == 0 else ''
        with open(os.path.join(SOURCE_DIR, 'site', 'httpd.conf.in'), encoding='utf-8') as f:
            conf = f.read()
        values = {'SITE': self.site, 'PORT': self.port, 'DOCROOT': docroot, 'CGI_BIN': cgi_bin, 'STYLE': style,
                  'IMAGE_URL': '/jdx_images', 'IMAGE_DIR': os.path.join(docroot, 'jdx_images'), 'USER': user,
                  'MODULES': sitebuild.APACHE_MODULES}
        for key, value in values.items():
            conf = conf.replace('@%s@' % key, str(value))
        conf += '\nLoadModule mime_module %s/mod_mime.so\nTypesConfig /etc/mime.types\n' % sitebuild.APACHE_MODULES
        self.paths = {'conf': os.path.join(self.site, 'httpd.conf'), 'port': self.port, 'site': self.site}
        with open(self.paths['conf'], 'w', encoding='utf-8') as f:
            f.write(conf)
        self.proc = sitebuild.start(self.paths)

    def get(self, path):
        with urllib.request.urlopen('http://127.0.0.1:%d%s' % (self.port, path), timeout=TIMEOUT) as answer:
            return answer.status, answer.headers.get('Content-Type', ''), answer.read()

    def stop(self):
        sitebuild.stop(self.proc)
        shutil.rmtree(self.site, ignore_errors=True)


class WebKitTest(InstallerTest):
    def test_installation_ends_in_a_working_site(self):
        target = self.scratch()
        cgi_bin, docroot, style = (os.path.join(target, name) for name in ('cgi-bin', 'htdocs', 'zelcgi.sty'))
        run = self.start('-cgi', style=style)
        run.wait_dialog(CGI_TYPE, '01-web-kit')
        run.key('Return')                                   # install
        run.wait_dialog(KEYBOARD, '02-keyboard')
        run.key('Return')                                   # 2-set
        self.enter_directory(run, CGI_DEST, cgi_bin + '/', '03-cgi-directory')
        self.enter_directory(run, CGI_DEST, docroot, '04-samples-directory', new=True)
        run.wait_dialog(CGI_END, '05-finished')
        run.key('Return')
        self.assertEnds(run)

        programs = sorted(os.listdir(cgi_bin))
        self.assertEqual(programs, sorted(sitebuild.PROGRAMS))
        for program in programs:
            self.assertEqual(stat.S_IMODE(os.stat(os.path.join(cgi_bin, program)).st_mode), 0o755, program)
        for name in ('jdxdoc/welcome.jdx', 'jdxdoc/header.zel', 'jdxdoc/WHPINE.JPG', 'upload/report.jdx'):
            self.assertTrue(os.path.isfile(os.path.join(docroot, name)), name)
        with open(style, encoding='utf-8') as f:
            self.assertEqual(f.read(), expected_style(docroot))

        server = Apache(cgi_bin, docroot, style)
        self.addCleanup(server.stop)
        status, kind, listing = server.get('/cgi-bin/nph-lsjdx/jdxdoc/')
        self.assertEqual(status, 200)
        self.assertIn('welcome.jdx', listing.decode('euc-kr', errors='replace'))
        status, kind, page = server.get('/cgi-bin/nph-jdx2html/jdxdoc/welcome.jdx?mode=para')
        self.assertEqual(status, 200)
        text = page.decode('euc-kr')
        self.assertIn('WHPINE.JPG', text)
        self.assertIn('JDX 문서를 웹으로 읽습니다', text)
        status, kind, picture = server.get('/jdxdoc/WHPINE.JPG')
        self.assertEqual((status, kind), (200, 'image/jpeg'))
        self.assertEqual(picture[:3], b'\xff\xd8\xff')


class SuiteTest(InstallerTest):
    def test_selected_archives_unpacked_in_order(self):
        target = os.path.join(self.scratch(), 'jdxx')
        run = self.start()
        run.wait_dialog(SUITE_TYPE, '11-suite')
        run.key('Return')                                   # install
        run.wait_dialog(KEYBOARD)
        run.key('Right', 'Return')                          # 3-set
        run.wait_dialog(SELECT, '12-selection')
        run.click(SELECT, 80 + 9, 80 + 9)                   # basic fonts off
        run.click(SELECT, 210 + 9, 80 + 9)                  # samples on
        run.click(SELECT, 210 + 9, 110 + 9)                 # manual on
        run.screenshot('13-selection-changed')
        run.key('Return')                                   # continue
        self.enter_directory(run, SUITE_DEST, target, '14-suite-directory')
        run.wait_dialog(SUITE_END, '15-suite-finished')
        run.key('Return')
        self.assertEnds(run)
        # One folder per archive; creation order is extraction order.
        unpacked = sorted(os.listdir(target), key=lambda name: os.stat(os.path.join(target, name)).st_ctime_ns)
        self.assertEqual(unpacked, ['bin', 'drv', 'sys', 'lib', 'manual', 'samples'])

    def test_tape_mode_shows_type_keyboard_and_closing_only(self):
        run = self.start('-tape')
        run.wait_dialog(SUITE_TYPE)
        run.key('Return')
        run.wait_dialog(KEYBOARD)
        run.key('Return')
        run.wait_dialog(SUITE_END, '16-tape-finished')
        run.key('Return')
        self.assertEnds(run)

    def test_uninstall_removes_links_but_not_their_targets(self):
        scratch = self.scratch()
        tree, outside = os.path.join(scratch, 'jdxx'), os.path.join(scratch, 'outside')
        os.makedirs(os.path.join(tree, 'lib', 'deep'))
        os.makedirs(outside)
        with open(os.path.join(outside, 'keep'), 'w') as f:
            f.write('keep')
        with open(os.path.join(tree, 'lib', 'deep', 'file'), 'w') as f:
            f.write('x')
        os.symlink(outside, os.path.join(tree, 'lib', 'to-outside'))
        os.symlink(os.path.join(outside, 'keep'), os.path.join(tree, 'keep-link'))
        run = self.start()
        run.wait_dialog(SUITE_TYPE)
        run.key('Right', 'Return')                          # uninstall
        self.enter_directory(run, SUITE_DEST, tree + '/', '17-uninstall-directory')
        run.wait_dialog(CONFIRM_ONE, '18-uninstalled')
        run.key('Return')
        run.wait_dialog(SUITE_TYPE)
        run.key('Right', 'Right', 'Return')                 # leave
        self.assertEnds(run)
        self.assertFalse(os.path.lexists(tree))
        with open(os.path.join(outside, 'keep')) as f:
            self.assertEqual(f.read(), 'keep')

    def test_root_is_never_uninstalled(self):
        run = self.start()
        run.wait_dialog(SUITE_TYPE)
        run.key('Right', 'Return')
        for name in ('/', '/tmp/..', '//'):
            self.enter_directory(run, SUITE_DEST, name)
            run.wait_dialog(CONFIRM_TWO, '19-uninstall-refused')
            run.key('Return')
        run.wait_dialog(SUITE_DEST)
        run.key('Tab', 'Right', 'Right', 'Return')          # leave
        self.assertEnds(run)
        self.assertTrue(os.path.isdir('/usr/bin'))


class ChecksTest(InstallerTest):
    def to_cgi_directory(self, **kwargs):
        run = self.start('-cgi', **kwargs)
        run.wait_dialog(CGI_TYPE)
        run.key('Return')
        run.wait_dialog(KEYBOARD)
        run.key('Return')
        return run

    def test_existing_directory_answered_no_then_yes(self):
        existing = self.scratch()
        run = self.to_cgi_directory(style=os.path.join(existing, 'zelcgi.sty'))
        self.enter_directory(run, CGI_DEST, existing)
        run.wait_dialog(YES_NO, '21-directory-exists')
        run.key('Right', 'Return')                          # no
        run.wait_dialog(CGI_DEST, '22-asked-again')
        run.key('Tab', 'Return')                            # the typed text is still there
        run.wait_dialog(YES_NO)
        run.key('Return')                                   # yes
        run.wait_dialog(CGI_DEST, new=True)                 # now the samples directory
        self.assertTrue(os.path.isfile(os.path.join(existing, 'nph-jdx2html')))

    def test_directory_that_cannot_be_made(self):
        run = self.to_cgi_directory()
        self.enter_directory(run, CGI_DEST, os.path.join(self.scratch(), 'missing', 'cgi-bin'))
        run.wait_dialog(CONFIRM_TWO, '23-cannot-create')
        run.key('Return')
        run.wait_dialog(CGI_DEST)

    def test_existing_directory_without_permission(self):
        closed = os.path.join(self.scratch(), 'closed')
        os.makedirs(closed, mode=0o555)
        os.chmod(closed, 0o555)
        run = self.to_cgi_directory(user='nobody')
        self.enter_directory(run, CGI_DEST, closed)
        run.wait_dialog(YES_NO)
        run.key('Return')                                   # yes
        run.wait_dialog(CONFIRM_TWO, '24-no-permission')
        run.key('Return')
        run.wait_dialog(CGI_DEST)
        self.assertEqual(os.listdir(closed), [])

    def test_back_through_the_history(self):
        run = self.to_cgi_directory()
        run.wait_dialog(CGI_DEST)
        run.key('Tab', 'Right', 'Return')                   # back
        run.wait_dialog(KEYBOARD)
        run.key('Right', 'Right', 'Return')                 # back
        run.wait_dialog(CGI_TYPE)
        run.key('Right', 'Return')                          # leave
        self.assertEnds(run)

    def test_leaving_during_a_copy(self):
        # A medium whose sample archive is long enough to press the button
        # while it is being unpacked.
        big = free_folder('zel-medium-big-')
        self.addCleanup(shutil.rmtree, big, True)
        shutil.copytree(Medium.get(), big, dirs_exist_ok=True)
        work = free_folder('zel-many-')
        self.addCleanup(shutil.rmtree, work, True)
        # Enough that a loaded machine cannot finish before the click lands.
        files = 20000
        for i in range(files):
            open(os.path.join(work, 'file%05d.txt' % i), 'w').close()
        subprocess.run(['tar', '-cf', os.path.join(big, 'cgi', 'cgi_sample.tar'), '-C', work, '.'], check=True)
        target = self.scratch()
        style = os.path.join(target, 'zelcgi.sty')
        run = self.start('-cgi', style=style, medium_dir=big)
        run.wait_dialog(CGI_TYPE)
        run.key('Return')
        run.wait_dialog(KEYBOARD)
        run.key('Return')
        self.enter_directory(run, CGI_DEST, os.path.join(target, 'cgi'))
        self.enter_directory(run, CGI_DEST, os.path.join(target, 'docs'), new=True)
        window = run.wait_dialog(PROGRESS, focus=False)
        # The progress label shows the file being written.
        face = run._children(window)[1][0]
        label = [w for w, (width, height, _, _) in run._children(face) if (width, height) == (290, 20)][0]
        self.assertTrue(wait_for(lambda: label_has_text(run, label)), 'no progress line')
        run.screenshot('25-copying')
        run.click(PROGRESS, 130 + 45, 100 + 23)             # leave
        self.assertEnds(run)
        # The line of a file is shown before the file is written: the click
        # may land in the very first line's events, before any file.
        written = os.listdir(os.path.join(target, 'docs'))
        self.assertLess(len(written), files)
        self.assertEqual([name for name in written if not name.startswith('file')], [])  # no half-written file
        self.assertFalse(os.path.exists(style))

    def test_unknown_option(self):
        installer = os.path.join(Medium.get(), 'installer')
        for option in ('-x', 'tape'):
            done = subprocess.run([installer, option], capture_output=True, text=True, timeout=TIMEOUT,
                                  env=dict(self.server.env, ASAN_OPTIONS='detect_leaks=0'))
            self.assertEqual((done.returncode, done.stderr), (0, 'usage: %s -tape [-cdrom]\n' % installer))


class LostDisplayTest(InstallerTest):
    def test_a_display_that_goes_away_ends_the_installer(self):
        run = self.start('-cgi')
        run.wait_dialog(CGI_TYPE)
        self.server.stop()
        code, _, err = run.finish()
        self.assertEqual(code, 255, err)   # -1
        self.assertIn('X Error', err)


# The CGI folder the web-kit dialog offers first.
DEFAULT_CGI_BIN = '/usr/local/etc/httpd/cgi-bin'


def samples_in(docroot):
    return os.path.isfile(os.path.join(docroot, 'jdxdoc', 'welcome.jdx'))


class BackFromSamplesTest(InstallerTest):
    def test_back_returns_to_the_cgi_dialog_and_each_copy_keeps_its_folder(self):
        for present in (False, True):
            with self.subTest(samples_folder='present' if present else 'missing'):
                target = self.scratch()
                cgi_bin, docroot, style = (os.path.join(target, name) for name in ('cgi-bin', 'htdocs', 'zelcgi.sty'))
                if present:
                    os.makedirs(docroot)
                run = self.start('-cgi', style=style)
                run.wait_dialog(CGI_TYPE)
                run.key('Return')
                run.wait_dialog(KEYBOARD)
                run.key('Return')
                self.enter_directory(run, CGI_DEST, cgi_bin)
                run.wait_dialog(CGI_DEST, new=True)              # the samples folder
                run.replace_text(docroot)
                run.key('Tab', 'Right', 'Return')                # back
                # The CGI folder's dialog, not the samples one again, and
                # nothing copied on the way.
                run.wait_dialog(CGI_DEST, '26-back-from-samples', new=True)
                self.assertEqual(sorted(os.listdir(cgi_bin)), sorted(sitebuild.PROGRAMS))
                self.assertEqual(os.path.isdir(docroot) and os.listdir(docroot), [] if present else False)
                run.key('Tab', 'Return')                         # the CGI folder is still typed there
                run.wait_dialog(YES_NO)                          # and it exists now
                run.key('Return')
                run.wait_dialog(CGI_DEST, new=True)              # the samples folder, still typed
                run.key('Tab', 'Return')
                if present:
                    run.wait_dialog(YES_NO)
                    run.key('Return')
                run.wait_dialog(CGI_END)
                run.key('Return')
                self.assertEnds(run)
                self.assertEqual(sorted(os.listdir(cgi_bin)), sorted(sitebuild.PROGRAMS))
                self.assertTrue(samples_in(docroot))
                self.assertEqual([name for name in os.listdir(docroot) if name.startswith('nph-')], [])
                with open(style, encoding='utf-8') as f:
                    self.assertEqual(f.read(), expected_style(docroot))


class OutsideTheMediumTest(InstallerTest):
    def test_missing_archives_are_named_before_any_question(self):
        suite = ['jdxx/jdxx_SGI.tar', 'jdxx/drv.tar', 'jdxx/sys.tar', 'jdxx/lib.tar', 'jdxx/zelfont1.tar',
                 'jdxx/zelfont2.tar', 'jdxx/manual.tar', 'jdxx/samples.tar']
        cases = [
            ('web kit, empty folder', ('-cgi',), [], ['cgi/cgi_SGI.tar', 'cgi/cgi_sample.tar']),
            ('web kit, samples missing', ('-cgi',), ['cgi/cgi_SGI.tar'], ['cgi/cgi_sample.tar']),
            ('suite, empty folder', (), [], suite),
            ('suite, one archive there', ('-cdrom',), ['jdxx/drv.tar'], [n for n in suite if n != 'jdxx/drv.tar']),
        ]
        default_there = os.path.exists(DEFAULT_CGI_BIN)
        for name, args, present, missing in cases:
            with self.subTest(name):
                folder = self.scratch()
                for archive in present:
                    os.makedirs(os.path.join(folder, os.path.dirname(archive)), exist_ok=True)
                    shutil.copy(os.path.join(Medium.get(), archive), os.path.join(folder, archive))
                before = sorted(os.path.relpath(os.path.join(d, f), folder)
                                for d, dirs, files in os.walk(folder) for f in dirs + files)
                style = os.path.join(folder, 'zelcgi.sty')
                run = self.start(*args, style=style, cwd=folder)
                lines = run.wait_message('27-not-the-medium')
                # Two lines, the folder, one, each missing archive, two.
                self.assertEqual(lines, 6 + len(missing))
                run.key('Return')
                err = self.assertEnds(run, 1)
                self.assertIn('installer: archives not found in %s: %s\n' % (folder, ', '.join(missing)), err)
                after = sorted(os.path.relpath(os.path.join(d, f), folder)
                               for d, dirs, files in os.walk(folder) for f in dirs + files)
                self.assertEqual(after, before)
                if not default_there:
                    self.assertFalse(os.path.exists(DEFAULT_CGI_BIN))

    def test_tape_mode_needs_no_archives(self):
        run = self.start('-tape', cwd=self.scratch())
        run.wait_dialog(SUITE_TYPE)
        run.key('Return')
        run.wait_dialog(KEYBOARD)
        run.key('Return')
        run.wait_dialog(SUITE_END)
        run.key('Return')
        self.assertEnds(run)


def nested_folder(top, length):
    """A folder under top whose path is at least length characters long."""
    path = top
    while len(path) < length:
        path = os.path.join(path, 'd' * min(100, max(1, length - len(path) - 1)))
    os.makedirs(path)
    return path


class TruthfulEndingsTest(InstallerTest):
    def copy_medium(self, where):
        os.makedirs(os.path.join(where, 'cgi'), exist_ok=True)
        shutil.copy2(os.path.join(Medium.get(), 'installer'), where)
        for archive in ('cgi_SGI.tar', 'cgi_sample.tar'):
            shutil.copy(os.path.join(Medium.get(), 'cgi', archive), os.path.join(where, 'cgi', archive))
        return where

    def medium_too_deep(self):
        """A whole medium whose archive paths pass the layer's 511 characters."""
        return self.copy_medium(nested_folder(self.scratch(), 500))

    def medium_with_a_link_out(self):
        """A medium whose CGI archive also holds a link out of the archive,
        which is never written."""
        where = self.copy_medium(self.scratch())
        archive = os.path.join(where, 'cgi', 'cgi_SGI.tar')
        with tarfile.open(archive, 'a', format=tarfile.USTAR_FORMAT) as tar:
            link = tarfile.TarInfo('outside')
            link.type, link.linkname = tarfile.SYMTYPE, '/etc/hostname'
            tar.addfile(link)
        return where

    def test_an_archive_not_unpacked_whole_ends_the_installer(self):
        cases = [('archive path too long', self.medium_too_deep, False),
                 ('a member left out', self.medium_with_a_link_out, True)]
        for name, make_medium, programs_written in cases:
            with self.subTest(name):
                where = make_medium()
                archive = os.path.join(where, 'cgi', 'cgi_SGI.tar')
                target = self.scratch()
                cgi_bin, style = os.path.join(target, 'cgi-bin'), os.path.join(target, 'zelcgi.sty')
                run = self.start('-cgi', style=style, medium_dir=where)
                run.wait_dialog(CGI_TYPE)
                run.key('Return')
                run.wait_dialog(KEYBOARD)
                run.key('Return')
                self.enter_directory(run, CGI_DEST, cgi_bin)
                run.wait_message('28-archive-not-unpacked')
                run.key('Return')
                err = self.assertEnds(run, 1)
                self.assertIn('installer: %s: not unpacked' % archive, err)
                self.assertEqual(sorted(os.listdir(cgi_bin)), sorted(sitebuild.PROGRAMS) if programs_written else [])
                if programs_written:
                    self.assertIn('1 member left out', err)
                self.assertFalse(os.path.exists(style))

    def tree_too_long(self):
        """A tree whose deepest paths pass the uninstall's 511 characters."""
        tree = os.path.join(self.scratch(), 'jdxx')
        deep = nested_folder(tree, 520)
        with open(os.path.join(deep, 'far.txt'), 'w') as f:
            f.write('far')
        with open(os.path.join(tree, 'near.txt'), 'w') as f:
            f.write('near')
        return tree, None

    def tree_with_a_locked_folder(self):
        """A tree of nobody's holding a folder of root's, which nobody
        cannot empty."""
        home = os.path.join(self.scratch(), 'home')
        os.makedirs(os.path.join(home, 'jdxx', 'locked'))
        os.chmod(home, 0o777)
        with open(os.path.join(home, 'jdxx', 'locked', 'kept'), 'w') as f:
            f.write('kept')
        with open(os.path.join(home, 'jdxx', 'mine'), 'w') as f:
            f.write('mine')
        account = pwd.getpwnam('nobody')
        for path in (os.path.join(home, 'jdxx'), os.path.join(home, 'jdxx', 'mine')):
            os.chown(path, account.pw_uid, account.pw_gid)
        return os.path.join(home, 'jdxx'), 'nobody'

    def test_an_uninstall_that_leaves_entries_says_so(self):
        for name, make_tree in (('paths too long', self.tree_too_long),
                                ('a folder it may not empty', self.tree_with_a_locked_folder)):
            with self.subTest(name):
                tree, user = make_tree()
                run = self.start(user=user)
                run.wait_dialog(SUITE_TYPE)
                run.key('Right', 'Return')                   # uninstall
                self.enter_directory(run, SUITE_DEST, tree)
                run.wait_message('29-uninstall-left-entries')
                run.key('Return')
                run.wait_dialog(SUITE_TYPE)                  # the first dialog again
                run.key('Right', 'Right', 'Return')          # leave
                err = self.assertEnds(run)
                remaining = sum(len(dirs) + len(files) for _, dirs, files in os.walk(tree))
                self.assertGreater(remaining, 0)
                self.assertIn('installer: %s was not removed: %d %s\n'
                              % (tree, remaining, 'entry remains' if remaining == 1 else 'entries remain'), err)
                self.assertFalse(os.path.exists(os.path.join(tree, 'near.txt')))
                self.assertFalse(os.path.exists(os.path.join(tree, 'mine')))


if __name__ == '__main__':
    unittest.main()
