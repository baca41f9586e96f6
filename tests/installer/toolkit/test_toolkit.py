"""The installer's widget toolkit, driven through widget-demo under Xvfb.

Every test class starts its own Xvfb (on a free display) and stops it
afterwards; keys and clicks go in with xdotool, window geometry comes from
xwininfo, pixels from xwd. The demo runs with ZEL_INSTALLER_NO_GRAB=1 so
that these clients can work while it runs.

Environment: ZEL_BIN (the build's bin folder), ZEL_ART (the generated
pictures), ZEL_SOURCE_DIR, ZEL_ARTIFACTS (where screenshots are kept).
"""
import os
import re
import select
import struct
import subprocess
import sys
import time
import unittest

BIN = os.environ.get('ZEL_BIN', '')
ART = os.environ.get('ZEL_ART', '')
SOURCE_DIR = os.environ.get('ZEL_SOURCE_DIR', '')
ARTIFACTS = os.environ.get('ZEL_ARTIFACTS', '')
DEMO = os.path.join(BIN, 'widget-demo')
RENDER = os.path.join(BIN, 'hangul-render')

sys.path.insert(0, os.path.join(SOURCE_DIR, 'tools'))
import gen_art  # noqa: E402  (the pictures' own reader of XPM and PBM)

SCREEN_W, SCREEN_H = 1024, 768
NAVY, WHITE, BLACK = (0, 0, 0x80), (0xFF, 0xFF, 0xFF), (0, 0, 0)
FACE = (0xC0, 0xC0, 0xC0)   # the base window's grey, 0xC000
# The demo's dialog: its face is 480 x 240, centred on the screen.
DIALOG_W, DIALOG_H = 480, 240
# Creation order of the demo's widgets inside the dialog's face.
WIDGETS = ['message', 'text0', 'text1', 'label', 'toggle0', 'toggle1', 'button0', 'button1', 'button2']
BUTTON_CODES = {'button0': 4, 'button1': 5, 'button2': 3}
BUTTON_PICTURES = {'button0': ('continu1_xpm', 'continu2_xpm'), 'button1': ('before1_xpm', 'before2_xpm'),
                   'button2': ('exit1_xpm', 'exit2_xpm')}
TIMEOUT = 20


def hex_colour(colour):
    return '#%02X%02X%02X' % colour


def wait_for(predicate, timeout=TIMEOUT, step=0.05):
    """Polls predicate until it gives a true value; returns the last value."""
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() > end:
            return value
        time.sleep(step)


class XServer:
    """An Xvfb on the first free display, which it reports itself."""

    def __init__(self, depth=24):
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            ['Xvfb', '-displayfd', str(write_end), '-screen', '0', '%dx%dx%d' % (SCREEN_W, SCREEN_H, depth),
             '-nolisten', 'tcp', '-noreset',
             # A key held down while a slow capture runs must not repeat:
             # the tests count what one press activates.
             '-r', '-ardelay', '60000'],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b''
        end = time.monotonic() + TIMEOUT
        while not number.endswith(b'\n') and time.monotonic() < end:
            ready, _, _ = select.select([read_end], [], [], 0.5)
            if ready:
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                number += chunk
        os.close(read_end)
        if not number.strip():
            self.stop()
            raise RuntimeError('Xvfb did not start')
        self.display = ':' + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display, ZEL_INSTALLER_NO_GRAB='1')

    def run(self, *command, timeout=TIMEOUT):
        return subprocess.run(command, env=self.env, capture_output=True, text=True, timeout=timeout, check=True).stdout

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class Image:
    """A capture by xwd, as RGB triples: 24-bit true colour, or 8-bit
    through the colormap xwd saves with it."""

    def __init__(self, data):
        header = struct.unpack('>25I', data[:100])
        header_size, depth, width, height = header[0], header[3], header[4], header[5]
        byte_order, bits_per_pixel, bytes_per_line = header[7], header[11], header[12]
        masks = header[14:17]
        ncolours = header[19]
        self.width, self.height = width, height
        offset = header_size + 12 * ncolours
        self.rows = []
        if depth == 8 and bits_per_pixel == 8:
            colormap = {}
            for i in range(ncolours):
                pixel, red, green, blue = struct.unpack('>IHHH', data[header_size + 12 * i: header_size + 12 * i + 10])
                colormap[pixel] = (red >> 8, green >> 8, blue >> 8)
            for y in range(height):
                line = data[offset + y * bytes_per_line: offset + y * bytes_per_line + width]
                self.rows.append([colormap.get(v, (0, 0, 0)) for v in line])
            return
        if bits_per_pixel != 32 or depth != 24:
            raise ValueError('expected an 8-bit or 24-bit capture, not %d/%d' % (depth, bits_per_pixel))
        order = '<' if byte_order == 0 else '>'
        shifts = [(m, (m & -m).bit_length() - 1) for m in masks]
        for y in range(height):
            line = data[offset + y * bytes_per_line: offset + y * bytes_per_line + 4 * width]
            values = struct.unpack(order + '%dI' % width, line)
            self.rows.append([tuple((v & m) >> s for m, s in shifts) for v in values])

    def at(self, x, y):
        return self.rows[y][x]

    def region(self, x, y, w, h):
        return [row[x:x + w] for row in self.rows[y:y + h]]

    def save_png(self, path):
        try:
            from PIL import Image as PilImage
        except ImportError:
            return
        picture = PilImage.new('RGB', (self.width, self.height))
        picture.putdata([p for row in self.rows for p in row])
        picture.save(path)


def render_ink(text):
    """hangul-render's picture of text: rows of booleans from its drawing
    position (5, 5), 14 rows high, as wide as the text advances."""
    pbm = subprocess.run([RENDER, text], capture_output=True, check=True).stdout
    rows = gen_art.read_pbm(pbm)
    width = len(rows[0]) - 10
    return [row[5:5 + width] for row in rows[5:5 + 14]]


def xpm_rows(name):
    return gen_art.read_xpm(os.path.join(ART, name + '.xpm'))[2]


def as_hex(rows):
    return [[hex_colour(p) for p in row] for row in rows]


class Demo:
    """widget-demo on a server, with its windows found by xwininfo."""

    def __init__(self, server, args=()):
        self.server = server
        self.proc = subprocess.Popen([DEMO, *args], env=server.env, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
        self.win = wait_for(self._find_windows)
        if not self.win:
            self.close()
            raise AssertionError('the demo dialog did not appear')
        # The first field takes the focus when it is first exposed; the last
        # button, created last, is drawn last.
        exit_up = [row[:32] for row in xpm_rows(BUTTON_PICTURES['button2'][0])[:38]]
        if not wait_for(lambda: self.focused() == ['text0']):
            self.close()
            raise AssertionError('the focus did not start on the first field')
        if not wait_for(lambda: as_hex(self.capture('button2').region(29, 4, 32, 38)) == exit_up):
            self.close()
            raise AssertionError('the last button does not show its picture')

    def _children(self, window):
        where = ['-root'] if window == 'root' else ['-id', window]
        out = self.server.run('xwininfo', '-children', *where)
        found = re.findall(r'^\s+(0x[0-9a-f]+) .*?(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+', out, re.M)
        # Listed top first: the last created comes first.
        return [(w, tuple(int(v) for v in geometry)) for w, *geometry in reversed(found)]

    def _find_windows(self):
        if self.proc.poll() is not None:
            raise AssertionError('the demo ended: %s' % self.proc.stderr.read())
        try:
            top = self._children('root')
            if not top:
                return None
            base = top[-1]
            titles = self._children(base[0])
            if len(titles) != 1:
                return None
            title = titles[0]
            parts = self._children(title[0])
            if len(parts) != 2:
                return None
            bar, face = parts[0], parts[1]
            widgets = self._children(face[0])
            if len(widgets) != len(WIDGETS):
                return None
        except subprocess.CalledProcessError:
            return None
        found = {'base': base, 'title': title, 'bar': bar, 'face': face}
        found.update(zip(WIDGETS, widgets))
        return found

    def id(self, name):
        return self.win[name][0]

    def geometry(self, name):
        return self.win[name][1]

    def capture(self, name):
        data = subprocess.run(['xwd', '-silent', '-id', self.id(name)], env=self.server.env,
                              capture_output=True, check=True, timeout=TIMEOUT).stdout
        return Image(data)

    def focused(self):
        """Names of the fields and buttons that show the focus."""
        names = []
        for name in ('text0', 'text1'):
            if field_cursor(self.capture(name)) is not None:
                names.append(name)
        for name in ('button0', 'button1', 'button2'):
            if focus_rectangle(self.capture(name)):
                names.append(name)
        return names

    def key(self, *keys):
        """Presses keys in turn. shift+K lets go of K before Shift, as
        people do; shift-first+K lets go of Shift first."""
        for key in keys:
            if key.startswith('shift+'):
                self.server.run('xdotool', 'keydown', 'Shift_L', 'key', key[6:], 'keyup', 'Shift_L')
            elif key.startswith('shift-first+'):
                self.server.run('xdotool', 'key', 'shift+' + key[12:])
            else:
                self.server.run('xdotool', 'key', key)

    def tab_to(self, name):
        """Tab, and wait until the focus (and the keyboard with it) has
        reached name: keys sent before would go to the window left."""
        self.key('Tab')
        if not wait_for(lambda: self.focused() == [name]):
            raise AssertionError('Tab did not bring the focus to %s: %s' % (name, self.focused()))

    def key_down(self, key):
        self.server.run('xdotool', 'keydown', key)

    def key_up(self, key):
        self.server.run('xdotool', 'keyup', key)

    def type(self, text):
        self.server.run('xdotool', 'type', '--delay', '20', text)

    def click(self, name, x=10, y=10, button_down=True, button_up=True):
        self.server.run('xdotool', 'mousemove', '--window', self.id(name), str(x), str(y))
        if button_down and button_up:
            self.server.run('xdotool', 'click', '1')
        elif button_down:
            self.server.run('xdotool', 'mousedown', '1')
        else:
            self.server.run('xdotool', 'mouseup', '1')

    def finish(self):
        """Presses the last button: the demo prints the fields and ends."""
        self.click('button2', 40, 20)
        out, err = self.proc.communicate(timeout=TIMEOUT)
        if self.proc.returncode != 0:
            raise AssertionError('the demo ended with %d: %s' % (self.proc.returncode, err))
        return parse_output(out)

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.communicate(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.communicate()


def parse_output(out):
    result = {'buttons': []}
    for line in out.splitlines():
        word, _, rest = line.partition(' ')
        if word == 'button':
            result['buttons'].append(int(rest))
        elif word in ('hangul', 'english'):
            result[word] = rest
        elif word == 'toggles':
            result['toggles'] = [int(v) for v in rest.split()]
    return result


def field_cursor(image):
    """Left column of the 2 x 14 cursor bar at the field's inner margin."""
    top = 3
    for x in range(image.width - 1):
        if all(image.at(x + dx, y) == BLACK for dx in (0, 1) for y in range(top, top + 14)):
            return x
    return None


def focus_rectangle(image):
    """A focused button has a dashed black frame 5 pixels inside; the left
    of its top edge lies beside the picture."""
    return any(image.at(x, 5) == BLACK for x in range(5, 25))


class ServerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = XServer()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def start(self, *args):
        # A demo left running would keep the keyboard grab from the next.
        for demo in getattr(self, '_demos', []):
            demo.close()
        demo = Demo(self.server, args)
        self._demos = [demo]
        self.addCleanup(demo.close)
        return demo


class GeometryTest(ServerTest):
    def test_windows_have_the_given_places_and_sizes(self):
        demo = self.start()
        x, y = (SCREEN_W - DIALOG_W) // 2, (SCREEN_H - DIALOG_H) // 2
        expected = {
            'base': (SCREEN_W, SCREEN_H, 1, 1),
            'title': (DIALOG_W, DIALOG_H + 33, x, y),
            'bar': (DIALOG_W - 6, 22, 3, 3),
            'face': (DIALOG_W - 11, DIALOG_H, 5, 27),
            'message': (440, 45, 20, 20),
            'text0': (400, 20, 40, 75),
            'text1': (400, 20, 40, 105),
            'label': (100, 20, 24, 140),
            # Toggles are 18 x 18 in a window 2 larger, buttons 90 x 46 in
            # a window 1 larger.
            'toggle0': (20, 20, 140, 140),
            'toggle1': (20, 20, 180, 140),
            'button0': (91, 47, 57, 174),
            'button1': (91, 47, 195, 174),
            'button2': (91, 47, 333, 174),
        }
        for name, geometry in expected.items():
            with self.subTest(window=name):
                self.assertEqual(demo.geometry(name), geometry)
        info = self.server.run('xwininfo', '-id', demo.id('base'))
        self.assertIn('Override Redirect State: yes', info)
        prop = self.server.run('xprop', '-root', 'WM_COLORMAP_WINDOWS')
        self.assertEqual(int(prop.split('#')[-1].strip(), 16), int(demo.id('base'), 16))

    def test_title_bar_is_navy_with_the_icon_and_a_white_title(self):
        demo = self.start()
        bar = demo.capture('bar')
        icon = gen_art.read_xpm(os.path.join(SOURCE_DIR, 'installer', 'toolkit', 'art', 'title_icon.xpm'))[2]
        # Set bits in the bar's navy, clear bits in the title's white.
        expected = [['#000080' if c == '#000080' else '#FFFFFF' for c in row] for row in icon]
        self.assertEqual(as_hex(bar.region(2, 2, 18, 18)), expected)
        title_area = [p for row in bar.region(27, 0, 200, 22) for p in row]
        self.assertEqual(set(title_area), {NAVY, WHITE})
        self.assertGreater(title_area.count(WHITE), 50)
        self.assertEqual(bar.at(bar.width - 1, 0), NAVY)

    def test_button_picture_is_centred_and_cut_to_32_by_38(self):
        demo = self.start()
        for name, (up, _) in BUTTON_PICTURES.items():
            with self.subTest(button=name):
                shot = demo.capture(name)
                picture = xpm_rows(up)
                self.assertEqual(as_hex(shot.region(29, 4, 32, 38)), [row[:32] for row in picture[:38]])
                # Beyond the shown part: the face, whatever the picture holds.
                self.assertEqual(shot.at(61, 20), FACE)
                self.assertEqual(shot.at(40, 42), FACE)
        # The larger pictures do hold something else there.
        self.assertNotEqual(xpm_rows('continu1_xpm')[20][32], hex_colour(FACE))

    def test_base_window_is_tiled_with_the_suite_logo(self):
        demo = self.start()
        shot = demo.capture('base')
        logo = xpm_rows('logo_suite_xpm')
        h, w = len(logo), len(logo[0])
        for x, y in ((0, 0), (w + 3, 7), (5, h + 40), (SCREEN_W - 3, SCREEN_H - 3), (123, 45)):
            with self.subTest(x=x, y=y):
                self.assertEqual(hex_colour(shot.at(x, y)), logo[y % h][x % w])


# Keys pressed from the start, and the one widget that shows the focus.
FOCUS_WALKS = [
    ([], 'text0'),
    (['Tab'], 'text1'),
    (['Return'], 'text1'),
    (['Tab', 'Tab'], 'button0'),
    (['Return', 'Return'], 'button0'),
    (['Tab', 'Tab', 'Tab', 'Tab'], 'button2'),
    (['Tab'] * 5, 'text0'),
    (['shift+Tab'], 'button2'),
    (['shift+Tab', 'shift+Tab'], 'button1'),
    # Shift let go before Tab still walks backwards.
    (['shift-first+Tab'], 'button2'),
    (['Tab', 'shift+Tab'], 'text0'),
    (['Tab', 'Tab', 'shift+Tab'], 'text1'),
    (['Down'], 'text1'),
    (['Down', 'Down'], 'text0'),
    (['Up'], 'text1'),
    (['Tab', 'Tab', 'Right'], 'button1'),
    (['Tab', 'Tab', 'Left'], 'button2'),
    (['Tab', 'Tab', 'Right', 'Right', 'Right'], 'button0'),
    (['Tab', 'Tab', 'Up', 'Down'], 'button0'),
]


class FocusTest(ServerTest):
    def test_keys_walk_fields_then_buttons(self):
        for keys, target in FOCUS_WALKS:
            with self.subTest(keys=keys):
                demo = self.start()
                demo.key(*keys)
                self.assertEqual(wait_for(lambda: demo.focused() == [target] and [target]) or demo.focused(),
                                 [target])
                demo.close()

    def test_tab_moves_on_release(self):
        demo = self.start()
        demo.key_down('Tab')
        time.sleep(0.3)
        self.assertEqual(demo.focused(), ['text0'])
        demo.key_up('Tab')
        self.assertTrue(wait_for(lambda: demo.focused() == ['text1']))

    def test_space_and_return_activate_on_release(self):
        for key, button in (('space', 'button0'), ('Return', 'button0'), ('space', 'button2')):
            with self.subTest(key=key, button=button):
                demo = self.start()
                demo.key(*(['shift+Tab'] if button == 'button2' else ['Tab', 'Tab']))
                wait_for(lambda: demo.focused() == [button])
                demo.key_down(key)
                pressed = xpm_rows(BUTTON_PICTURES[button][1])
                shown = wait_for(lambda: as_hex(demo.capture(button).region(29, 4, 32, 38)) ==
                                 [row[:32] for row in pressed[:38]])
                self.assertTrue(shown, 'the pressed picture is not shown while the key is down')
                if ARTIFACTS and key == 'space' and button == 'button0':
                    demo.capture('title').save_png(os.path.join(ARTIFACTS, 'widget-demo-pressed.png'))
                demo.key_up(key)
                if button == 'button2':
                    out, _ = demo.proc.communicate(timeout=TIMEOUT)
                    self.assertEqual(parse_output(out)['buttons'], [3])
                else:
                    out = demo.finish()
                    self.assertEqual(out['buttons'], [BUTTON_CODES[button], 3])

    def test_mouse_press_and_release_activate(self):
        demo = self.start()
        demo.click('button1', 45, 23, button_up=False)
        up = xpm_rows(BUTTON_PICTURES['button1'][1])
        self.assertTrue(wait_for(lambda: as_hex(demo.capture('button1').region(29, 4, 32, 38)) ==
                                 [row[:32] for row in up[:38]]))
        demo.click('button1', 45, 23, button_down=False)
        # Activated: drawn up again, with the focus.
        self.assertTrue(wait_for(lambda: demo.focused() == ['button1']))
        self.assertEqual(demo.finish()['buttons'], [5, 3])

    def test_toggle_flips_on_click_and_takes_no_focus(self):
        demo = self.start()
        demo.click('toggle0', 9, 9)
        demo.click('toggle1', 9, 9)
        demo.click('toggle1', 9, 9)
        demo.click('toggle1', 9, 9)
        on = xpm_rows('toggle_on_xpm')
        self.assertTrue(wait_for(lambda: as_hex(demo.capture('toggle1').region(0, 0, 18, 18)) == on))
        self.assertEqual(as_hex(demo.capture('toggle0').region(0, 0, 18, 18)), xpm_rows('toggle_off_xpm'))
        self.assertEqual(demo.focused(), ['text0'])
        self.assertEqual(demo.finish()['toggles'], [0, 1])

    def test_click_in_a_field_moves_the_focus_there(self):
        demo = self.start()
        demo.click('text1', 50, 10)
        self.assertTrue(wait_for(lambda: demo.focused() == ['text1']))
        demo.type('ab')
        demo.click('text0', 50, 10)
        demo.type('ab')
        out = demo.finish()
        self.assertEqual((out['hangul'], out['english']), ('뮤', 'ab'))


# Keys typed into the Hangul field (2-set layout), and its text at the end.
HANGUL_TYPING = [
    (['type:rks'], '간'),
    (['type:rksk'], '가나'),
    (['type:dkfrk'], '알가'),
    (['type:dkfr'], '앍'),
    (['type:gksrmf'], '한글'),
    (['type:hk'], 'ㅘ'),
    (['type:dhk'], '와'),
    (['type:hj'], 'ㅗㅓ'),
    (['type:rks', 'BackSpace'], '가'),
    (['type:rks', 'BackSpace', 'BackSpace'], 'ㄱ'),
    (['type:rks', 'BackSpace', 'BackSpace', 'BackSpace'], ''),
    (['type:rk', 'space', 'BackSpace', 'BackSpace'], ''),
    (['type:rk', 'space', 'BackSpace'], '가'),
    (['type:gks', 'F2', 'type:ab'], '한ab'),
    (['type:rk', 'shift+space', 'type:x', 'F2', 'type:rk'], '가x가'),
    (['type:rk', 'F2', 'F2', 'type:rk'], '가가'),
    # Up and Down commit what is being composed before they move.
    (['type:rk', 'Down', 'Up'], '가'),
]

# Keys typed into the English-only field (reached with Tab).
ENGLISH_TYPING = [
    (['type:rk'], 'rk'),
    (['F2', 'type:rk'], 'rk'),
    (['shift+space', 'type:rk'], 'rk'),
    (['type:abc', 'BackSpace'], 'ab'),
    (['BackSpace', 'type:x'], 'x'),
    (['type:/usr/jdxx'], '/usr/jdxx'),
    # Keys without text, control keys and function keys add nothing.
    (['Escape', 'ctrl+a', 'F5', 'Super_L', 'Alt_L', 'Caps_Lock', 'Caps_Lock', 'Home', 'Delete', 'type:x'], 'x'),
]


def apply(demo, actions):
    for action in actions:
        if action.startswith('type:'):
            demo.type(action[5:])
        else:
            demo.key(action)


class TextFieldTest(ServerTest):
    def test_hangul_typing(self):
        for actions, expected in HANGUL_TYPING:
            with self.subTest(actions=actions):
                demo = self.start()
                apply(demo, actions)
                demo.key('Tab')
                self.assertEqual(demo.finish()['hangul'], expected)

    def test_english_only_typing(self):
        for actions, expected in ENGLISH_TYPING:
            with self.subTest(actions=actions):
                demo = self.start()
                demo.tab_to('text1')
                apply(demo, actions)
                out = demo.finish()
                self.assertEqual((out['english'], out['hangul']), (expected, ''))

    def test_three_set_layout(self):
        for keys, expected in (('kfs', '간'), ('kk', 'ㄲ'), ('kfsk', '간ㄱ')):
            with self.subTest(keys=keys):
                demo = self.start('-3')
                demo.type(keys)
                demo.key('Tab')
                self.assertEqual(demo.finish()['hangul'], expected)

    def test_composed_syllable_is_drawn_after_the_text(self):
        demo = self.start()
        demo.type('gksrmf')
        ink = render_ink('한글')
        expected = [['#000000' if v else '#FFFFFF' for v in row] for row in ink]

        def field_matches():
            return as_hex(demo.capture('text0').region(3, 3, len(ink[0]), 14)) == expected
        self.assertTrue(wait_for(field_matches), 'the field does not show 한글 as hangul-render draws it')
        # The cursor follows the syllable being composed.
        self.assertEqual(field_cursor(demo.capture('text0')), 3 + len(ink[0]))
        if ARTIFACTS:
            demo.capture('title').save_png(os.path.join(ARTIFACTS, 'widget-demo-typing.png'))
        # Clicking a button commits it before the button acts.
        self.assertEqual(demo.finish()['hangul'], '한글')

    def test_the_hundredth_character_is_refused(self):
        demo = self.start()
        demo.tab_to('text1')
        demo.server.run('xdotool', 'key', '--delay', '5', '--repeat', '101', 'i')
        self.assertEqual(demo.finish()['english'], 'i' * 99)

    def test_text_wider_than_the_field_is_refused(self):
        demo = self.start()
        # 30 syllables of 13 pixels fill the 394 pixels inside the field.
        demo.type('rk' * 32)
        demo.key('Tab')
        self.assertEqual(demo.finish()['hangul'], '가' * 30)

    def test_screenshot_of_the_dialog(self):
        demo = self.start()
        shot = demo.capture('title')
        self.assertEqual((shot.width, shot.height), (DIALOG_W, DIALOG_H + 33))
        if ARTIFACTS:
            shot.save_png(os.path.join(ARTIFACTS, 'widget-demo.png'))


def cpu_seconds(pid):
    with open('/proc/%d/stat' % pid) as f:
        fields = f.read().rsplit(')', 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')


class RobustnessTest(ServerTest):
    def test_idle_dialog_uses_no_cpu(self):
        demo = self.start()
        before = cpu_seconds(demo.proc.pid)
        time.sleep(5)
        used = cpu_seconds(demo.proc.pid) - before
        self.assertLess(used, 0.05)

    def test_key_storm(self):
        demo = self.start()
        demo.tab_to('text1')
        demo.server.run('xdotool', 'key', '--delay', '0', '--repeat', '2000', 'l', timeout=120)
        demo.tab_to('button0')
        demo.server.run('xdotool', 'key', '--delay', '0', '--repeat', '1000', 'BackSpace', timeout=120)
        out = demo.finish()
        self.assertEqual(out['hangul'], '')
        self.assertEqual(out['english'], 'l' * 99)

    def test_private_colormap_on_an_8_bit_display(self):
        server = XServer(depth=8)
        try:
            demo = Demo(server)
            demo.type('gksrmf')
            demo.tab_to('text1')
            demo.type('abc')
            out = demo.finish()
        finally:
            server.stop()
        self.assertEqual((out['hangul'], out['english']), ('한글', 'abc'))

    def test_display_going_away_ends_the_program(self):
        server = XServer()
        try:
            demo = Demo(server)
        finally:
            server.stop()
        demo.proc.communicate(timeout=TIMEOUT)
        # Xlib's fatal I/O error handler ends it with status 1, no signal.
        self.assertEqual(demo.proc.returncode, 1)


class GrabTest(ServerTest):
    def test_server_is_grabbed_unless_asked_not_to(self):
        env = dict(self.server.env)
        del env['ZEL_INSTALLER_NO_GRAB']
        demo = subprocess.Popen([DEMO], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            time.sleep(1)
            with self.assertRaises(subprocess.TimeoutExpired):
                subprocess.run(['xwininfo', '-root', '-children'], env=env, capture_output=True, timeout=2)
        finally:
            demo.terminate()
            demo.wait(timeout=TIMEOUT)
        self.assertIn('root window', self.server.run('xwininfo', '-root'))


if __name__ == '__main__':
    unittest.main()
