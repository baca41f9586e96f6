"""hangul-keys, run as a user runs it: key streams in, UTF-8 text out.

The key sequences are computed here from the Unicode decomposition of the
text, through small tables of the key (or keys) of every jamo in each
layout, so that the automaton is checked against the keyboards and not
against its own tables.
"""

import os
import random
import re
import subprocess
import unicodedata
import unittest
from pathlib import Path

BIN = Path(os.environ.get("ZEL_BIN", "build/bin"))
HERE = Path(__file__).resolve().parent
SWITCH = b"\x0e"
BACKSPACE = b"\x08"

# Keys of every jamo, in the order of the Unicode decomposition
# (initials from U+1100, medials from U+1161, finals from U+11A8).
# Compound vowels and double finals typed as their two parts.
TWO_SET = {
    "initials": [("ㄱ", "r"), ("ㄲ", "R"), ("ㄴ", "s"), ("ㄷ", "e"), ("ㄸ", "E"),
                 ("ㄹ", "f"), ("ㅁ", "a"), ("ㅂ", "q"), ("ㅃ", "Q"), ("ㅅ", "t"),
                 ("ㅆ", "T"), ("ㅇ", "d"), ("ㅈ", "w"), ("ㅉ", "W"), ("ㅊ", "c"),
                 ("ㅋ", "z"), ("ㅌ", "x"), ("ㅍ", "v"), ("ㅎ", "g")],
    "medials": [("ㅏ", "k"), ("ㅐ", "o"), ("ㅑ", "i"), ("ㅒ", "O"), ("ㅓ", "j"),
                ("ㅔ", "p"), ("ㅕ", "u"), ("ㅖ", "P"), ("ㅗ", "h"), ("ㅘ", "hk"),
                ("ㅙ", "ho"), ("ㅚ", "hl"), ("ㅛ", "y"), ("ㅜ", "n"), ("ㅝ", "nj"),
                ("ㅞ", "np"), ("ㅟ", "nl"), ("ㅠ", "b"), ("ㅡ", "m"), ("ㅢ", "ml"),
                ("ㅣ", "l")],
    "finals": [("ㄱ", "r"), ("ㄲ", "R"), ("ㄳ", "rt"), ("ㄴ", "s"), ("ㄵ", "sw"),
               ("ㄶ", "sg"), ("ㄷ", "e"), ("ㄹ", "f"), ("ㄺ", "fr"), ("ㄻ", "fa"),
               ("ㄼ", "fq"), ("ㄽ", "ft"), ("ㄾ", "fx"), ("ㄿ", "fv"), ("ㅀ", "fg"),
               ("ㅁ", "a"), ("ㅂ", "q"), ("ㅄ", "qt"), ("ㅅ", "t"), ("ㅆ", "T"),
               ("ㅇ", "d"), ("ㅈ", "w"), ("ㅊ", "c"), ("ㅋ", "z"), ("ㅌ", "x"),
               ("ㅍ", "v"), ("ㅎ", "g")],
}

# The 3-set layout: initials, vowels and finals on keys of their own;
# double initials by repeating the key.
THREE_SET = {
    "initials": [("ㄱ", "k"), ("ㄲ", "kk"), ("ㄴ", "h"), ("ㄷ", "u"), ("ㄸ", "uu"),
                 ("ㄹ", "y"), ("ㅁ", "i"), ("ㅂ", ";"), ("ㅃ", ";;"), ("ㅅ", "n"),
                 ("ㅆ", "nn"), ("ㅇ", "j"), ("ㅈ", "l"), ("ㅉ", "ll"), ("ㅊ", "o"),
                 ("ㅋ", "0"), ("ㅌ", "'"), ("ㅍ", "p"), ("ㅎ", "m")],
    "medials": [("ㅏ", "f"), ("ㅐ", "r"), ("ㅑ", "6"), ("ㅒ", "R"), ("ㅓ", "t"),
                ("ㅔ", "c"), ("ㅕ", "e"), ("ㅖ", "7"), ("ㅗ", "v"), ("ㅘ", "vf"),
                ("ㅙ", "vr"), ("ㅚ", "vd"), ("ㅛ", "4"), ("ㅜ", "b"), ("ㅝ", "bt"),
                ("ㅞ", "bc"), ("ㅟ", "bd"), ("ㅠ", "5"), ("ㅡ", "g"), ("ㅢ", "8"),
                ("ㅣ", "d")],
    "finals": [("ㄱ", "x"), ("ㄲ", "F"), ("ㄳ", "xq"), ("ㄴ", "s"), ("ㄵ", "s!"),
               ("ㄶ", "S"), ("ㄷ", "A"), ("ㄹ", "w"), ("ㄺ", "D"), ("ㄻ", "C"),
               ("ㄼ", "w3"), ("ㄽ", "wq"), ("ㄾ", "wW"), ("ㄿ", "wQ"), ("ㅀ", "V"),
               ("ㅁ", "z"), ("ㅂ", "3"), ("ㅄ", "X"), ("ㅅ", "q"), ("ㅆ", "2"),
               ("ㅇ", "a"), ("ㅈ", "!"), ("ㅊ", "Z"), ("ㅋ", "E"), ("ㅌ", "W"),
               ("ㅍ", "Q"), ("ㅎ", "1")],
}

JAMO_BLOCKS = (("initials", 0x1100), ("medials", 0x1161), ("finals", 0x11A8))


def jamo_keys(layout, jamo):
    for part, first in JAMO_BLOCKS:
        index = ord(jamo) - first
        if 0 <= index < len(layout[part]):
            return layout[part][index][1]
    raise ValueError(f"no key for {jamo!r}")


def hangul_keys(layout, ch):
    """Keys of a syllable (from its decomposition) or of a lone letter."""
    if "\uac00" <= ch <= "\ud7a3":
        jamo = unicodedata.normalize("NFD", ch)
    else:
        jamo = unicodedata.normalize("NFKC", ch)  # letter → its jamo
    return "".join(jamo_keys(layout, j) for j in jamo)


def keys_for_text(text, layout=TWO_SET):
    """Keys that type text; runs of Latin letters typed in English state."""
    keys = bytearray()
    for run in re.split(r"([A-Za-z]+)", text):
        if run.isascii() and run.isalpha():
            keys += SWITCH + run.encode() + SWITCH
            continue
        for ch in run:
            keys += (ch if ch.isascii() else hangul_keys(layout, ch)).encode()
    return bytes(keys)


def run(keys, *args):
    return subprocess.run([BIN / "hangul-keys", *args], input=keys,
                          capture_output=True, timeout=120)


class RoundTrips(unittest.TestCase):
    SYLLABLES = [chr(c) for c in range(0xAC00, 0xD7A4)]

    def check_every_syllable(self, layout, flag):
        keys = b"".join(hangul_keys(layout, s).encode() + b" " for s in self.SYLLABLES)
        done = run(keys, "--layout", flag)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr, b"")
        typed = done.stdout.decode()
        wrong = [(s, t) for s, t in zip(self.SYLLABLES, typed.split(" ")) if s != t]
        self.assertEqual(wrong[:5], [])
        self.assertEqual(typed, " ".join(self.SYLLABLES) + " ")

    def test_every_syllable_two_set(self):
        self.check_every_syllable(TWO_SET, "2")

    def test_every_syllable_three_set(self):
        self.check_every_syllable(THREE_SET, "3")

    def test_korean_text_typed_as_one_stream(self):
        text = (HERE / "data" / "korean_text.txt").read_text(encoding="utf-8")
        self.assertGreater(text.count("\n"), 200)
        done = run(keys_for_text(text))
        self.assertEqual(done.returncode, 0, done.stderr)
        typed = done.stdout.decode()
        for line, (want, got) in enumerate(zip(text.splitlines(), typed.splitlines()), 1):
            self.assertEqual(got, want, f"line {line}")
        self.assertEqual(typed, text)

    def test_layout_is_two_set_unless_asked(self):
        self.assertEqual(run(b"dkssud").stdout.decode(), "안녕")
        self.assertEqual(run(b"jfshea", "--layout=3").stdout.decode(), "안녕")


class Driver(unittest.TestCase):
    def test_trace_shows_every_key(self):
        done = run(b"rks k" + SWITCH, "--trace")
        self.assertEqual(done.returncode, 0)
        self.assertEqual(done.stdout.decode(), "간 ㅏ")
        self.assertEqual(done.stderr.decode().splitlines(), [
            "key 0x72 r | out - | shown 8841 ㄱ",
            "key 0x6b k | out - | shown 8861 가",
            "key 0x73 s | out - | shown 8865 간",
            "key 0x20 SPACE | out 88 65 20 | shown 0000 -",
            "key 0x6b k | out - | shown 8461 ㅏ",
            "key 0x0e SWITCH | out 84 61 | shown 0000 -",
        ])

    def test_syllable_in_composition_is_kept_at_the_end(self):
        self.assertEqual(run(b"gks").stdout.decode(), "한")
        self.assertEqual(run(b"kf", "--layout", "3").stdout.decode(), "가")

    def test_codes_without_a_character_and_high_bytes(self):
        # A vowel then a final makes a code with no initial; bytes above
        # 0x7F pass through the automaton and name no character alone.
        self.assertEqual(run(b"kr \xff").stdout.decode(), "\ufffd \ufffd")

    def test_bad_arguments(self):
        for args in (["--layout", "4"], ["--layout"], ["--colour"], ["--layout=x"]):
            done = run(b"", *args)
            self.assertEqual(done.returncode, 2, args)
            self.assertIn(b"hangul-keys", done.stderr)
            self.assertEqual(done.stdout, b"")


class BadInput(unittest.TestCase):
    """Any byte stream ends normally with UTF-8 text; in the sanitizer build
    this is where an overflow or a bad index would show."""

    TEXT = re.compile(r"[\x00-\x7f\uac00-\ud7a3\u3131-\u3163\ufffd]*")

    def check(self, keys):
        for layout in ("2", "3"):
            done = run(keys, "--layout", layout)
            self.assertEqual(done.returncode, 0, done.stderr[-2000:])
            self.assertEqual(done.stderr, b"")
            self.assertTrue(self.TEXT.fullmatch(done.stdout.decode()), layout)

    def test_every_byte_value(self):
        self.check(bytes(range(256)) * 4 + bytes(reversed(range(256))) * 4)

    def test_long_random_stream(self):
        self.check(random.Random(13).randbytes(400_000))

    def test_random_layout_keys_with_backspaces_and_switches(self):
        rng = random.Random(8)
        alphabet = b"rRseEfaqQtTdwWczxvgkoiOjpuPhynbml" + b";'0/!123456789" + b"\x08" * 8 + b"\x0e\x1b .B<"
        self.check(bytes(rng.choice(alphabet) for _ in range(300_000)))

    def test_thousands_of_backspaces(self):
        self.check(b"rhkfr" + BACKSPACE * 5000 + b"kvfwq" + BACKSPACE * 5000 + b"dkfr")


if __name__ == "__main__":
    unittest.main()
