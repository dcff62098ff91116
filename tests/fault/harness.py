"""Shared pieces of the crash and load tests: running the real program in a
scratch directory, a logged-in HTTP client, hand-built .xlsx workbooks and
the consistency checks on core.dll.

Standard library only. Every wait has a timeout."""

import http.client
import io
import json
import os
import shlex
import shutil
import signal
import socket
import sqlite3
import subprocess
import time
import urllib.parse
import uuid
import zipfile
from datetime import datetime

HOST = "127.0.0.1"
PORT = 8081
ADMIN = ("admin", "840517")
# How a run is asked to end: SIGTERM, or this command when set (the Windows
# edition under Wine has no SIGTERM: tests/windows sets a polite taskkill).
STOP_COMMAND = shlex.split(os.environ.get("LOTVANE_TEST_STOP", ""))
ENVELOPE_KEYS = ["msg", "code", "success", "data", "pagger"]
PAGGER_KEYS = {"total", "pageSize", "currentPage"}


class HarnessError(Exception):
    pass


def port_open(timeout=0.3):
    """True when something accepts connections on 127.0.0.1:8081."""
    try:
        with socket.create_connection((HOST, PORT), timeout=timeout):
            return True
    except OSError:
        return False


class Program:
    """One run of `lotvane --headless` in `workdir`."""

    def __init__(self, binary, workdir):
        self.binary = os.path.abspath(binary)
        self.workdir = workdir
        self.proc = None
        self._out = None

    # ready_timeout is generous: a start after a kill may first roll back a
    # journal, and the suite runs on busy machines; the wait ends as soon as
    # the program listens.
    def start(self, ready_timeout=60.0, port_wait=5.0):
        deadline = time.monotonic() + port_wait
        while port_open():
            if time.monotonic() > deadline:
                raise HarnessError(
                    "port %d on %s is taken by another program; stop it and run again" % (PORT, HOST))
            time.sleep(0.1)
        env = dict(os.environ)
        env["LOTVANE_INITIAL_PASSWORD"] = ADMIN[1]
        env.pop("DISPLAY", None)
        self._out = open(os.path.join(self.workdir, "program.out"), "ab")
        self.proc = subprocess.Popen([self.binary, "--headless"], cwd=self.workdir, env=env,
                                     stdin=subprocess.DEVNULL, stdout=self._out, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + ready_timeout
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise HarnessError("program ended at start with status %s; see %s/program.out"
                                   % (self.proc.returncode, self.workdir))
            if port_open():
                return self
            time.sleep(0.02)
        self.kill()
        raise HarnessError("program did not listen within %.0f s" % ready_timeout)

    def kill(self):
        """SIGKILL and reap."""
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGKILL)
            self.proc.wait(timeout=10)
        self._close()

    def stop(self, timeout=10.0):
        """SIGTERM and wait for the orderly end; returns the exit status."""
        if not self.proc:
            return None
        if self.proc.poll() is None:
            said = ""
            if STOP_COMMAND:
                done = subprocess.run(STOP_COMMAND, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout)
                said = " (%s said: %s)" % (STOP_COMMAND[-3:], done.stdout.decode("utf-8", "replace").strip()[-300:])
            else:
                self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(timeout=10)
                self._close()
                raise HarnessError("program did not end within %.0f s of SIGTERM%s" % (timeout, said))
        self._close()
        return self.proc.returncode

    def _close(self):
        if self._out:
            self._out.close()
            self._out = None

    def log_text(self):
        out = []
        logs = os.path.join(self.workdir, "logs")
        if os.path.isdir(logs):
            for name in sorted(os.listdir(logs)):
                with open(os.path.join(logs, name), encoding="utf-8", errors="replace") as f:
                    out.append(f.read())
        return "".join(out)


class Client:
    """A keep-alive connection with the session cookie."""

    def __init__(self, timeout=30.0):
        self.timeout = timeout
        self.conn = None
        self.sid = None
        self.token = None

    def _conn(self):
        if self.conn is None:
            self.conn = http.client.HTTPConnection(HOST, PORT, timeout=self.timeout)
        return self.conn

    def close(self):
        if self.conn:
            self.conn.close()
            self.conn = None

    def raw(self, method, path, body=None, headers=None):
        """Returns (status, body bytes). A dropped keep-alive connection is
        retried once on a fresh one only when nothing may have been sent."""
        headers = dict(headers or {})
        if self.sid:
            headers["Cookie"] = "sid=" + self.sid
        if self.token:
            headers["X-Lotvane-Token"] = self.token
        conn = self._conn()
        try:
            conn.request(method, path, body=body, headers=headers)
            resp = conn.getresponse()
            data = resp.read()
        except Exception:
            self.close()
            raise
        if resp.getheader("Connection", "").lower() == "close":
            self.close()
        cookie = resp.getheader("Set-Cookie")
        if cookie and cookie.startswith("sid="):
            self.sid = cookie.split(";", 1)[0][4:]
        return resp.status, data

    def call(self, path, params=None):
        """POSTs the parameters as a form; returns (status, envelope or None, body)."""
        body = urllib.parse.urlencode(params or {})
        status, data = self.raw("POST", path, body.encode(),
                                {"Content-Type": "application/x-www-form-urlencoded"})
        try:
            env = json.loads(data.decode("utf-8"))
        except (UnicodeDecodeError, ValueError):
            env = None
        return status, env, data

    def get(self, path, params=None):
        query = ("?" + urllib.parse.urlencode(params)) if params else ""
        status, data = self.raw("GET", path + query)
        try:
            env = json.loads(data.decode("utf-8"))
        except (UnicodeDecodeError, ValueError):
            env = None
        return status, env, data

    def upload(self, path, filename, content):
        boundary = "----lotvane" + uuid.uuid4().hex
        head = ("--%s\r\nContent-Disposition: form-data; name=\"file\"; filename=\"%s\"\r\n"
                "Content-Type: application/vnd.openxmlformats-officedocument.spreadsheetml.sheet\r\n\r\n"
                % (boundary, filename)).encode()
        body = head + content + ("\r\n--%s--\r\n" % boundary).encode()
        status, data = self.raw("POST", path, body,
                                {"Content-Type": "multipart/form-data; boundary=" + boundary})
        try:
            env = json.loads(data.decode("utf-8"))
        except (UnicodeDecodeError, ValueError):
            env = None
        return status, env, data

    def login(self):
        status, env, body = self.call("/login", {"name": ADMIN[0], "pwd": ADMIN[1]})
        if status != 200 or not envelope_ok(env) or not env["success"] or not self.sid:
            raise HarnessError("login failed: %s %s" % (status, show(body)))
        self.token = (env.get("data") or {}).get("Token")
        return self


def show(body, n=200):
    """The start of an answer body as text, for messages."""
    return body[:n].decode("utf-8", "replace")


def envelope_ok(env):
    """True when `env` is the service's envelope with all its members."""
    if not isinstance(env, dict) or list(env.keys()) != ENVELOPE_KEYS:
        return False
    if env["code"] != 0 or not isinstance(env["success"], bool) or not isinstance(env["msg"], str):
        return False
    p = env["pagger"]
    return isinstance(p, dict) and set(p.keys()) == PAGGER_KEYS


def answers_cfgs():
    """Logs in on a fresh connection and asks /cfgs; returns an error text or None."""
    c = Client(timeout=60)
    try:
        c.login()
        status, env, body = c.call("/cfgs")
        if status != 200 or not envelope_ok(env) or not env["success"]:
            return "/cfgs answered %s %s" % (status, show(body))
        data = env["data"]
        if not isinstance(data, dict) or set(data) < {"GROUP_COUNT", "INSPACTOR_COUNT", "MAERCHENT_COUNT"}:
            return "/cfgs data %r" % (data,)
        return None
    except Exception as e:  # noqa: BLE001 - any failure is the answer
        return "/cfgs failed: %s" % e
    finally:
        c.close()


# ---- workbooks ----

def _col(i):
    s = ""
    i += 1
    while i:
        i, r = divmod(i - 1, 26)
        s = chr(65 + r) + s
    return s


def _esc(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def build_xlsx(header, rows):
    """An .xlsx with one sheet: `header` then `rows`; text cells go through
    the shared strings part, int cells are numbers."""
    sst, index = [], {}

    def sidx(text):
        if text not in index:
            index[text] = len(sst)
            sst.append(text)
        return index[text]

    out = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
           '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>']
    cols = [_col(i) for i in range(len(header))]
    for r, row in enumerate([header] + list(rows), start=1):
        cells = []
        for col, v in zip(cols, row):
            if v is None or v == "":
                continue
            if isinstance(v, int):
                cells.append('<c r="%s%d"><v>%d</v></c>' % (col, r, v))
            else:
                cells.append('<c r="%s%d" t="s"><v>%d</v></c>' % (col, r, sidx(v)))
        out.append('<row r="%d">%s</row>' % (r, "".join(cells)))
    out.append("</sheetData></worksheet>")
    sst_xml = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
               '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="%d" uniqueCount="%d">'
               % (len(sst), len(sst)) + "".join("<si><t>%s</t></si>" % _esc(s) for s in sst) + "</sst>")
    rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
    parts = {
        "[Content_Types].xml":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
            '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
            '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
            '</Types>',
        "_rels/.rels":
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % rel,
        "xl/workbook.xml":
            '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="%s">'
            '<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>' % rel,
        "xl/_rels/workbook.xml.rels":
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>'
            '<Relationship Id="rId2" Type="%s/sharedStrings" Target="sharedStrings.xml"/>'
            '</Relationships>' % (rel, rel),
        "xl/worksheets/sheet1.xml": "".join(out),
        "xl/sharedStrings.xml": sst_xml,
    }
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        for name, text in parts.items():
            z.writestr(name, text.encode("utf-8"))
    return buf.getvalue()


INSPECTOR_HEADER = ["序号", "执法证件编号", "单位名称", "姓名", "性别", "单位电话"]


def inspector_rows(prefix, n, start=1):
    """Rows of the inspector sheet: unique name and number per row."""
    return [[i, "%s-N%06d" % (prefix, i), "市场监管所%d" % (i % 17), "%s员%06d" % (prefix, i),
             "男" if i % 2 else "女", 5550000 + i] for i in range(start, start + n)]


# ---- the database ----

def now_text():
    return datetime.now().astimezone().isoformat(sep=" ", timespec="seconds")


def seed_registers(db_path, leaders=0, inspectors=0, merchants=0, prefix="S"):
    """Adds live records straight into core.dll (program stopped). Returns
    their ids as three lists."""
    con = sqlite3.connect(db_path, timeout=10)
    t = now_text()
    ids = ([], [], [])
    with con:
        for i in range(leaders + inspectors):
            leader = i < leaders
            cur = con.execute(
                "INSERT INTO inspactors (created_at, updated_at, seq, number, dept, name, phone, is_leader,"
                " assign_count) VALUES (?,?,?,?,?,?,?,?,0)",
                (t, t, str(i + 1), "%s-I%05d" % (prefix, i), "一所", "%s人%05d" % (prefix, i),
                 "555%05d" % i, 1 if leader else 0))
            ids[0 if leader else 1].append(cur.lastrowid)
        for i in range(merchants):
            cur = con.execute(
                "INSERT INTO merchants (created_at, updated_at, seq, area, number, name, legal_person, address,"
                " phone, assign_count) VALUES (?,?,?,?,?,?,?,?,?,0)",
                (t, t, str(i + 1), "东区", "%s-M%05d" % (prefix, i), "%s店%05d" % (prefix, i), "法人%d" % i,
                 "北街%d号" % i, "666%05d" % i))
            ids[2].append(cur.lastrowid)
    con.close()
    return ids


def set_settings(db_path, g, k, m):
    con = sqlite3.connect(db_path, timeout=10)
    with con:
        for name, v in (("GROUP_COUNT", g), ("INSPACTOR_COUNT", k), ("MAERCHENT_COUNT", m)):
            con.execute("UPDATE configs SET value=? WHERE name=? AND deleted_at IS NULL", (str(v), name))
    con.close()


def integrity(con):
    rows = con.execute("PRAGMA integrity_check").fetchall()
    return None if rows == [("ok",)] else "integrity_check: %r" % rows[:5]


def history_problems(con, counters_from_zero=True):
    """Every history record finished (status 1) with GroupCount groups, each
    with its leader and K + M join rows; no stray groups or join rows; and,
    when the registers started at zero, every counter equals the number of
    places its record holds in stored groups."""
    errs = []
    for hid, status, gc, k, m in con.execute(
            "SELECT id, status, group_count, gp_inspactor_count, gp_merchant_count FROM inspact_his"
            " WHERE deleted_at IS NULL"):
        if status != 1:
            errs.append("history %d left with status %r" % (hid, status))
        groups = con.execute("SELECT id, leader_id FROM inspact_groups WHERE his_id=? AND deleted_at IS NULL",
                             (hid,)).fetchall()
        if len(groups) != gc:
            errs.append("history %d has %d groups, GroupCount %d" % (hid, len(groups), gc))
        for gid, leader in groups:
            if not leader or not con.execute("SELECT 1 FROM inspactors WHERE id=?", (leader,)).fetchone():
                errs.append("group %d has no leader (%r)" % (gid, leader))
            ni = con.execute('SELECT count(*) FROM "Group_Inspactor" WHERE inspact_group_id=?', (gid,)).fetchone()[0]
            nm = con.execute('SELECT count(*) FROM "Group_Merchant" WHERE inspact_group_id=?', (gid,)).fetchone()[0]
            if ni != k or nm != m:
                errs.append("group %d has %d inspectors / %d entities, want %d / %d" % (gid, ni, nm, k, m))
    stray = con.execute("SELECT count(*) FROM inspact_groups g WHERE NOT EXISTS"
                        " (SELECT 1 FROM inspact_his h WHERE h.id=g.his_id)").fetchone()[0]
    if stray:
        errs.append("%d groups without their history record" % stray)
    for table in ("Group_Inspactor", "Group_Merchant"):
        n = con.execute('SELECT count(*) FROM "%s" j WHERE NOT EXISTS (SELECT 1 FROM inspact_groups g'
                        ' WHERE g.id=j.inspact_group_id)' % table).fetchone()[0]
        if n:
            errs.append("%d %s rows without their group" % (n, table))
    if counters_from_zero:
        bad = con.execute(
            "SELECT count(*) FROM inspactors i WHERE assign_count !="
            " (SELECT count(*) FROM inspact_groups g WHERE g.leader_id=i.id)"
            " + (SELECT count(*) FROM \"Group_Inspactor\" j WHERE j.inspactor_id=i.id)").fetchone()[0]
        bad_m = con.execute(
            "SELECT count(*) FROM merchants m WHERE assign_count !="
            " (SELECT count(*) FROM \"Group_Merchant\" j WHERE j.merchant_id=m.id)").fetchone()[0]
        if bad or bad_m:
            errs.append("draw counters out of step with stored groups: %d inspectors, %d entities" % (bad, bad_m))
    return errs


def fresh_dir(root, name):
    path = os.path.join(root, name)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path
