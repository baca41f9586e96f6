"""The kit's own build (./kit serve, the installer's medium): its programs
are static position-independent executables, hardened by the compiler
as the package's are."""
import os
import subprocess
import unittest

BIN = os.environ.get("ZEL_BIN", "")
PROGRAMS = ("nph-jdx2html", "nph-lsjdx", "nph-lsupload", "nph-image", "nph-viewfile", "jdx-export")


def readelf(option, path):
    return subprocess.run(["readelf", option, "-W", path], check=True, stdout=subprocess.PIPE, text=True).stdout


class StaticPie(unittest.TestCase):
    def test_every_program_is_static_pie_and_hardened(self):
        for name in PROGRAMS:
            path = os.path.join(BIN, name)
            with self.subTest(program=name):
                self.assertIn("DYN (Position-Independent Executable file)", readelf("-h", path))
                self.assertNotIn("Requesting program interpreter", readelf("-l", path))
                dynamic = readelf("-d", path)
                self.assertNotIn("(NEEDED)", dynamic)
                self.assertIn("Flags: NOW PIE", dynamic)
                self.assertIn("GNU_RELRO", readelf("-l", path))
                symbols = readelf("-s", path)
                self.assertIn("__stack_chk_fail", symbols)
                self.assertRegex(symbols, r"__\w+_chk\b(?<!__stack_chk)")  # fortified calls

    def test_every_program_runs(self):
        env = {k: v for k, v in os.environ.items() if k != "GATEWAY_INTERFACE"}
        for name in PROGRAMS:
            with self.subTest(program=name):
                done = subprocess.run([os.path.join(BIN, name), "--version"], env=env,
                                      stdout=subprocess.PIPE, text=True, timeout=30)
                self.assertEqual(done.returncode, 0)
                self.assertTrue(done.stdout.startswith(name + " "), done.stdout)


if __name__ == "__main__":
    unittest.main()
