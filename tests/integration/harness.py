"""What the integration tests share: a scratch site with its style file, the
converter run as a web server runs it, and the pieces of the pages it writes."""
import atexit
import os
import shutil
import subprocess
import sys
import tempfile
import threading

SOURCE = os.environ.get("ZEL_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
BIN = os.environ.get("ZEL_BIN", os.path.join(SOURCE, "build", "bin"))
sys.path.insert(0, os.path.join(SOURCE, "tools"))
import jdxbuild  # noqa: E402,F401  (shared with the tests)

CONVERTER = os.path.join(BIN, "nph-jdx2html")
# Every answer of the programs carries the default policy: no script runs.
CSP_LINE = b"Content-Security-Policy: script-src 'none'; object-src 'none'; base-uri 'none'\n"
HTTP_HEADER = b"HTTP/1.0 200\nContent-type: text/html; charset=EUC-KR\n" + CSP_LINE + b"\n"
# The answer for a path that does not exist or is refused.
NOT_FOUND = (b"HTTP/1.0 404 Not Found\nContent-type: text/html; charset=EUC-KR\n" + CSP_LINE + b"\n"
             b"<HTML><HEAD><TITLE>404 Not Found</TITLE></HEAD><BODY>Not Found</BODY></HTML>\n")


def unreadable_line(path_info):
    """The line the converter writes to the server's error log for a
    document it cannot read."""
    return b"nph-jdx2html: " + path_info.encode() + b": not a readable JDX document\n"


START_ANCHOR = '<A NAME="[문서의 처음]"></A>'.encode("euc_kr")
PRE_META = b'<META NAME="GENERATOR" CONTENT="HTML document by JDX to HTML (JDX/CGI)">\n'
PARA_META = b'<META NAME="GENERATOR" CONTENT="HTML document by Jdxw 96">\n'


def euc(text):
    return text.encode("euc_kr")


def page(title, body=b"", para=False, body_attrs=b"", header=b"", footer=b""):
    """The page the converter writes around a body."""
    return (HTTP_HEADER + b"<HTML>\n<HEAD>\n" + (PARA_META if para else PRE_META) +
            b"<TITLE>" + title + b"</TITLE>\n</HEAD>\n" +
            b"\n<BODY " + body_attrs + b">\n" + header + (b"\n" if para else b"\n<PRE>") +
            START_ANCHOR + body + footer + b"\n</BODY>\n" + (b"" if para else b"\n</PRE>") +
            b"\n</HTML>\n")


class Site:
    """A document tree, a picture folder and a style file in a scratch folder."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="zel-site-")
        os.makedirs(os.path.join(self.root, "docs"))
        os.makedirs(os.path.join(self.root, "images"))
        self.style_path = os.path.join(self.root, "zelcgi.sty")
        self.write_style()

    def write_style(self, extra=""):
        with open(self.style_path, "w") as f:
            f.write("[ CGI STYLE ]\nDOCUMENT_ROOT = %s\nIMAGE_PATH = /images\n%s" % (self.root, extra))

    def add(self, name, data):
        path = os.path.join(self.root, "docs", name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


def run(site, path_info=None, translated=None, query=None, method="GET", body=None, style=None):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "REQUEST_METHOD": method,
           "ZELCGI_STY": style if style is not None else site.style_path,
           "GATEWAY_INTERFACE": "CGI/1.1", "SERVER_PROTOCOL": "HTTP/1.0"}
    for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
        if key in os.environ:
            env[key] = os.environ[key]
    if path_info is not None:
        env["PATH_INFO"] = path_info
    if translated is not None:
        env["PATH_TRANSLATED"] = translated
    if query is not None:
        env["QUERY_STRING"] = query
    if body is not None:
        env["CONTENT_LENGTH"] = str(len(body))
    proc = subprocess.run([CONVERTER], env=env, input=body if body is not None else None,
                          stdin=None if body is not None else subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    return proc


def font(text, size=3):
    """A run of text in the default character shape."""
    return b"<FONT SIZE=%d>" % size + text + b"</FONT>"


def p(text, **kw):
    """A paragraph description for the document builder."""
    d = {"text": text}
    d.update(kw)
    return d


def assert_every_truncation_fails_cleanly(test, site, data):
    """Every cut of the document answers with the HTTP header alone, and
    says so in the error log."""
    path = os.path.join(site.root, "docs", "t.jdx")
    for n in range(len(data)):
        with open(path, "wb") as f:
            f.write(data[:n])
        proc = run(site, "/docs/t.jdx", path)
        if (proc.returncode, proc.stdout, proc.stderr) != (0, HTTP_HEADER, unreadable_line("/docs/t.jdx")):
            test.fail("cut at %d: status %d, %r, %r" % (n, proc.returncode, proc.stdout[:200], proc.stderr))


def page_body(test, out):
    """The part of a converted page between the start anchor and the body's end."""
    test.assertTrue(out.startswith(HTTP_HEADER), out[:100])
    test.assertIn(START_ANCHOR, out, out)
    start = out.index(START_ANCHOR) + len(START_ANCHOR)
    return out[start:out.rindex(b"\n</BODY>\n")]


# Peak memory of one program run: a small compiled launcher forks, execs and
# waits for it and reports the peak resident size from wait4's rusage, so the
# memory of this Python process, which a child shares until it execs, never
# counts.
_LAUNCHER_C = r"""
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
int main(int argc, char **argv) {
  if (argc < 2) return 2;
  pid_t pid = fork();
  if (pid == 0) {
    execv(argv[1], argv + 1);
    _exit(127);
  }
  int status;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) return 2;
  fprintf(stderr, "\npeak-kib %ld status %d\n", usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return 0;
}
"""
_launcher_path = None


def _launcher():
    global _launcher_path
    if _launcher_path is None:
        folder = tempfile.mkdtemp(prefix="zel-peak-")
        source = os.path.join(folder, "peak.c")
        with open(source, "w") as f:
            f.write(_LAUNCHER_C)
        subprocess.check_call(["cc", "-O2", "-o", os.path.join(folder, "peak"), source])
        _launcher_path = os.path.join(folder, "peak")
        atexit.register(shutil.rmtree, folder, True)
    return _launcher_path


def cgi_env(extra):
    """The CGI environment of a request, with the sanitizers' options kept."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "GATEWAY_INTERFACE": "CGI/1.1",
           "SERVER_PROTOCOL": "HTTP/1.0"}
    for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
        if key in os.environ:
            env[key] = os.environ[key]
    env.update(extra)
    return env


def run_measured(program, env, feed=None, timeout=120, args=()):
    """Runs program with env (and the arguments args); feed, when given,
    yields the blocks of its standard input, written as they are made, so a
    body of any size is never held here. Returns (exit status, standard
    output, standard error, peak resident memory in KiB)."""
    read_end, write_end = os.pipe() if feed is not None else (None, None)
    proc = subprocess.Popen([_launcher(), program, *args], env=env,
                            stdin=read_end if feed is not None else subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    writer = None
    if feed is not None:
        os.close(read_end)

        def write_all():
            with open(write_end, "wb", buffering=0) as pipe:
                try:
                    for block in feed:
                        pipe.write(block)
                except BrokenPipeError:
                    pass
        writer = threading.Thread(target=write_all)
        writer.start()
    out, err = proc.communicate(timeout=timeout)
    if writer is not None:
        writer.join()
    err, _, report = err.rpartition(b"\npeak-kib ")
    peak, _, status = report.decode().split()
    return int(status), out, err, int(peak)
