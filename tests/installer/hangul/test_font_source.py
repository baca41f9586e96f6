"""The font generator on the glyph pictures: the checked-in pictures give
data of the format's sizes, and a malformed picture stops the build with
the file and line to fix, writing nothing."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")
GENERATOR = os.path.join(ROOT, "tools", "gen_font.py")
FONT = os.path.join(ROOT, "installer", "hangul", "font")


def replace_line(path, number, text):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    lines[number - 1] = text
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


def line_of(path, header):
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            if line.startswith(header):
                return n
    raise AssertionError(header)


class Generator(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.font = os.path.join(self.tmp, "font")
        shutil.copytree(FONT, self.font)
        self.output = os.path.join(self.tmp, "font_data.cpp")

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def generate(self):
        return subprocess.run([sys.executable, GENERATOR, self.font, self.output],
                              capture_output=True, text=True, timeout=60)

    def test_the_pictures_give_arrays_of_the_format_sizes(self):
        result = self.generate()
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(self.output, encoding="ascii") as f:
            sizes = dict(re.findall(r"const unsigned char (\w+)\[(\d+)\]", f.read()))
        self.assertEqual(sizes, {"kLatinSegment": "3774", "kWidthFile": "406", "kHangulSegment": "13334"})

    def test_malformed_pictures_are_refused_with_their_place(self):
        latin = os.path.join(self.font, "latin.txt")
        initials = os.path.join(self.font, "initials.txt")
        finals = os.path.join(self.font, "finals.txt")
        a = line_of(latin, "glyph 65 ")
        cases = [
            ("a Latin row of another width", latin, a + 3, "..#", "latin.txt"),
            ("a Latin glyph 14 pixels wide", latin, None, None, "latin.txt"),
            ("a stray character", initials, line_of(initials, "initial 1 variant 0") + 2, "...x........", "initials.txt"),
            ("a Hangul row 11 pixels wide", finals, line_of(finals, "final 5 variant 1") + 1, "...........", "finals.txt"),
            ("pieces out of order", initials, line_of(initials, "initial 2 variant 3"), "initial 2 variant 4", "initials.txt"),
            ("a Latin glyph missing", latin, a, "; glyph 65 gone", "latin.txt"),
        ]
        for what, path, number, text, name in cases:
            with self.subTest(what):
                shutil.rmtree(self.font)
                shutil.copytree(FONT, self.font)
                if number is None:  # every row of 'A' one pixel wider than 13
                    for row in range(a + 1, a + 15):
                        replace_line(path, row, "." * 14)
                else:
                    replace_line(path, number, text)
                result = self.generate()
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(name, result.stderr)
                self.assertFalse(os.path.exists(self.output))


if __name__ == "__main__":
    unittest.main()
