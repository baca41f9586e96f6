#!/usr/bin/env python3
"""The README's gallery of the web-kit installation: the screenshots that
the installer's end-to-end test keeps, each cut to its dialog with a
margin of the background around it.

    tools/installer_gallery.py [BUILD]     (default: build)

reads BUILD/installer-artifacts/installer/0*.png and writes docs/installer/.
"""
import os
import sys

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SCREEN_W, SCREEN_H = 1024, 768
MARGIN = 24
# Screenshot -> face of the dialog it shows (width, height), as the test
# names and waits for them.
SHOTS = {
    "01-web-kit": (500, 20 * 6 + 131),
    "02-keyboard": (480, 20 * 8 + 111),
    "03-cgi-directory": (400, 20 + 161),
    "04-samples-directory": (400, 20 + 161),
    "05-finished": (450, 20 * 5 + 111),
}


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
    source = os.path.join(build, "installer-artifacts", "installer")
    out = os.path.join(ROOT, "docs", "installer")
    os.makedirs(out, exist_ok=True)
    for name, (width, height) in SHOTS.items():
        x, y = (SCREEN_W - width) // 2 + 1, (SCREEN_H - height) // 2 + 1
        box = (x - MARGIN, y - MARGIN, x + width + MARGIN, y + height + 33 + MARGIN)
        Image.open(os.path.join(source, name + ".png")).crop(box).save(os.path.join(out, name + ".png"),
                                                                        optimize=True)


if __name__ == "__main__":
    main()
