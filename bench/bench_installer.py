#!/usr/bin/env python3
"""The installer under Xvfb: time from start to the first dialog drawn, CPU
used while a dialog waits, and the web kit's copy time against tar -xf of
the same two archives in the same run.

    bench/bench_installer.py [--build DIR] [--runs N]

The first dialog counts as drawn when its first button shows the keyboard
focus (the last thing drawn), found by polling the screen every few
milliseconds, so the figure is an upper bound. The copy time runs from the
key that closes a directory dialog to the next dialog on the screen, for
the CGI archive and the sample archive, progress drawing included, less
the time the same key takes to bring up the next dialog when no work lies
between (measured in the same run); the baseline is tar -xf of the same
archives into scratch folders.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--build', default=os.path.join(ROOT, 'build'))
    parser.add_argument('--runs', type=int, default=5)
    args = parser.parse_args()
    os.environ.update(ZEL_BIN=os.path.join(os.path.abspath(args.build), 'bin'), ZEL_SOURCE_DIR=ROOT,
                      ZEL_ART=os.path.join(os.path.abspath(args.build), 'installer', 'toolkit', 'art'), ZEL_ARTIFACTS='')
    sys.path.insert(0, os.path.join(ROOT, 'tests', 'installer'))
    import test_installer as t  # noqa: E402  (the end-to-end tests' driver)

    server = t.XServer()
    try:
        first = [first_dialog(t, server) for _ in range(args.runs)]
        idle = idle_cpu(t, server)
        copies = [copy_times(t, server) for _ in range(args.runs)]
        switches = [switch_time(t, server) for _ in range(args.runs)]
    finally:
        server.stop()
    tar = [tar_times(t.Medium.get()) for _ in range(args.runs)]
    t.tearDownModule()

    print('first dialog drawn: median %.0f ms, best %.0f ms (goal <= 150 ms)'
          % (1000 * statistics.median(first), 1000 * min(first)))
    print('CPU while a dialog waits 10 s: %.3f s (goal < 0.1 s)' % idle)
    installer, baseline, switch = statistics.median(copies), statistics.median(tar), statistics.median(switches)
    # Each timed copy also closes one dialog and builds the next (the
    # progress window in between is part of the copy): that switch, timed
    # alone with no copy behind it, is taken off.
    net = installer - 2 * switch
    print('web-kit copy: installer %.0f ms key to next dialog, less 2 dialog switches of %.0f ms = %.0f ms; '
          'tar -xf %.0f ms: %.2fx (goal <= 2x; %.2fx without taking the switches off)'
          % (1000 * installer, 1000 * switch, 1000 * net, 1000 * baseline, net / baseline, installer / baseline))


def first_dialog(t, server):
    start = time.monotonic()
    run = t.Installer(server, ('-cgi',))
    try:
        while True:
            found = run.dialogs()
            if found and run._has_focus(run._children(found[0][0])[1][0]):
                return time.monotonic() - start
            if time.monotonic() - start > 20:
                raise RuntimeError('no dialog')
            time.sleep(0.002)
    finally:
        run.close()


def cpu_seconds(pid):
    with open('/proc/%d/stat' % pid) as f:
        fields = f.read().rsplit(')', 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')


def idle_cpu(t, server):
    run = t.Installer(server, ('-cgi',))
    try:
        run.wait_dialog(t.CGI_TYPE)
        before = cpu_seconds(run.proc.pid)
        time.sleep(10)
        return cpu_seconds(run.proc.pid) - before
    finally:
        run.close()


def copy_times(t, server):
    target = tempfile.mkdtemp(prefix='zel-bench-')
    run = t.Installer(server, ('-cgi',), style=os.path.join(target, 'zelcgi.sty'))
    try:
        run.wait_dialog(t.CGI_TYPE)
        run.key('Return')
        run.wait_dialog(t.KEYBOARD)
        run.key('Return')
        run.wait_dialog(t.CGI_DEST)
        total = 0.0
        for name, face_after in (('cgi', t.CGI_DEST), ('docs', t.CGI_END)):
            run.replace_text(os.path.join(target, name))
            run.key('Tab')
            start = time.monotonic()
            run.key('Return')
            # Only the dialog's appearance is timed, polled finely; its
            # focus is waited for afterwards.
            appeared(run, face_after, run.last)
            total += time.monotonic() - start
            run.wait_dialog(face_after)
        run.key('Return')
        return total
    finally:
        run.close()
        shutil.rmtree(target, ignore_errors=True)


def switch_time(t, server):
    """A key that closes a dialog to the next one on the screen, with no
    work between them: the first dialog to the keyboard dialog."""
    run = t.Installer(server, ('-cgi',))
    try:
        run.wait_dialog(t.CGI_TYPE)
        start = time.monotonic()
        run.key('Return')
        appeared(run, t.KEYBOARD, run.last)
        return time.monotonic() - start
    finally:
        run.close()


def appeared(run, face, previous):
    width, height = face
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        found = run.dialogs()
        if len(found) == 1 and found[0][1][:2] == (width, height + 33) and found[0][0] != previous:
            return
        time.sleep(0.002)
    raise RuntimeError('no dialog of %dx%d' % (width, height + 33))


def tar_times(medium):
    target = tempfile.mkdtemp(prefix='zel-bench-tar-')
    try:
        start = time.monotonic()
        for archive, name in (('cgi_SGI.tar', 'cgi'), ('cgi_sample.tar', 'docs')):
            os.makedirs(os.path.join(target, name))
            subprocess.run(['tar', '-xf', os.path.join(medium, 'cgi', archive), '-C', os.path.join(target, name)],
                           check=True)
        return time.monotonic() - start
    finally:
        shutil.rmtree(target, ignore_errors=True)


if __name__ == '__main__':
    main()
