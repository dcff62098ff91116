"""Load test: N concurrent clients (default 50) for a while against one
running program on loopback, mixing list pages, searches, adds, edits,
deletes, small imports and draws. Counts requests and failures (an answer
that is not the expected envelope, a 5xx, a timeout, a lost write) and the
p50/p99 latency per route. At the end the program is stopped and core.dll is
checked: every answered add is there unless the test deleted it, with its
last answered edit; every answered import and draw is stored whole.

  python3 load_test.py <path-to-lotvane> [--seconds S] [--clients N] [--markdown FILE]
  LOAD_SECONDS  default for --seconds (60)
"""

import argparse
import json
import os
import random
import re
import shutil
import socket
import sqlite3
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fault"))
import harness as h  # noqa: E402

SETTINGS = (2, 2, 3)  # G, K, M of the draws
BUSY_HINTS = ("数据库连接失败", "保存失败", "database is locked")

# (operation, weight)
MIX = [("list_ins", 14), ("list_mc", 10), ("list_his", 6), ("search_ins", 8), ("search_mc", 6),
       ("add_ins", 10), ("add_mc", 8), ("edit_ins", 10), ("edit_mc", 8), ("del_ins", 4), ("del_mc", 3),
       ("import_ins", 2), ("import_mc", 1), ("draw", 4), ("show_his", 2)]
MC_HEADER = ["序号", "所属地区", "统一社会信用代码/组织机构代码", "企业名称", "法人姓名", "具体地址", "联系电话"]


class Stats:
    def __init__(self):
        self.lock = threading.Lock()
        self.lat = {}
        self.failures = []
        self.busy = []

    def record(self, route, seconds):
        with self.lock:
            self.lat.setdefault(route, []).append(seconds)

    def fail(self, text):
        with self.lock:
            self.failures.append(text)
            if any(b in text for b in BUSY_HINTS):
                self.busy.append(text)


def pct(values, p):
    v = sorted(values)
    return v[min(len(v) - 1, int(round(p / 100.0 * (len(v) - 1))))] if v else 0.0


class Worker:
    def __init__(self, n, stats, deadline, seed, shared):
        self.n = n
        self.stats = stats
        self.deadline = deadline
        self.rng = random.Random(seed)
        self.shared = shared
        self.c = h.Client(timeout=30)
        self.seq = 0
        self.ins = {}   # name -> {"id", "phone", "deleted"}; only answered adds
        self.mcs = {}
        self.imports = []  # (kind, names) of answered imports
        self.draws = []

    def uid(self, tag):
        self.seq += 1
        return "L%s%02d-%d" % (tag, self.n, self.seq)

    def req(self, route, params=None, expect_msg=None, upload=None, key=None):
        """One request, timed under `key` (default the route). Returns the
        envelope of a success answer, or None after recording the failure."""
        t0 = time.monotonic()
        try:
            if upload is not None:
                status, env, body = self.c.upload(route, "small.xlsx", upload)
            else:
                status, env, body = self.c.call(route, params)
        except socket.timeout:
            self.stats.fail("%s: no answer within %d s" % (route, self.c.timeout))
            return None
        except Exception as e:  # noqa: BLE001
            self.stats.fail("%s: %s" % (route, e))
            time.sleep(0.5)  # the program may be gone: no flood of refused connections
            return None
        took = time.monotonic() - t0
        self.stats.record(key or route, took)
        if status != 200 or not h.envelope_ok(env) or not env["success"] or \
                (expect_msg and not re.fullmatch(expect_msg, env["msg"])):
            self.stats.fail("%s: %s %s (after %.2f s)" % (route, status, h.show(body, 160), took))
            return None
        return env

    def list_ok(self, route, env):
        if env is None:
            return
        if not isinstance(env["data"], list) or env["pagger"]["total"] < len(env["data"]):
            self.stats.fail("%s: bad list page %r" % (route, env["pagger"]))

    def pagger(self):
        return json.dumps({"currentPage": self.rng.randint(1, 5), "pageSize": self.rng.choice([10, 20]),
                           "total": 0})

    def own(self, table, live_only=True):
        names = [k for k, v in table.items() if not (live_only and v["deleted"])]
        return self.rng.choice(names) if names else None

    def find_id(self, route, table, name):
        rec = table[name]
        if rec["id"] is None:
            env = self.req(route, {"name": name, "pagger": "{}"}, "获取成功", key=route + " ?name=")
            if env is None:
                return None
            if env["pagger"]["total"] != 1 or len(env["data"]) != 1:
                self.stats.fail("%s: answered add %s found %d times" % (route, name, env["pagger"]["total"]))
                return None
            rec["id"] = env["data"][0]["ID"]
        return rec["id"]

    def step(self, op):
        r = self.rng
        if op == "list_ins":
            self.list_ok("/allInspector", self.req("/allInspector", {"pagger": self.pagger()}, "获取成功"))
        elif op == "list_mc":
            self.list_ok("/allMc", self.req("/allMc", {"pagger": self.pagger()}, "获取成功"))
        elif op == "list_his":
            self.list_ok("/allHis", self.req("/allHis", {"pagger": self.pagger()}, "获取成功"))
        elif op == "search_ins":
            name = "LS人%05d" % r.randrange(300)
            env = self.req("/allInspector", {"name": name, "pagger": "{}"}, "获取成功", key="/allInspector ?name=")
            if env is not None and env["pagger"]["total"] != 1:
                self.stats.fail("/allInspector: seeded %s found %d times" % (name, env["pagger"]["total"]))
        elif op == "search_mc":
            name = "LS店%05d" % r.randrange(1200)
            env = self.req("/allMc", {"name": name, "pagger": "{}"}, "获取成功", key="/allMc ?name=")
            if env is not None and env["pagger"]["total"] != 1:
                self.stats.fail("/allMc: seeded %s found %d times" % (name, env["pagger"]["total"]))
        elif op == "add_ins":
            name, phone = self.uid("I"), "A%d" % self.seq
            rec = {"Name": name, "Dept": "三所", "Number": name, "Phone": phone, "IsLeader": r.random() < 0.2}
            if self.req("/addInspactor", {"inspactor": json.dumps(rec)}, "保存成功"):
                self.ins[name] = {"id": None, "phone": phone, "deleted": False}
        elif op == "add_mc":
            name, phone = self.uid("M"), "A%d" % self.seq
            rec = {"Name": name, "Number": name, "Phone": phone, "Address": "南街"}
            if self.req("/addMerchant", {"merchant": json.dumps(rec)}, "保存成功"):
                self.mcs[name] = {"id": None, "phone": phone, "deleted": False}
        elif op in ("edit_ins", "edit_mc"):
            ins = op == "edit_ins"
            table = self.ins if ins else self.mcs
            name = self.own(table)
            if name is None:
                return self.step("add_ins" if ins else "add_mc")
            rid = self.find_id("/allInspector" if ins else "/allMc", table, name)
            if rid is None:
                return
            phone = "E%d" % self.rng.randrange(10**9)
            if ins:
                ok = self.req("/editInspactor", {"inspactor": json.dumps(
                    {"ID": rid, "Name": name, "Dept": "三所", "Phone": phone})}, "保存成功")
            else:
                ok = self.req("/editMerchant", {"merchant": json.dumps({"ID": rid, "Name": name, "Phone": phone})},
                              "保存成功")
            if ok:
                table[name]["phone"] = phone
        elif op in ("del_ins", "del_mc"):
            ins = op == "del_ins"
            table = self.ins if ins else self.mcs
            name = self.own(table)
            if name is None:
                return
            rid = self.find_id("/allInspector" if ins else "/allMc", table, name)
            if rid is None:
                return
            table[name]["deleted"] = "sent"
            if self.req("/delIns" if ins else "/delMc", {"id": str(rid)}, "删除成功"):
                table[name]["deleted"] = True
        elif op == "import_ins":
            tag = self.uid("X")
            rows = [[i, "%s-%d" % (tag, i), "四所", "%s员%d" % (tag, i), "女", 5550000 + i] for i in range(1, 21)]
            if self.req("/imptInspector", expect_msg="成功导入20条数据.",
                        upload=h.build_xlsx(h.INSPECTOR_HEADER, rows)):
                self.imports.append(("inspactors", [row[3] for row in rows]))
        elif op == "import_mc":
            tag = self.uid("Y")
            rows = [[i, "东区", "%s-%d" % (tag, i), "%s店%d" % (tag, i), "法人", "西街", "5550"] for i in range(1, 21)]
            if self.req("/imptMc", expect_msg="成功导入20条数据.", upload=h.build_xlsx(MC_HEADER, rows)):
                self.imports.append(("merchants", [row[3] for row in rows]))
        elif op == "draw":
            env = self.req("/assign", expect_msg="抽取成功")
            if env:
                his = env["data"]
                if len(his.get("Groups") or []) != SETTINGS[0] or his.get("Status") != 1:
                    self.stats.fail("/assign: answer with %r groups, status %r"
                                    % (len(his.get("Groups") or []), his.get("Status")))
                self.draws.append(his["ID"])
                with self.stats.lock:
                    self.shared.append(his["ID"])
        elif op == "show_his":
            with self.stats.lock:
                ids = list(self.shared)
            if not ids:
                return self.step("list_his")
            hid = r.choice(ids)
            env = self.req("/showHis", {"id": str(hid)}, "获取成功")
            if env and (env["data"]["ID"] != hid or len(env["data"]["Groups"] or []) != SETTINGS[0]):
                self.stats.fail("/showHis %d: wrong record" % hid)

    def run(self):
        ops, weights = zip(*MIX)
        try:
            self.c.login()
        except Exception as e:  # noqa: BLE001
            self.stats.fail("login: %s" % e)
            return
        while time.monotonic() < self.deadline:
            self.step(self.rng.choices(ops, weights)[0])
        self.c.close()


def lost_writes(con, workers):
    errs = []
    checked = 0
    for w in workers:
        for table, recs in (("inspactors", w.ins), ("merchants", w.mcs)):
            for name, rec in recs.items():
                rows = con.execute("SELECT phone FROM %s WHERE name=? AND deleted_at IS NULL" % table,
                                   (name,)).fetchall()
                checked += 1
                if rec["deleted"] is True:
                    if rows:
                        errs.append("%s %s: deleted (answered) but live" % (table, name))
                elif rec["deleted"] == "sent":
                    if len(rows) > 1:
                        errs.append("%s %s: %d live rows" % (table, name, len(rows)))
                elif len(rows) != 1:
                    errs.append("lost write: %s %s has %d live rows" % (table, name, len(rows)))
                elif rows[0][0] != rec["phone"]:
                    errs.append("lost write: %s %s phone %r, last answered %r" % (table, name, rows[0][0],
                                                                                 rec["phone"]))
        for table, names in w.imports:
            marks = ",".join("?" * len(names))
            n = con.execute("SELECT count(DISTINCT name) FROM %s WHERE deleted_at IS NULL AND name IN (%s)"
                            % (table, marks), names).fetchone()[0]
            checked += len(names)
            if n != len(names):
                errs.append("lost write: import into %s has %d of %d rows" % (table, n, len(names)))
        for hid in w.draws:
            checked += 1
            if not con.execute("SELECT 1 FROM inspact_his WHERE id=? AND status=1", (hid,)).fetchone():
                errs.append("lost write: draw %d" % hid)
    return errs, checked


def run(binary, workdir, seconds=60.0, clients=50, seed=None):
    """Runs the load against a program started in `workdir`; returns a report."""
    seed = seed if seed is not None else random.SystemRandom().randrange(1, 2**31)
    p = h.Program(binary, workdir).start()
    p.stop()
    db = os.path.join(workdir, "core.dll")
    h.seed_registers(db, leaders=40, inspectors=300, merchants=1200, prefix="LS")
    h.set_settings(db, *SETTINGS)
    p = h.Program(binary, workdir).start()
    stats = Stats()
    shared = []
    deadline = time.monotonic() + seconds
    workers = [Worker(i, stats, deadline, seed + i, shared) for i in range(clients)]
    threads = [threading.Thread(target=w.run, daemon=True) for w in workers]
    t0 = time.monotonic()
    for t in threads:
        t.start()
    for t in threads:
        t.join(max(1.0, deadline - time.monotonic()) + 60)
        if t.is_alive():
            stats.fail("a client did not finish within 60 s of the end")
    elapsed = time.monotonic() - t0
    cfg = h.answers_cfgs()
    if cfg:
        stats.fail("after the load: " + cfg)
    try:
        status = p.stop()
        if status != 0:
            stats.fail("exit status %r after SIGTERM" % status)
    except h.HarnessError as e:
        stats.fail(str(e))
    locked = p.log_text().count("database is locked")
    con = sqlite3.connect(db, timeout=10)
    try:
        e = h.integrity(con)
        if e:
            stats.failures.append(e)
        stats.failures += h.history_problems(con)
        lost, checked = lost_writes(con, workers)
        stats.failures += lost
    finally:
        con.close()
    routes = {k: {"n": len(v), "p50": pct(v, 50), "p99": pct(v, 99)} for k, v in sorted(stats.lat.items())}
    return {"seed": seed, "seconds": elapsed, "clients": clients,
            "requests": sum(len(v) for v in stats.lat.values()), "failures": stats.failures,
            "busy": stats.busy, "locked_in_log": locked, "routes": routes, "checked": checked,
            "lost": len(lost)}


def markdown(report, command):
    lines = ["Command: `%s`" % command, "",
             "%d clients, %.0f s, seed %d: %d requests (%.0f/s), %d failures, %d lost writes "
             "(%d answered writes checked), %d busy-type answers, %d \"database is locked\" lines in the log."
             % (report["clients"], report["seconds"], report["seed"], report["requests"],
                report["requests"] / report["seconds"], len(report["failures"]), report["lost"],
                report["checked"], len(report["busy"]), report["locked_in_log"]), "",
             "| Route | Requests | p50 ms | p99 ms |", "|---|---:|---:|---:|"]
    for k, v in report["routes"].items():
        lines.append("| %s | %d | %.1f | %.1f |" % (k, v["n"], v["p50"] * 1000, v["p99"] * 1000))
    return "\n".join(lines) + "\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("--seconds", type=float, default=float(os.environ.get("LOAD_SECONDS") or 60))
    ap.add_argument("--clients", type=int, default=50)
    ap.add_argument("--seed", type=int)
    ap.add_argument("--markdown", help="also write the figures as Markdown to this file")
    a = ap.parse_args()
    root = tempfile.mkdtemp(prefix="lotvane-load-")
    report = run(a.binary, root, a.seconds, a.clients, a.seed)
    cmd = "python3 tests/load/load_test.py build/lotvane --seconds %g --clients %d" % (a.seconds, a.clients)
    text = markdown(report, cmd)
    print(text)
    for f in report["failures"][:30]:
        print("FAIL %s" % f)
    if a.markdown:
        with open(a.markdown, "w", encoding="utf-8") as f:
            f.write(text)
    if report["failures"]:
        print("# program directory kept in %s" % root)
    else:
        shutil.rmtree(root, ignore_errors=True)
    print("%d passed, %d failed" % (report["requests"] - len(report["failures"]), len(report["failures"])))
    return 1 if report["failures"] else 0


if __name__ == "__main__":
    sys.exit(main())
