"""Writef on a virtual X server: text drawn into a window and read back with
XGetImage equals, pixel for pixel, hangul-render's picture of the same text,
through the byte-string and the 16-bit Writef alike."""
import os
import select
import shutil
import subprocess
import unittest

BIN = os.environ.get("ZEL_BIN", os.path.join(os.path.dirname(__file__), "..", "..", "..", "build", "bin"))

TEXTS = [
    "설치관리자",
    "JDX/X 3.0은 젤소프트에서 개발한 유닉스용 워드 프로세서입니다.\n"
    "\n[설치]   JDX/X 3.0을 설치합니다.",
    "The quick brown fox jumps (0123456789) ~!@#$%^&*_+{}|:<>?",
    "ㄱ ㅏ 뷁 똠방각하 읽 닭 앉 값 없 괜찮아요",
]


def parse(data):
    """Rows of 0/1 pixels (1 black) of a P4 picture."""
    _, size, bits = data.split(b"\n", 2)
    width, height = map(int, size.split())
    stride = (width + 7) // 8
    return [[bits[y * stride + x // 8] >> (7 - x % 8) & 1 for x in range(width)] for y in range(height)]


class WritefOnXvfb(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not shutil.which("Xvfb"):
            raise unittest.SkipTest("Xvfb is not installed")
        read_end, write_end = os.pipe()
        cls.server = subprocess.Popen(
            # -noreset: a server that resets when its last client leaves refuses
            # the next one for a moment, and every probe is a new client.
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], 30)
            chunk = os.read(read_end, 16) if ready else b""
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip():
            cls.server.kill()
            cls.server.wait()
            raise AssertionError("Xvfb did not start")
        cls.env = dict(os.environ, DISPLAY=":" + number.decode().strip())

    @classmethod
    def tearDownClass(cls):
        cls.server.terminate()
        cls.server.wait(timeout=30)

    def probe(self, *args):
        result = subprocess.run([os.path.join(BIN, "writef-probe"), *args], env=self.env,
                                capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        return result.stdout

    def test_glyphs_are_drawn_opaque_in_their_boxes(self):
        # On a black window each glyph paints its whole box, 'A' 9 pixels wide
        # and a syllable 12 of its 13, 14 rows high; nothing else changes.
        drawn = parse(self.probe("--on-black", "A가나"))
        rendered = parse(subprocess.run([os.path.join(BIN, "hangul-render"), "A가나"],
                                        capture_output=True, check=True, timeout=60).stdout)
        boxes = [(5, 14), (14, 26), (27, 39)]
        for y, (row, expected) in enumerate(zip(drawn, rendered)):
            for x, (got, want) in enumerate(zip(row, expected)):
                inside = 5 <= y < 19 and any(a <= x < b for a, b in boxes)
                self.assertEqual(got, want if inside else 1, (x, y))

    def test_window_matches_the_render_tool(self):
        for text in TEXTS:
            expected = subprocess.run([os.path.join(BIN, "hangul-render"), text],
                                      capture_output=True, check=True, timeout=60).stdout
            with self.subTest(text=text[:20]):
                self.assertEqual(self.probe(text), expected)
                self.assertEqual(self.probe("--wide", text), expected)


if __name__ == "__main__":
    unittest.main()
