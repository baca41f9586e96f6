"""nph-lsjdx and nph-lsupload run as a web server runs them, on a scratch tree:
CGI environment, exact bytes out."""
import atexit
import calendar
import os
import shutil
import struct
import subprocess
import tempfile
import unittest

from harness import BIN, CSP_LINE, Site, euc, jdxbuild

LSJDX = os.path.join(BIN, "nph-lsjdx")
LSUPLOAD = os.path.join(BIN, "nph-lsupload")
HTTP_HEADER = b"HTTP/1.0 200 OK\nContent-type: text/html; charset=EUC-KR\n" + CSP_LINE + b"\n"
NOT_FOUND = (b"HTTP/1.0 404 Not Found\nContent-type: text/html; charset=EUC-KR\n" + CSP_LINE + b"\n"
             b"<HTML><HEAD><TITLE>404 Not Found</TITLE></HEAD><BODY>Not Found</BODY></HTML>\n")
NO_UPLOAD_DIR = euc("upload 디렉토리가 없습니다!\n")
NO_AUTHOR = euc("지은이 없음")

# Listings show local time; the tests run in Seoul time, nine hours ahead.
TZ = "KST-9"
MARCH_1998 = calendar.timegm((1998, 3, 5, 0, 7, 0))  # 98/03/05 09:07 in Seoul
JANUARY_2000 = calendar.timegm((2000, 1, 1, 18, 4, 0))  # 00/01/02 03:04 in Seoul
DATE_1998 = b"98/03/05 09:07"
DATE_2000 = b"00/01/02 03:04"
NOBODY = 65534


def drop_to_nobody():
    os.setgid(NOBODY)
    os.setuid(NOBODY)


_REACHABLE_COPIES = {}


def reachable_copy(program):
    """The program copied into a folder every user can enter: the build may
    lie in a checkout that others cannot (a home folder of mode 0700)."""
    if program not in _REACHABLE_COPIES:
        folder = tempfile.mkdtemp(prefix="zel-lister-")
        os.chmod(folder, 0o755)
        atexit.register(shutil.rmtree, folder, True)
        copy = os.path.join(folder, os.path.basename(program))
        shutil.copy2(program, copy)
        os.chmod(copy, 0o755)
        _REACHABLE_COPIES[program] = copy
    return _REACHABLE_COPIES[program]


def run(program, site, path_info=None, translated=None, query=None, style=None, as_nobody=False):
    # The server passes its document root, which counts when the style file names none.
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "REQUEST_METHOD": "GET", "TZ": TZ,
           "ZELCGI_STY": style if style is not None else site.style_path, "DOCUMENT_ROOT": site.root,
           "GATEWAY_INTERFACE": "CGI/1.1", "SERVER_PROTOCOL": "HTTP/1.0"}
    for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
        if key in os.environ:
            env[key] = os.environ[key]
    for key, value in (("PATH_INFO", path_info), ("PATH_TRANSLATED", translated), ("QUERY_STRING", query)):
        if value is not None:
            env[key] = value
    # Permissions do not stop root, so unreadable directories are read as nobody.
    drop = drop_to_nobody if as_nobody and os.geteuid() == 0 else None
    if drop is not None:
        program = reachable_copy(program)
    proc = subprocess.run([program], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=60, preexec_fn=drop)
    return proc


def page(body=b"", attrs=b""):
    return HTTP_HEADER + b"<HTML>\n\n<BODY " + attrs + b" >\n" + body + b"</BODY>\n</HTML>\n"


def table(rows, parent=b"/cgi-bin/nph-lsjdx/"):
    """The table; its first row leads to the parent folder (none at the top)."""
    up = dir_row(parent, b"..", b"back.gif") if parent else b""
    return b"<font SIZE=-1>\n<table border=0 cellspacing=1>\n<tr>\n" + up + b"".join(rows) + b"</table></font>"


def icon(name):
    return b'<IMG ALIGN=absbottom BORDER=0 SRC="/icons/' + name + b'" ALT="">'


def dir_row(href, text, picture=b"folder.gif"):
    return (b"<tr>\n<td>\n" + icon(picture) + b"</td>\n<td>\n"
            b'<a href="' + href + b'"> ' + text + b" </a>\n</td>\n<tr>\n")


def file_row(delete, href, text, size, date=DATE_1998, cells=b""):
    picture = (b"layout.gif" if b"/nph-jdx2html/" in href else b"image2.gif" if b"/nph-image/" in href
               else b"text.gif")
    return (b'<tr>\n<td>\n<a href="' + delete + b'">\n' + icon(picture) + b"</a><td>\n"
            b'<a href="' + href + b'"> ' + text + b" </a>\n"
            b"<td align=right> " + size + b"K\n<td> " + date + b" \n" + cells)


def cells(title, author):
    return b"<td>" + title + b"</td><td>" + author + b"</td>"


def size_text(length):
    """The size column: bytes / 1024 in single precision, one decimal."""
    return b"%.1f" % struct.unpack("f", struct.pack("f", length / 1024.0))[0]


def make(path, data=b"", mtime=MARCH_1998):
    with open(path, "wb") as f:
        f.write(data)
    os.utime(path, (mtime, mtime))


class ListerCase(unittest.TestCase):
    def setUp(self):
        self.site = Site()
        # Registered first, so it runs after the cleanups a test adds.
        self.addCleanup(self.site.close)
        self.docs = os.path.join(self.site.root, "docs")

    def listing(self, *args, program=LSJDX, **kw):
        proc = run(program, self.site, *args, **kw)
        self.assertEqual((proc.returncode, proc.stderr), (0, b""))
        return proc.stdout

    def order(self, folder):
        """Entry names as listed: folders (and links) first, then by name;
        names with a leading dot are not listed."""
        folder = os.fsencode(folder)
        names = [n for n in os.listdir(folder) if not n.startswith(b".")]

        def is_folder(n):
            path = os.path.join(folder, n)
            return os.path.islink(path) or os.path.isdir(path)
        return sorted(names, key=lambda n: (not is_folder(n), n))


class EntryKindsTest(ListerCase):
    """One tree holding every kind of entry, listed with and without a query."""

    def build_tree(self):
        d = self.docs
        os.mkdir(os.path.join(d, "sub"))
        os.utime(os.path.join(d, "sub"), (MARCH_1998, MARCH_1998))
        os.symlink("a.jdx", os.path.join(d, "link-to-file"))
        os.symlink("nowhere", os.path.join(d, "dangling"))
        os.mkfifo(os.path.join(d, "pipe.jdx"))
        docs = {
            "a.jdx": {"version": "3.0", "title": "한글 제목", "author": "홍길동"},
            "untitled.JDX": {"version": "2.0"},
            "form.Frm": {"version": "2.1", "title": "<양식>&", "author": "x"},
        }
        for name, desc in docs.items():
            make(os.path.join(d, name), jdxbuild.build(desc))
        for name, length in (("notes.jdx", 40), ("report.old.jdx", 10), ("PICTURE.GIF", 1536), ("x.bmp", 1),
                             ("y.Pcx", 2048), ("z.jpeg", 3), ("photo.jpg", 4), ("gif", 5),
                             ("archive.gif.txt", 6), (".jdx", 7)):
            make(os.path.join(d, name), b"text\n" * (length // 5) + b"t" * (length % 5))
        make(os.path.join(d, "README"), b"", JANUARY_2000)
        # What the server protects is not listed.
        make(os.path.join(d, ".htpasswd"), b"admin:x\n")
        os.mkdir(os.path.join(d, ".git"))

    def expected_row(self, name, query, cgi=b"/cgi-bin"):
        path = os.path.join(self.docs, name)
        st = os.lstat(path)
        q = b"?" + query if query else b""
        text = name.encode()
        if name in ("sub", "link-to-file", "dangling"):
            return dir_row(cgi + b"/nph-lsjdx/docs/" + text + b"/" + q, text)
        if name == "pipe.jdx":
            return b""
        size = size_text(st.st_size)
        date = DATE_2000 if name == "README" else DATE_1998
        delete = cgi + b"/nph-delfile/docs/" + text
        summary = {"a.jdx": cells(euc("한글 제목"), euc("홍길동")),
                   "untitled.JDX": cells(b"Untitled", NO_AUTHOR),
                   "form.Frm": cells(euc("&lt;양식&gt;&amp;"), b"x")}
        if name in summary or name in ("notes.jdx", ".jdx"):
            return file_row(delete, cgi + b"/nph-jdx2html/docs/" + text + q, text, size, date,
                            summary.get(name, b""))
        picture = name in ("PICTURE.GIF", "x.bmp", "y.Pcx", "z.jpeg")
        program = cgi + (b"/nph-image" if picture else b"/nph-viewfile")
        return file_row(delete, program + b"/docs/" + text, text, size, date)

    def test_every_kind_and_link_form(self):
        self.build_tree()
        for path_info, query in (("/docs", None), ("/docs/", "mode=para"), ("/docs", "")):
            with self.subTest(path_info=path_info, query=query):
                out = self.listing(path_info, self.docs, query)
                rows = [self.expected_row(os.fsdecode(n), (query or "").encode()) for n in self.order(self.docs)]
                parent = b"/cgi-bin/nph-lsjdx/" + (b"?" + query.encode() if query else b"")
                self.assertEqual(out, page(table(rows, parent)))

    def test_style_gives_cgi_path_and_body_attributes(self):
        self.build_tree()
        self.site.write_style("CGI_PATH = /zel/cgi\nbgcolor = #000066\nTEXT=#e6e8fa\nALINK = red\n")
        out = self.listing("/docs", self.docs)
        rows = [self.expected_row(os.fsdecode(n), b"", b"/zel/cgi") for n in self.order(self.docs)]
        self.assertEqual(out, page(table(rows, b"/zel/cgi/nph-lsjdx/"), b" BGCOLOR=#000066 TEXT=#e6e8fa ALINK=red"))
        missing = os.path.join(self.site.root, "missing.sty")
        out = self.listing("/docs", self.docs, style=missing)
        rows = [self.expected_row(os.fsdecode(n), b"") for n in self.order(self.docs)]
        self.assertEqual(out, page(table(rows)))

    def test_without_path_info_links_start_at_the_root(self):
        os.mkdir(os.path.join(self.docs, "sub"))
        make(os.path.join(self.docs, "t.txt"), b"x")
        make(os.path.join(self.site.root, "t.txt"), b"x")
        for path_info in (None, "/"):
            with self.subTest(path_info=path_info):
                out = self.listing(path_info, self.docs)
                self.assertIn(b'<a href="/cgi-bin/nph-lsjdx/docs/"> docs </a>\n', out)
                self.assertIn(b'<a href="/cgi-bin/nph-viewfile/t.txt"> t.txt </a>\n', out)
                self.assertIn(b'<a href="/cgi-bin/nph-delfile/t.txt">\n', out)
                self.assertNotIn(b"back.gif", out)  # no parent above the top


class SummaryCellsTest(ListerCase):
    """Title and author come from the summary alone: a document cut right after
    its summary still shows them, one cut a byte earlier does not."""

    CASES = [
        # name, document, cells
        ("v20.jdx", {"version": "2.0", "title": "보고서", "author": "김철수"},
         cells(euc("보고서"), euc("김철수"))),
        ("v21.jdx", {"version": "2.1", "author": "이영희"}, cells(b"Untitled", euc("이영희"))),
        ("v30.jdx", {"version": "3.0", "title": "Plan"}, cells(b"Plan", NO_AUTHOR)),
        ("zip.jdx", {"version": "3.0", "title": "z", "author": "y", "compress": True,
                     "paragraphs": [{"text": "본문"}]}, cells(b"z", b"y")),
        ("cut1166.jdx", {"version": "3.0", "title": "t", "author": "a", "truncate": 1166}, cells(b"t", b"a")),
        ("cut1165.jdx", {"version": "3.0", "title": "t", "author": "a", "truncate": 1165}, b""),
        ("refused.jdx", {"version": "3.0", "title": "t", "refused": 1}, b""),
        ("badsig.jdx", {"version": "2.1", "title": "t",
                        "signature_override": "4a445820446f63756d656e742046696c652056322e3130201a0102030406"}, b""),
        ("empty.jdx", None, b""),
    ]

    def test_title_and_author_cells(self):
        for name, desc, _ in self.CASES:
            make(os.path.join(self.docs, name), jdxbuild.build(desc) if desc else b"")
        out = self.listing("/docs", self.docs)
        expected = dict((name, c) for name, _, c in self.CASES)
        rows = []
        for n in self.order(self.docs):
            size = size_text(os.path.getsize(os.path.join(self.docs, os.fsdecode(n))))
            rows.append(file_row(b"/cgi-bin/nph-delfile/docs/" + n, b"/cgi-bin/nph-jdx2html/docs/" + n, n, size,
                                 cells=expected[os.fsdecode(n)]))
        self.assertEqual(out, page(table(rows)))


# Bytes 0x01 to 0xFF but "/", and not starting with a dot.
EVERY_BYTE = bytes(b for b in range(0x30, 0x100) if b != 0x2F) + bytes(b for b in range(1, 0x30) if b != 0x2F)


class NamesAreDataTest(ListerCase):
    """Names that would break a link or inject markup link to themselves."""

    CASES = [
        # name, href segment, link text
        (b"a b.txt", b"a%20b.txt", b"a b.txt"),
        (b'q"uote\'s.txt', b"q%22uote%27s.txt", b"q&quot;uote's.txt"),
        (b"<b>.txt", b"%3Cb%3E.txt", b"&lt;b&gt;.txt"),
        (b"100%.txt", b"100%25.txt", b"100%.txt"),
        (b"a#b?c=d&e.gif", b"a%23b%3Fc%3Dd%26e.gif", b"a#b?c=d&amp;e.gif"),
        ("한글.txt".encode("euc_kr"), b"%C7%D1%B1%DB.txt", "한글.txt".encode("euc_kr")),
        (b"~keep-this_.txt", b"~keep-this_.txt", b"~keep-this_.txt"),
        (b"tab\there.txt", b"tab%09here.txt", b"tab\there.txt"),
        # Names in UTF-8, as today's systems store them: the text in EUC-KR,
        # or as character references where EUC-KR has none; the href keeps
        # the name's own bytes.
        ("한글.txt".encode(), b"%ED%95%9C%EA%B8%80.txt", "한글.txt".encode("euc_kr")),
        ("é漢<.txt".encode(), b"%C3%A9%E6%BC%A2%3C.txt", b"&#233;&#28450;&lt;.txt"),
        ("똠방각하.txt".encode(), b"%EB%98%A0%EB%B0%A9%EA%B0%81%ED%95%98.txt",
         b"&#46624;" + "방각하.txt".encode("euc_kr")),
        (b"\xed\xa0\x80.txt", b"%ED%A0%80.txt", b"\xed\xa0\x80.txt"),  # a surrogate: not UTF-8
        # Every byte a name can hold, taken as EUC-KR (it is no UTF-8).
        (EVERY_BYTE, b"".join(bytes([b]) if chr(b).isalnum() and b < 128 or b in b"-._~" else b"%%%02X" % b
                              for b in EVERY_BYTE),
         EVERY_BYTE.replace(b"&", b"&amp;").replace(b"<", b"&lt;").replace(b">", b"&gt;").replace(b'"', b"&quot;")),
    ]

    def test_file_names_in_hrefs_and_link_text(self):
        for name, _, _ in self.CASES:
            make(os.path.join(os.fsencode(self.docs), name), b"x")
        out = self.listing("/docs", self.docs, "mode=para")
        by_name = dict((name, (href, text)) for name, href, text in self.CASES)
        rows = []
        for n in self.order(self.docs):
            href, text = by_name[n]
            program = b"/cgi-bin/nph-image" if n.endswith(b".gif") else b"/cgi-bin/nph-viewfile"
            rows.append(file_row(b"/cgi-bin/nph-delfile/docs/" + href, program + b"/docs/" + href, text, b"0.0"))
        self.assertEqual(out, page(table(rows, b"/cgi-bin/nph-lsjdx/?mode=para")))

    def test_directory_path_and_query_cannot_break_out(self):
        folder = os.path.join(self.docs, "my docs")
        os.mkdir(folder)
        os.mkdir(os.path.join(folder, "sub dir"))
        make(os.path.join(folder, "r&d.jdx"), jdxbuild.build({"version": "3.0", "title": "<i>"}))
        out = self.listing("/docs/my docs", folder, 'mode=para&x="><script>')
        q = b"?mode=para&x=%22%3E%3Cscript%3E"
        parent = b"/cgi-bin/nph-lsjdx/docs/" + q
        rows = {b"sub dir": dir_row(b"/cgi-bin/nph-lsjdx/docs/my%20docs/sub%20dir/" + q, b"sub dir"),
                b"r&d.jdx": file_row(b"/cgi-bin/nph-delfile/docs/my%20docs/r%26d.jdx",
                                     b"/cgi-bin/nph-jdx2html/docs/my%20docs/r%26d.jdx" + q, b"r&amp;d.jdx",
                                     size_text(os.path.getsize(os.path.join(folder, "r&d.jdx"))),
                                     cells=cells(b"&lt;i&gt;", NO_AUTHOR))}
        self.assertEqual(out, page(table([rows[n] for n in self.order(folder)], parent)))


class LimitsTest(ListerCase):
    """Values that do not fit their buffers are left out, never cut."""

    def test_path_info_and_query_length(self):
        for folder in ("a" * 253, "a" * 254, "docs"):
            os.makedirs(os.path.join(self.site.root, folder), exist_ok=True)
            make(os.path.join(self.site.root, folder, "t.txt"), b"x")
        listed = lambda path_info, query: file_row(  # noqa: E731
            b"/cgi-bin/nph-delfile" + path_info.encode() + b"/t.txt",
            b"/cgi-bin/nph-viewfile" + path_info.encode() + b"/t.txt", b"t.txt", b"0.0")
        cases = [
            # PATH_INFO, QUERY_STRING, listed
            ("/" + "a" * 253, None, True),       # 254 bytes and the added "/" fill the 255
            ("/" + "a" * 254, None, False),      # the added "/" would be the 256th byte
            ("/" + "a" * 253 + "/", None, True),  # ends in "/" already: nothing added
            ("/docs", "q" * 255, True),
            ("/docs", "q" * 256, False),
        ]
        for path_info, query, ok in cases:
            with self.subTest(path_info=len(path_info), query=len(query or "")):
                out = self.listing(path_info, None, query)
                parent = b"/cgi-bin/nph-lsjdx/" + (b"?" + query.encode() if query else b"")
                self.assertEqual(out, page(table([listed(path_info.rstrip("/"), query)], parent) if ok else b""))

    def test_entry_paths_longer_than_511_bytes_are_skipped(self):
        path_info = "/" + "d" * 200 + "/" + "e" * 50
        folder = self.site.root + path_info
        os.makedirs(folder)
        fits, too_long = "f" * (510 - len(folder)), "g" * (511 - len(folder))  # 511 bytes with "/", then 512
        self.assertLessEqual(len(too_long), 255)
        make(os.path.join(folder, fits), b"x")
        make(os.path.join(folder, too_long), b"x")
        out = self.listing(path_info)
        n = fits.encode()
        p = path_info.encode()
        self.assertEqual(out, page(table([file_row(b"/cgi-bin/nph-delfile" + p + b"/" + n,
                                                   b"/cgi-bin/nph-viewfile" + p + b"/" + n, n, b"0.0")],
                                         b"/cgi-bin/nph-lsjdx/" + b"d" * 200 + b"/")))


class UnlistableTest(ListerCase):
    def test_unlistable_and_missing_folders(self):
        # The folder PATH_INFO names: one that cannot be opened or searched
        # gives an empty page; one that is not there, or no folder, a 404.
        os.chmod(self.site.root, 0o755)
        for folder, mode in (("locked", 0o000), ("unsearchable", 0o644)):
            path = os.path.join(self.site.root, folder)
            os.mkdir(path)
            make(os.path.join(path, "t.txt"), b"x")
            os.chmod(path, mode)
            self.addCleanup(os.chmod, path, 0o755)
        os.chmod(self.site.style_path, 0o644)
        for path_info in ("/locked", "/unsearchable/", "/missing/", "/zelcgi.sty"):
            with self.subTest(path_info=path_info):
                proc = run(LSJDX, self.site, path_info, as_nobody=True)
                if "missing" in path_info or "sty" in path_info:
                    self.assertEqual((proc.stdout, proc.stderr),
                                     (NOT_FOUND, b"nph-lsjdx: " + path_info.encode() + b": not found\n"))
                else:
                    self.assertEqual((proc.stdout, proc.stderr), (page(), b""))


class UploadListerTest(ListerCase):
    def setUp(self):
        super().setUp()
        self.upload = os.path.join(self.docs, "up")
        os.mkdir(self.upload)
        make(os.path.join(self.upload, "a.jdx"), jdxbuild.build({"version": "2.1", "title": "올림"}))
        self.header = os.path.join(self.site.root, "uphead.html")
        self.footer = os.path.join(self.site.root, "upfoot.html")
        make(self.header, b"<H1>" + euc("올린 파일") + b" %s</H1>\n\0")
        make(self.footer, b"<HR>\n")

    def row(self):
        size = size_text(os.path.getsize(os.path.join(self.upload, "a.jdx")))
        return file_row(b"/cgi-bin/nph-delfile/docs/up/a.jdx", b"/cgi-bin/nph-jdx2html/docs/up/a.jdx", b"a.jdx",
                        size, cells=cells(euc("올림"), NO_AUTHOR))

    def table(self):
        return table([self.row()], b"/cgi-bin/nph-lsjdx/docs/")

    def test_upload_area_between_header_and_footer(self):
        self.site.write_style("UPLOAD_PATH = %s\nUPLOAD_HEADER = %s\nUPLOAD_FOOTER = %s\n"
                              % (self.upload, self.header, self.footer))
        # PATH_TRANSLATED is not what the upload build lists.
        out = self.listing("/docs/up", self.docs, program=LSUPLOAD)
        self.assertEqual(out, page(b"<H1>" + euc("올린 파일") + b" %s</H1>\n\0" + self.table() + b"<HR>\n"))

    def test_without_upload_path(self):
        cases = [
            ("UPLOAD_HEADER = %s\nUPLOAD_FOOTER = %s\n" % (self.header, self.footer),
             b"<H1>" + euc("올린 파일") + b" %s</H1>\n\0" + NO_UPLOAD_DIR + b"<HR>\n"),
            ("UPLOAD_FOOTER = %s/missing.html\n" % self.site.root, NO_UPLOAD_DIR),
        ]
        for style, body in cases:
            with self.subTest(style=style):
                self.site.write_style(style)
                self.assertEqual(self.listing("/docs/up", self.upload, program=LSUPLOAD), page(body))

    def test_missing_upload_path_is_not_found(self):
        missing = self.site.root + "/missing"
        self.site.write_style("UPLOAD_PATH = %s\nUPLOAD_FOOTER = %s\n" % (missing, self.footer))
        proc = run(LSUPLOAD, self.site, "/docs/up", self.upload)
        self.assertEqual((proc.stdout, proc.stderr), (NOT_FOUND, b"nph-lsupload: " + missing.encode() + b": not found\n"))


if __name__ == "__main__":
    unittest.main()
