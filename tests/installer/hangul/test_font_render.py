"""hangul-render as users run it: picture sizes, scaling, the two input
forms, the stand-in for characters the installer cannot draw, and refusals."""
import os
import subprocess
import unittest

BIN = os.environ.get("ZEL_BIN", os.path.join(os.path.dirname(__file__), "..", "..", "..", "build", "bin"))
RENDER = os.path.join(BIN, "hangul-render")


def render(*args, text=None):
    return subprocess.run([RENDER, *args], input=text, capture_output=True, timeout=60)


def picture(*args, text=None):
    result = render(*args, text=text)
    if result.returncode != 0:
        raise AssertionError(result.stderr.decode())
    return parse(result.stdout)


def parse(data):
    """(width, height, rows of 0/1 pixels) of a P4 picture."""
    magic, size, bits = data.split(b"\n", 2)
    assert magic == b"P4"
    width, height = map(int, size.split())
    stride = (width + 7) // 8
    assert len(bits) == stride * height
    rows = [[bits[y * stride + x // 8] >> (7 - x % 8) & 1 for x in range(width)] for y in range(height)]
    return width, height, rows


def ink_box(rows):
    points = [(x, y) for y, row in enumerate(rows) for x, v in enumerate(row) if v]
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return min(xs), min(ys), max(xs), max(ys)


class Sizes(unittest.TestCase):
    def test_widest_line_plus_ten_by_twenty_a_line_plus_ten(self):
        cases = [
            ("A가", 9 + 13 + 10, 30),            # A is 9 pixels, a syllable 13
            ("A\n가가", 26 + 10, 50),
            ("가\n\nA", 13 + 10, 70),            # a blank line keeps its place
            ("한글\n", 26 + 10, 30),             # a final line feed ends the last line
            ("", 10, 10),
        ]
        for text, width, height in cases:
            with self.subTest(text=text):
                w, h, _ = picture(text)
                self.assertEqual((w, h), (width, height))

    def test_lines_start_at_five_and_twenty_apart(self):
        _, _, rows = picture("가\n가")
        x0, y0, _, y1 = ink_box(rows)
        self.assertGreaterEqual(x0, 5)
        self.assertGreaterEqual(y0, 5)
        self.assertLessEqual(y1, 25 + 13)
        first = [row[5:17] for row in rows[5:19]]
        second = [row[5:17] for row in rows[25:39]]
        self.assertEqual(first, second)
        self.assertTrue(any(any(row) for row in first))


class Inputs(unittest.TestCase):
    def test_standard_input_and_argument_agree(self):
        text = "설치관리자 JDX/X 3.0"
        self.assertEqual(render(text).stdout, render(text=text.encode()).stdout)

    def test_johab_bytes_draw_like_the_utf8_text(self):
        cases = [
            (b"A\x88\x61", "A가"),
            (b"\xd0\x65\x8b\x69", "한글"),
            (b"\x88\x41", "ㄱ"),                 # a compatibility letter alone
        ]
        for raw, text in cases:
            with self.subTest(text=text):
                self.assertEqual(render("--johab", text=raw).stdout, render(text).stdout)

    def test_characters_without_a_johab_code_draw_as_question_marks(self):
        self.assertEqual(render("A€漢").stdout, render("A??").stdout)

    def test_scale_repeats_every_pixel(self):
        w, h, rows = picture("A한")
        sw, sh, scaled = picture("--scale", "3", "A한")
        self.assertEqual((sw, sh), (3 * w, 3 * h))
        expanded = [[v for v in row for _ in range(3)] for row in rows for _ in range(3)]
        self.assertEqual(scaled, expanded)


class Pieces(unittest.TestCase):
    def test_one_line_per_jamo_with_its_variants(self):
        width, height, rows = picture("--pieces")
        self.assertEqual((width, height), (13 * 13 + 10, 20 * (19 + 25 + 27) + 10))

    def test_a_letter_alone_is_its_first_piece(self):
        _, _, pieces = picture("--pieces")
        for letter, line in (("ㄱ", 0), ("ㅎ", 18), ("ㅏ", 19), ("ㅣ", 19 + 20)):
            with self.subTest(letter=letter):
                _, _, alone = picture(letter)
                top = 5 + 20 * line
                drawn = [row[5:17] for row in pieces[top:top + 14]]
                self.assertEqual(drawn, [row[5:17] for row in alone[5:19]])
                self.assertTrue(any(any(row) for row in drawn))


class Refusals(unittest.TestCase):
    def test_bad_options(self):
        for args in (["--scale", "0"], ["--scale", "17"], ["--scale", "2x"], ["--scale"],
                     ["--bold", "A"], ["A", "B"], ["--pieces", "A"], ["--pieces", "--johab"]):
            with self.subTest(args=args):
                result = render(*args, text=b"")
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                self.assertTrue(result.stderr)

    def test_overlong_text(self):
        result = render(text=b"A" * ((1 << 20) + 1))
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, b"")
        self.assertIn(b"longer", result.stderr)


if __name__ == "__main__":
    unittest.main()
