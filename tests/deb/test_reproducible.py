"""Two builds of the same source, in two folders, give the same packages
byte for byte."""
import filecmp
import glob
import os
import unittest

import package


class Reproducible(unittest.TestCase):
    def test_two_folders_give_identical_packages(self):
        first = package.first_build()
        second = os.path.join(package.DEB_DIR, "second-build")
        names = sorted(os.path.basename(p) for p in glob.glob(os.path.join(first, "zelcgi*.*deb")))
        self.assertIn(os.path.basename(package.deb_file()), names)
        self.assertEqual(names, sorted(os.path.basename(p) for p in glob.glob(os.path.join(second, "zelcgi*.*deb"))))
        for name in names:
            with self.subTest(package=name):
                self.assertTrue(filecmp.cmp(os.path.join(first, name), os.path.join(second, name), shallow=False),
                                "%s differs between %s and %s (diffoscope tells where)" % (name, first, second))


if __name__ == "__main__":
    unittest.main()
