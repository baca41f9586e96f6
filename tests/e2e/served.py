"""The sample site served by a private Apache on a free loopback port, shared
by the tests of one module, and a plain HTTP/1.0 client for it."""
import os
import shutil
import signal
import socket
import sys
import tempfile
import unittest

SOURCE = os.environ.get("ZEL_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
BIN = os.environ.get("ZEL_BIN", os.path.join(SOURCE, "build", "bin"))
ARTIFACTS = os.environ.get("ZEL_ARTIFACTS", os.path.join(tempfile.gettempdir(), "zel-e2e-artifacts"))
sys.path.insert(0, os.path.join(SOURCE, "site"))
import sitebuild  # noqa: E402

# Stop on our own before the test runner's time limit, so that the server
# is always stopped by the cleanup below (it also dies with this process).
TIME_LIMIT = int(os.environ.get("ZEL_E2E_TIME_LIMIT", "500"))


class Site:
    """A laid-out sample site and its running server."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="zel-e2e-")
        self.proc = None
        self.serve(lambda port: sitebuild.layout(self.root, BIN, port))

    def serve(self, lay_out):
        """Lays the site out for a free port (lay_out(port) gives its paths)
        and starts Apache there, on another port if that one was taken in
        the meantime."""
        for attempt in range(5):
            self.paths = lay_out(sitebuild.free_port())
            try:
                self.proc = sitebuild.start(self.paths)
                break
            except RuntimeError:
                if attempt == 4 or "Address already in use" not in sitebuild.error_log(self.paths):
                    self.close()
                    raise
        self.port = self.paths["port"]

    def close(self):
        if self.proc is not None:
            sitebuild.stop(self.proc)
            self.proc = None
        shutil.rmtree(self.root, ignore_errors=True)

    def has(self, program):
        return program in self.paths["programs"]

    def file_of(self, path):
        """File-system path that the server maps a URL path to."""
        image = sitebuild.IMAGE_PATH + "/"
        if path.startswith(image):
            return os.path.join(self.paths["images"], path[len(image):])
        return os.path.join(self.paths["docroot"], path.lstrip("/"))

    def get(self, target, timeout=60):
        """(status, headers, body, raw answer) of GET target (bytes or str)."""
        raw = fetch(self.port, target, timeout)
        return parse(raw) + (raw,)

    def error_log(self):
        return sitebuild.error_log(self.paths)


def fetch(port, target, timeout=60):
    """The whole raw answer to GET target (bytes or str) from the server on
    127.0.0.1:port."""
    if isinstance(target, str):
        target = target.encode("latin-1")
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.sendall(b"GET " + target + b" HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n")
        chunks = []
        while True:
            data = s.recv(65536)
            if not data:
                break
            chunks.append(data)
    return b"".join(chunks)


def parse(raw):
    """Status, headers (lower-case names) and body of an HTTP answer whose
    lines end in LF (the programs) or CRLF (the server)."""
    ends = [i for i in (raw.find(b"\n\n"), raw.find(b"\r\n\r\n")) if i >= 0]
    if not ends:
        return 0, {}, b""
    end = min(ends)
    head = raw[:end].replace(b"\r\n", b"\n").split(b"\n")
    body = raw[end + (2 if raw[end:end + 2] == b"\n\n" else 4):]
    parts = head[0].split()
    status = int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else 0
    headers = {}
    for line in head[1:]:
        name, _, value = line.partition(b":")
        headers[name.strip().lower().decode("latin-1")] = value.strip().decode("latin-1")
    return status, headers, body


SITE = None


def _time_limit(signum, frame):
    raise TimeoutError("end-to-end tests ran over %d s" % TIME_LIMIT)


def start_module(site_class=None):
    """setUpModule: one server for the module (a Site, or the site_class
    given), stopped on every path."""
    global SITE
    if not os.path.exists(sitebuild.APACHE):
        raise unittest.SkipTest("Apache is not installed")
    signal.signal(signal.SIGALRM, _time_limit)
    signal.alarm(TIME_LIMIT)
    unittest.addModuleCleanup(stop_module)
    SITE = (site_class or Site)()
    return SITE


def stop_module():
    global SITE
    signal.alarm(0)
    if SITE is not None:
        SITE.close()
        SITE = None
