"""Pages as a reader sees them: headless Chromium loads a converted page, a
listing and a text view from the served site, and the text it decoded (the
pages' headers say EUC-KR) must be the samples' Korean text.  A screenshot of each is kept as an artifact."""
import json
import os
import re
import subprocess
import tempfile
import unittest
from html.parser import HTMLParser

import served

CHROMIUM = "/usr/bin/chromium"
# Headless, and nothing that reaches outside the machine.
FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--no-default-browser-check",
         "--disable-background-networking", "--disable-sync", "--disable-component-update",
         "--disable-default-apps", "--disable-extensions", "--disable-breakpad", "--disable-domain-reliability",
         "--metrics-recording-only", "--mute-audio", "--hide-scrollbars"]
SAMPLES = os.path.join(served.SOURCE, "site", "samples", "tree")


def setUpModule():
    if not os.path.exists(CHROMIUM):
        raise unittest.SkipTest("Chromium is not installed")
    served.start_module()


def chromium(profile, *args):
    """Chromium's standard output for one headless run with the profile
    folder given; a failing run fails the test."""
    proc = subprocess.run([CHROMIUM] + FLAGS + ["--user-data-dir=" + profile] + list(args),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    if proc.returncode != 0:
        raise AssertionError("chromium: status %d: %s" % (proc.returncode, proc.stderr[-2000:]))
    return proc.stdout


def sample(name):
    with open(os.path.join(SAMPLES, name), encoding="utf-8") as f:
        return json.load(f) if name.endswith(".json") else f.read()


class Text(HTMLParser):
    """The text of a page, blanks squeezed, and its title."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.parts, self.title, self.in_title = [], "", False

    def handle_starttag(self, tag, attrs):
        self.in_title = tag == "title"

    def handle_endtag(self, tag):
        self.in_title = False

    def handle_data(self, data):
        if self.in_title:
            self.title += data
        self.parts.append(data)

    def text(self):
        return re.sub(r"\s+", " ", " ".join(self.parts))


def squeeze(text):
    return re.sub(r"\s+", " ", text).strip()


class Browser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.site = served.SITE
        cls.profile = tempfile.mkdtemp(prefix="zel-chromium-")
        os.makedirs(served.ARTIFACTS, exist_ok=True)

    def chromium(self, *args):
        return chromium(self.profile, *args)

    def look(self, name, path, title, expected):
        url = "http://127.0.0.1:%d%s" % (self.site.port, path)
        dom = Text()
        dom.feed(self.chromium("--dump-dom", url).decode("utf-8"))
        text = dom.text()
        self.assertEqual(squeeze(dom.title), title)
        for piece in expected:
            self.assertIn(squeeze(piece), text)
        shot = os.path.join(served.ARTIFACTS, name + ".png")
        if os.path.exists(shot):
            os.unlink(shot)
        self.chromium("--screenshot=" + shot, "--window-size=1000,900", url)
        with open(shot, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")

    def test_converted_page(self):
        desc = sample("jdxdoc/welcome.jdx.json")
        self.look("converted", "/cgi-bin/nph-jdx2html/jdxdoc/welcome.jdx?mode=para", desc["title"], [
            "JDX 문서를 웹으로 읽습니다", "굵은 글씨", "큰 초록 글씨",
            "한자와 기호도 씁니다: 漢字 文書, ※ ★ ○ → ①.",
            "1997년 10월 9일 목요일 오후 2시 30분",
            "문서 목록",  # the page header, echoed from its own file
        ])

    def test_listing(self):
        if not self.site.has("nph-lsjdx"):
            self.skipTest("nph-lsjdx is not built")
        expected = []
        for name in sorted(os.listdir(os.path.join(SAMPLES, "jdxdoc"))):
            if name.endswith(".jdx.json"):
                desc = sample("jdxdoc/" + name)
                expected += [name[:-len(".json")], desc["title"], desc["author"]]
        self.look("listing", "/cgi-bin/nph-lsjdx/jdxdoc/", "", expected)

    def test_text_view(self):
        if not self.site.has("nph-viewfile"):
            self.skipTest("nph-viewfile is not built")
        lines = [line for line in sample("jdxdoc/readme.txt").splitlines() if line]
        self.look("text-view", "/cgi-bin/nph-viewfile/jdxdoc/readme.txt", "", lines)


if __name__ == "__main__":
    unittest.main()
