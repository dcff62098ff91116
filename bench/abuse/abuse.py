"""The service while it is abused: how long a page's request takes and how
much memory the program holds while 100 connections trickle a header byte
every 2 s, and while 20 uploads of 100 MiB arrive at once.

    python3 bench/abuse/abuse.py <path-to-lotvane> [more binaries...]

Each binary runs in turn, in a fresh working directory, on 127.0.0.1:8081
(bench/abuse/run.sh gives the run a network namespace of its own). Prints a
Markdown table row per binary and situation."""

import os
import socket
import statistics
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "fault"))
import harness as h  # noqa: E402

SLOW = 100
UPLOADS = 20
UPLOAD_MIB = 100


def rss_mb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return 0.0


def probe(client, n=20):
    """Answer times (ms) of n logged-in /cfgs requests, each on a fresh
    connection (None for one that got no answer within 10 s)."""
    times = []
    for _ in range(n):
        c = h.Client(timeout=10)
        c.sid, c.token = client.sid, client.token
        t = time.monotonic()
        try:
            status, env, _ = c.get("/cfgs")
            times.append((time.monotonic() - t) * 1000 if status == 200 else None)
        except Exception:
            times.append(None)
        c.close()
        time.sleep(0.05)
    return times


def summary(times):
    ok = [t for t in times if t is not None]
    if not ok:
        return "none answered"
    return "%d/%d answered, median %.1f ms, max %.1f ms" % (len(ok), len(times), statistics.median(ok), max(ok))


def slow_connections(stop):
    """Opens SLOW connections that send a request head one byte every 2 s."""
    socks = []
    for _ in range(SLOW):
        try:
            s = socket.create_connection((h.HOST, h.PORT), timeout=5)
            socks.append(s)
        except OSError:
            pass
    head = b"GET /cfgs HTTP/1.1\r\nHost: 127.0.0.1:8081\r\nX-Slow: " + b"x" * 200
    i = 0
    while not stop.is_set() and i < len(head):
        for s in list(socks):
            try:
                s.send(head[i:i + 1])
            except OSError:
                socks.remove(s)
        i += 1
        stop.wait(2)
    for s in socks:
        s.close()


def uploads(client, done):
    body_len = UPLOAD_MIB * 1024 * 1024

    def one():
        try:
            s = socket.create_connection((h.HOST, h.PORT), timeout=60)
            s.sendall(("POST /imptInspector HTTP/1.1\r\nHost: 127.0.0.1:8081\r\nCookie: sid=%s\r\n"
                       "X-Lotvane-Token: %s\r\nContent-Type: multipart/form-data; boundary=b\r\n"
                       "Content-Length: %d\r\n\r\n" % (client.sid, client.token or "", body_len)).encode())
            chunk = b"\0" * (1 << 20)
            for _ in range(UPLOAD_MIB):
                s.sendall(chunk)
            s.recv(100)
            s.close()
        except OSError:
            pass

    threads = [threading.Thread(target=one) for _ in range(UPLOADS)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    done.set()


def run(binary):
    work = tempfile.mkdtemp(prefix="lotvane-abuse-")
    p = h.Program(binary, work).start()
    rows = []
    try:
        client = h.Client().login()
        base = probe(client)
        rows.append(("idle", summary(base), rss_mb(p.proc.pid), rss_mb(p.proc.pid)))

        stop = threading.Event()
        t = threading.Thread(target=slow_connections, args=(stop,))
        t.start()
        time.sleep(3)
        peak = rss_mb(p.proc.pid)
        during = probe(client)
        peak = max(peak, rss_mb(p.proc.pid))
        stop.set()
        t.join()
        rows.append(("%d slow connections" % SLOW, summary(during), peak, rss_mb(p.proc.pid)))

        done = threading.Event()
        t = threading.Thread(target=uploads, args=(client, done))
        t.start()
        peak = 0.0
        times = []
        while not done.is_set():
            peak = max(peak, rss_mb(p.proc.pid))
            times += probe(client, 2)
        t.join()
        time.sleep(1)
        rows.append(("%d uploads of %d MiB" % (UPLOADS, UPLOAD_MIB), summary(times), peak, rss_mb(p.proc.pid)))
    finally:
        p.stop(timeout=15)
    return rows


def main():
    print("| binary | situation | a page's request (/cfgs) | RSS peak | RSS after |")
    print("|---|---|---|---:|---:|")
    for binary in sys.argv[1:]:
        for what, answer, peak, after in run(binary):
            print("| %s | %s | %s | %.0f MB | %.0f MB |" % (os.path.basename(os.path.dirname(os.path.abspath(binary))) + "/" +
                                                            os.path.basename(binary), what, answer, peak, after))
            sys.stdout.flush()


if __name__ == "__main__":
    main()
