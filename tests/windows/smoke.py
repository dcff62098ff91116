"""Lotvane.exe --headless under Wine, as a Chinese Windows runs it (code page
936): it answers, logs in, draws, and writes every draw's document under its
Chinese name -- the "-2" name when the first is taken, without touching the
file that holds it; its log lines end in LF; a second copy cannot take the
port; Ctrl+C's equivalent ends it with status 0.

Usage: smoke.py <wine> <Lotvane.exe>. Standard library only; every wait has
a timeout."""

import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import zipfile
from datetime import datetime, timedelta

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fault"))
import harness as h  # noqa: E402

DOC_NAME = re.compile(r"^\d{4}年\d{2}月\d{2}日\d{2}时\d{2}分\d{2}秒(-\d+)?\.docx$")


def wrapper(wine, exe, directory):
    """A launcher the harness can start and signal like the Linux binary: the
    Wine loader becomes the Windows process (exec keeps the pid)."""
    path = os.path.join(directory, "lotvane-wine")
    with open(path, "w") as f:
        f.write('#!/bin/sh\nexec "%s" "%s" "$@"\n' % (wine, os.path.abspath(exe)))
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path


def doc_name(when, k=1):
    base = when.strftime("%Y年%m月%d日%H时%M分%S秒")
    return base + (".docx" if k == 1 else "-%d.docx" % k)


class Checks:
    def __init__(self):
        self.failures = []

    def expect(self, ok, what):
        print(("ok   " if ok else "FAIL ") + what)
        if not ok:
            self.failures.append(what)
        return ok


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    wine, exe = sys.argv[1], sys.argv[2]
    root = tempfile.mkdtemp(prefix="lotvane-win-smoke-")
    binary = wrapper(wine, exe, root)
    work = os.path.join(root, "work")
    os.mkdir(work)
    c = Checks()

    # First start: creates core.dll; then the registers are filled directly.
    t0 = time.monotonic()
    prog = h.Program(binary, work).start(ready_timeout=90)
    print("# first answer after %.1f s (Wine's start included)" % (time.monotonic() - t0))
    status, env, body = h.Client().get("/")
    c.expect(status == 200 and b"<html" in body.lower(), "the front-end is served (%s)" % status)
    c.expect(prog.stop(timeout=30) == 0, "an interrupted headless run ends with status 0")
    h.seed_registers(os.path.join(work, "core.dll"), leaders=3, inspectors=6, merchants=12, prefix="W")
    h.set_settings(os.path.join(work, "core.dll"), 2, 1, 2)

    prog = h.Program(binary, work).start(ready_timeout=90)
    try:
        client = h.Client().login()
        c.expect(True, "login with the installation's password")

        # An ordinary draw: the document under its Chinese name.
        status, env, body = client.call("/assign")
        ok = status == 200 and h.envelope_ok(env) and env["success"]
        c.expect(ok, "/assign succeeds: %s" % h.show(body))
        if ok:
            name = env["data"]["DocName"]
            c.expect(bool(DOC_NAME.match(name)), "document name %r has the date form" % name)
            path = os.path.join(work, "doc", name)
            c.expect(os.path.isfile(path), "doc/%s exists under exactly that name" % name)
            if os.path.isfile(path):
                with zipfile.ZipFile(path) as z:
                    xml = z.read("word/document.xml").decode("utf-8")
                c.expect("Lotvane" in xml, "the document is a complete .docx with the title")

        # Every name of the next seconds is taken: the draw must use the
        # "-2" name and leave the file holding the first one as it was.
        now = datetime.now()
        taken = [doc_name(now + timedelta(seconds=s)) for s in range(-1, 20)]
        for n in taken:
            with open(os.path.join(work, "doc", n), "wb") as f:
                f.write(b"held by someone else")
        status, env, body = client.call("/assign")
        ok = status == 200 and h.envelope_ok(env) and env["success"]
        c.expect(ok, "/assign with the name taken succeeds: %s" % h.show(body))
        if ok:
            name = env["data"]["DocName"]
            c.expect(name.endswith("-2.docx") and DOC_NAME.match(name) is not None,
                     "the taken name gives %r, the -2 name" % name)
            c.expect(os.path.isfile(os.path.join(work, "doc", name)), "doc/%s exists" % name)
        untouched = all(open(os.path.join(work, "doc", n), "rb").read() == b"held by someone else"
                        for n in taken)
        c.expect(untouched, "no file holding a taken name was truncated or replaced")
        stray = [n for n in os.listdir(os.path.join(work, "doc")) if not DOC_NAME.match(n)]
        c.expect(not stray, "no other names in doc/ (garbled or temporary): %r" % stray)

        # A second copy finds the port taken: status 1, a fatal line.
        second = os.path.join(root, "second")
        os.mkdir(second)
        env2 = dict(os.environ)
        env2.pop("DISPLAY", None)
        rc = subprocess.run([binary, "--headless"], cwd=second, env=env2, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120).returncode
        c.expect(rc == 1, "a second copy on the taken port ends with status 1 (got %s)" % rc)
        log2 = h.Program(binary, second).log_text()
        c.expect("level=fatal" in log2 and "8081" in log2, "and logs a fatal line naming the port")
    finally:
        code = prog.stop(timeout=30)
    c.expect(code == 0, "the headless run ends with status 0 when interrupted (got %s)" % code)

    logs = os.path.join(work, "logs")
    raw = b"".join(open(os.path.join(logs, n), "rb").read() for n in sorted(os.listdir(logs)))
    c.expect(b"Starting ...." in raw, "the day's log holds the start line")
    c.expect(b"\r\n" not in raw, "log lines end in LF, not CRLF")

    if c.failures:
        print("# kept %s" % root)
        print("%d failed" % len(c.failures))
        return 1
    shutil.rmtree(root, ignore_errors=True)
    print("smoke: all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
