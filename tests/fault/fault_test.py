"""Crash tests: the real program is killed with SIGKILL at random moments of
a 100k-row inspector import, of a run of draws and of a burst of register
edits; after every kill it is started again and core.dll must be intact,
hold all or nothing of the import, keep every write that was answered as a
success, hold no half-made draw, and the service must answer again.

  python3 fault_test.py <path-to-lotvane>
  FAULT_SEED   seed of the kill points (printed; random when unset)
  FAULT_KILLS  kill points per scenario (default 20)
  FAULT_LOAD   seconds of the short load run at the end (default 10, 0: none)
"""

import io
import json
import os
import random
import shutil
import sqlite3
import sys
import tempfile
import threading
import time
import traceback
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness as h  # noqa: E402

IMPORT_ROWS = 100_000
OVERLAP = 1000        # template rows that the workbook updates in place (same number)
OTHERS = 500          # template rows that the workbook leaves alone
DRAW = (20, 3, 10)    # G, K, M of the draw scenario


def cached_workbook():
    """The 100k-row inspector workbook, kept in the temp directory between
    runs (building it takes seconds)."""
    path = os.path.join(tempfile.gettempdir(), "lotvane-fault-inspectors-%d-v1.xlsx" % IMPORT_ROWS)
    try:
        with open(path, "rb") as f:
            data = f.read()
        if zipfile.ZipFile(io.BytesIO(data)).testzip() is None:
            return data
    except (OSError, zipfile.BadZipFile):
        pass
    data = h.build_xlsx(h.INSPECTOR_HEADER, h.inspector_rows("W", IMPORT_ROWS))
    tmp = "%s.%d" % (path, os.getpid())
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)
    return data


class Tally:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def case(self, name, errors):
        if errors:
            self.failed += 1
            print("FAIL %s" % name)
            for e in errors[:12]:
                print("     %s" % e)
        else:
            self.passed += 1
            print("ok   %s" % name)
        sys.stdout.flush()


class Suite:
    def __init__(self, binary, root, rng, kills):
        self.binary = binary
        self.root = root
        self.rng = rng
        self.kills = kills
        self.tally = Tally()

    # ---- common cycle ----

    def make_template(self, name, fill):
        """A core.dll prepared by the program itself, then filled by `fill`."""
        d = h.fresh_dir(self.root, "tpl-" + name)
        p = h.Program(self.binary, d).start()
        p.stop()
        db = os.path.join(d, "core.dll")
        fill(db)
        return db

    def workdir_from(self, template):
        d = h.fresh_dir(self.root, "run")
        shutil.copy(template, os.path.join(d, "core.dll"))
        return d

    def after_kill(self, d, verify):
        """Restart, ask /cfgs, stop, then check the file. Returns errors."""
        errs = []
        p = h.Program(self.binary, d)
        try:
            p.start()
        except h.HarnessError as e:
            return ["restart: %s" % e]
        e = h.answers_cfgs()
        if e:
            errs.append(e)
        try:
            status = p.stop()
            if status != 0:
                errs.append("exit status %r after SIGTERM" % status)
        except h.HarnessError as e:
            errs.append(str(e))
        # A journal whose header is still zero was never synced and is not
        # hot (the crash came before any page of core.dll was written);
        # SQLite ignores it. A hot one must not survive the restart.
        journal = os.path.join(d, "core.dll-journal")
        if os.path.exists(journal):
            with open(journal, "rb") as f:
                head = f.read(8)
            if head.strip(b"\0"):
                errs.append("hot rollback journal left after restart and orderly stop")
        con = sqlite3.connect(os.path.join(d, "core.dll"), timeout=10)
        try:
            e = h.integrity(con)
            if e:
                errs.append(e)
            errs += verify(con)
        finally:
            con.close()
        return errs

    def run_kill_points(self, label, template, action, verify_for, window):
        """`window`: the latest kill time, or a function giving the i-th one."""
        for i in range(self.kills):
            at = window(i) if callable(window) else self.rng.uniform(0.0, window)
            d = self.workdir_from(template)
            name = "%s kill %d/%d at %.3f s" % (label, i + 1, self.kills, at)
            try:
                p = h.Program(self.binary, d).start()
                ledger = action(p, at)
                errs = list(ledger.pop("errors", []))
                errs += self.after_kill(d, lambda con: verify_for(con, ledger))
                name += " (%s)" % ledger.get("note", "")
            except Exception as e:  # noqa: BLE001
                errs = ["harness: %s" % e, traceback.format_exc(limit=3)]
            self.tally.case(name, errs)

    # ---- (a) import ----

    def import_scenario(self):
        t0 = time.monotonic()
        workbook = cached_workbook()
        print("# workbook of %d rows: %.1f MB, ready in %.1f s"
              % (IMPORT_ROWS, len(workbook) / 1e6, time.monotonic() - t0))

        def fill(db):
            con = sqlite3.connect(db)
            t = h.now_text()
            with con:
                for i in range(1, OVERLAP + 1):
                    con.execute("INSERT INTO inspactors (created_at, updated_at, number, dept, name, is_leader,"
                                " assign_count) VALUES (?,?,?,?,?,1,3)",
                                (t, t, "W-N%06d" % i, "旧所", "W员%06d" % i))
            con.close()
            h.seed_registers(db, inspectors=OTHERS, prefix="S")

        template = self.make_template("import", fill)
        con = sqlite3.connect(template)
        before = {r[0] for r in con.execute("SELECT id FROM inspactors WHERE deleted_at IS NULL")}
        overlap = {r[0] for r in con.execute("SELECT id FROM inspactors WHERE name LIKE 'W员%'")}
        con.close()
        others = before - overlap

        def verify(con, ledger):
            live = {r[0] for r in con.execute("SELECT id FROM inspactors WHERE deleted_at IS NULL")}
            # The rows the workbook names again keep their ids and take its unit.
            updated = con.execute("SELECT count(*) FROM inspactors WHERE deleted_at IS NULL AND dept <> '旧所'"
                                  " AND id IN (" + ",".join(map(str, overlap)) + ")").fetchone()[0]
            if live == before and updated == 0:
                ledger["note"] = "none of it"
                return ["import answered success but is not stored"] if ledger.get("acked") else []
            new = live - before
            errs = []
            if not others <= live:
                errs.append("%d untouched rows lost" % len(others - live))
            if not overlap <= live:
                errs.append("%d updated rows no longer live" % len(overlap - live))
            if updated != OVERLAP:
                errs.append("partial import: %d of %d rows updated" % (updated, OVERLAP))
            if len(new) != IMPORT_ROWS - OVERLAP:
                errs.append("partial import: %d of %d new rows live" % (len(new), IMPORT_ROWS - OVERLAP))
            names = con.execute("SELECT count(DISTINCT name) FROM inspactors WHERE deleted_at IS NULL"
                                " AND name LIKE 'W员%'").fetchone()[0]
            if names != IMPORT_ROWS:
                errs.append("%d distinct imported names live, want %d" % (names, IMPORT_ROWS))
            ledger["note"] = "whole import"
            return errs

        def action(p, at):
            ledger = {"errors": []}
            c = h.Client(timeout=300).login()

            def upload():
                try:
                    status, env, body = c.upload("/imptInspector", "register.xlsx", workbook)
                    ledger["answer"] = (status, env)
                    if status == 200 and h.envelope_ok(env) and env["success"]:
                        ledger["acked"] = True
                        ledger["took"] = time.monotonic() - start
                    else:
                        ledger["errors"].append("import answered %s %s" % (status, h.show(body)))
                except Exception:  # noqa: BLE001 - the kill cuts the connection
                    pass

            start = time.monotonic()
            th = threading.Thread(target=upload, daemon=True)
            th.start()
            th.join(at)
            p.kill()
            th.join(30)
            c.close()
            if th.is_alive():
                ledger["errors"].append("upload did not end after the kill")
            return ledger

        # One full import first: it must succeed, and its length sets the kill window.
        d = self.workdir_from(template)
        p = h.Program(self.binary, d).start()
        ledger = action(p, 600.0)
        took = ledger.get("took")
        errs = list(ledger.pop("errors"))
        if not ledger.get("acked"):
            errs.append("the full import was not answered as a success")
        errs += self.after_kill(d, lambda con: verify(con, ledger))
        self.tally.case("import of %d rows completes (%s s)" % (IMPORT_ROWS, "%.1f" % took if took else "-"), errs)
        if not took:
            return
        # Every other kill point falls into the last part, where the rows are
        # merged and committed.
        took = min(took, 30.0)
        print("# import kill window 0 .. %.2f s, every other one from %.2f s" % (took * 1.15, took * 0.6))
        self.run_kill_points("import", template, action, verify,
                             lambda i: self.rng.uniform(0.0, took * 1.15) if i % 2 else
                             self.rng.uniform(took * 0.6, took * 1.05))

    # ---- (d) restore ----

    def restore_scenario(self):
        """SIGKILL while "/restore" puts a listed backup in place: after the
        restart the file holds the current registers or the backup's, whole."""
        backup_rows, current_rows = 200000, 1000
        tpl_bak = self.make_template("restore-backup", lambda db: h.seed_registers(db, merchants=0))
        con = sqlite3.connect(tpl_bak)
        t = h.now_text()
        with con:
            con.execute("WITH RECURSIVE i(n) AS (SELECT 1 UNION ALL SELECT n+1 FROM i WHERE n < ?)"
                        " INSERT INTO merchants (created_at, updated_at, number, name, assign_count)"
                        " SELECT ?, ?, 'BAK-' || n, '备份店' || n, 0 FROM i", (backup_rows, t, t))
        con.close()
        package = io.BytesIO()
        with zipfile.ZipFile(package, "w", zipfile.ZIP_DEFLATED) as z:
            z.write(tpl_bak, "core.dll")
        package = package.getvalue()
        name = "备份_20260101_000000.zip"
        template = self.make_template("restore", lambda db: h.seed_registers(db, merchants=current_rows, prefix="C"))

        def verify(con, ledger):
            cur = con.execute("SELECT count(*) FROM merchants WHERE deleted_at IS NULL AND number LIKE 'C-%'").fetchone()[0]
            bak = con.execute("SELECT count(*) FROM merchants WHERE deleted_at IS NULL AND number LIKE 'BAK-%'").fetchone()[0]
            if (cur, bak) == (current_rows, 0):
                ledger["note"] = "current kept"
                return ["restore answered success but is not in place"] if ledger.get("acked") else []
            if (cur, bak) == (0, backup_rows):
                ledger["note"] = "backup in place"
                return []
            return ["mixed or partial state: %d current and %d backup entities live" % (cur, bak)]

        def action(p, at):
            ledger = {"errors": []}
            os.makedirs(os.path.join(p.workdir, "backup"), exist_ok=True)
            with open(os.path.join(p.workdir, "backup", name), "wb") as f:
                f.write(package)
            c = h.Client(timeout=300).login()

            def restore():
                try:
                    status, env, body = c.call("/restore", {"name": name})
                    if status == 200 and h.envelope_ok(env) and env["success"]:
                        ledger["acked"] = True
                        ledger["took"] = time.monotonic() - start
                    else:
                        ledger["errors"].append("restore answered %s %s" % (status, h.show(body)))
                except Exception:  # noqa: BLE001 - the kill cuts the connection
                    pass

            start = time.monotonic()
            th = threading.Thread(target=restore, daemon=True)
            th.start()
            th.join(at)
            p.kill()
            th.join(30)
            c.close()
            return ledger

        d = self.workdir_from(template)
        p = h.Program(self.binary, d).start()
        ledger = action(p, 600.0)
        took = ledger.get("took")
        errs = list(ledger.pop("errors"))
        if not ledger.get("acked"):
            errs.append("the full restore was not answered as a success")
        errs += self.after_kill(d, lambda con: verify(con, ledger))
        self.tally.case("restore of %d entities completes (%s s)" % (backup_rows, "%.1f" % took if took else "-"), errs)
        if not took:
            return
        # Every other kill point falls into the last part, where the contents are copied in.
        took = min(took, 30.0)
        self.run_kill_points("restore", template, action, verify,
                             lambda i: self.rng.uniform(0.0, took * 1.1) if i % 2 else
                             self.rng.uniform(took * 0.5, took * 1.05))

    # ---- (b) draw ----

    def draw_scenario(self):
        g, k, m = DRAW

        def fill(db):
            h.seed_registers(db, leaders=60, inspectors=300, merchants=1200, prefix="D")
            h.set_settings(db, g, k, m)

        template = self.make_template("draw", fill)

        def verify(con, ledger):
            errs = h.history_problems(con)
            for his in ledger["acked"]:
                row = con.execute("SELECT status FROM inspact_his WHERE id=? AND deleted_at IS NULL",
                                  (his["ID"],)).fetchone()
                if not row or row[0] != 1:
                    errs.append("answered draw %s lost (%r)" % (his["ID"], row))
                    continue
                for grp in his["Groups"] or []:
                    got = con.execute("SELECT his_id, leader_id FROM inspact_groups WHERE id=?",
                                      (grp["ID"],)).fetchone()
                    ins = {r[0] for r in con.execute(
                        'SELECT inspactor_id FROM "Group_Inspactor" WHERE inspact_group_id=?', (grp["ID"],))}
                    mcs = {r[0] for r in con.execute(
                        'SELECT merchant_id FROM "Group_Merchant" WHERE inspact_group_id=?', (grp["ID"],))}
                    if (got != (his["ID"], grp["Leader"]["ID"]) or ins != {x["ID"] for x in grp["Inspactors"]}
                            or mcs != {x["ID"] for x in grp["Merchants"]}):
                        errs.append("group %s of answered draw %s differs from the answer" % (grp["ID"], his["ID"]))
            n = con.execute("SELECT count(*) FROM inspact_his").fetchone()[0]
            docs = os.listdir(os.path.join(ledger["dir"], "doc")) if os.path.isdir(
                os.path.join(ledger["dir"], "doc")) else []
            ledger["note"] = "%d answered, %d stored, %d documents" % (len(ledger["acked"]), n, len(docs))
            return errs

        def action(p, at):
            ledger = {"errors": [], "acked": [], "dir": p.workdir}
            stop = threading.Event()

            def loop():
                c = h.Client(timeout=60)
                try:
                    c.login()
                    while not stop.is_set():
                        status, env, body = c.call("/assign")
                        if status == 200 and h.envelope_ok(env) and env["success"]:
                            ledger["acked"].append(env["data"])
                        else:
                            ledger["errors"].append("/assign answered %s %s" % (status, h.show(body)))
                            return
                except Exception:  # noqa: BLE001 - the kill cuts the connection
                    pass
                finally:
                    c.close()

            th = threading.Thread(target=loop, daemon=True)
            th.start()
            time.sleep(at)
            p.kill()
            stop.set()
            th.join(30)
            if th.is_alive():
                ledger["errors"].append("draw loop did not end after the kill")
            return ledger

        # Calibrate: the time of one draw sets the kill window (a few draws long).
        d = self.workdir_from(template)
        p = h.Program(self.binary, d).start()
        c = h.Client(timeout=60).login()
        t0 = time.monotonic()
        status, env, body = c.call("/assign")
        one = time.monotonic() - t0
        c.close()
        p.kill()
        ok = status == 200 and h.envelope_ok(env) and env["success"]
        self.tally.case("one draw of %d groups succeeds (%.3f s)" % (g, one),
                        [] if ok else ["/assign answered %s %s" % (status, h.show(body))])
        if not ok:
            return
        window = max(0.5, one * 6)
        print("# draw kill window 0 .. %.2f s" % window)
        self.run_kill_points("draw", template, action, verify, window)

    # ---- (c) edits ----

    def edit_scenario(self):
        template = self.make_template("edits", lambda db: h.seed_registers(db, leaders=5, inspectors=50, prefix="B"))
        threads = 3

        def verify(con, ledger):
            errs, acked = [], 0
            for rec in ledger["records"]:
                rows = con.execute("SELECT id, phone FROM inspactors WHERE name=? AND deleted_at IS NULL",
                                   (rec["name"],)).fetchall()
                if len(rows) > 1:
                    errs.append("%s: %d live rows" % (rec["name"], len(rows)))
                    continue
                live = rows[0] if rows else None
                if rec["del"] == "acked":
                    if live:
                        errs.append("%s: deleted (answered) but live" % rec["name"])
                    continue
                if rec["acked"] is None:  # the add was not answered: either way
                    if live and live[1] not in rec["values"]:
                        errs.append("%s: phone %r never sent" % (rec["name"], live[1]))
                    continue
                acked += 1
                if not live:
                    if rec["del"] != "sent":
                        errs.append("%s: answered add lost" % rec["name"])
                    continue
                if live[1] not in rec["values"][rec["acked"]:]:
                    errs.append("%s: phone %r, answered edit %r lost" % (rec["name"], live[1],
                                                                         rec["values"][rec["acked"]]))
            ledger["note"] = "%d answered records checked" % acked
            return errs

        def action(p, at):
            ledger = {"errors": [], "records": []}
            lock = threading.Lock()
            stop = threading.Event()

            def worker(tid):
                c = h.Client(timeout=30)
                n = 0
                try:
                    c.login()
                    while not stop.is_set():
                        n += 1
                        name = "E%d-%d-%d" % (id(ledger) % 10000, tid, n)
                        rec = {"name": name, "values": ["P%d-0" % n], "acked": None, "del": None}
                        with lock:
                            ledger["records"].append(rec)
                        ins = {"Name": name, "Dept": "二所", "Number": name, "Phone": rec["values"][0]}
                        if not expect(c, "/addInspactor", {"inspactor": json.dumps(ins)}, "保存成功"):
                            return
                        rec["acked"] = 0
                        status, env, body = c.call("/allInspector", {
                            "name": name, "pagger": json.dumps({"currentPage": 1, "pageSize": 10})})
                        if not (h.envelope_ok(env) and env["pagger"]["total"] == 1 and len(env["data"]) == 1):
                            ledger["errors"].append("lookup of %s: %r" % (name, h.show(body)))
                            return
                        ins["ID"] = env["data"][0]["ID"]
                        for j in (1, 2):
                            ins["Phone"] = "P%d-%d" % (n, j)
                            rec["values"].append(ins["Phone"])
                            if not expect(c, "/editInspactor", {"inspactor": json.dumps(ins)}, "保存成功"):
                                return
                            rec["acked"] = j
                        if n % 3 == 0:
                            rec["del"] = "sent"
                            if not expect(c, "/delIns", {"id": str(ins["ID"])}, "删除成功"):
                                return
                            rec["del"] = "acked"
                except Exception:  # noqa: BLE001 - the kill cuts the connection
                    pass
                finally:
                    c.close()

            def expect(c, path, params, msg):
                status, env, body = c.call(path, params)
                if status == 200 and h.envelope_ok(env) and env["success"] and env["msg"] == msg:
                    return True
                ledger["errors"].append("%s answered %s %s" % (path, status, h.show(body)))
                return False

            ths = [threading.Thread(target=worker, args=(t,), daemon=True) for t in range(threads)]
            for th in ths:
                th.start()
            time.sleep(at)
            p.kill()
            stop.set()
            for th in ths:
                th.join(30)
                if th.is_alive():
                    ledger["errors"].append("edit thread did not end after the kill")
            return ledger

        self.run_kill_points("edits", template, action, verify, 2.5)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    binary = sys.argv[1]
    if not os.access(binary, os.X_OK):
        print("not an executable: %s" % binary)
        print("0 passed, 1 failed")
        return 1
    seed = int(os.environ.get("FAULT_SEED") or random.SystemRandom().randrange(1, 2**31))
    kills = int(os.environ.get("FAULT_KILLS") or 20)
    load_seconds = float(os.environ.get("FAULT_LOAD") or 10)
    print("# FAULT_SEED=%d FAULT_KILLS=%d" % (seed, kills))
    root = tempfile.mkdtemp(prefix="lotvane-fault-")
    suite = Suite(binary, root, random.Random(seed), kills)
    started = time.monotonic()
    try:
        for scenario in (suite.import_scenario, suite.draw_scenario, suite.edit_scenario, suite.restore_scenario):
            t0 = time.monotonic()
            try:
                scenario()
            except Exception as e:  # noqa: BLE001
                suite.tally.case(scenario.__name__, ["harness: %s" % e, traceback.format_exc(limit=4)])
            print("# %s took %.1f s" % (scenario.__name__, time.monotonic() - t0))
        if load_seconds > 0:
            sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "load"))
            import load_test  # noqa: E402
            d = h.fresh_dir(root, "load")
            try:
                report = load_test.run(binary, d, seconds=load_seconds, clients=50)
                suite.tally.case("load %.0f s, 50 clients: %d requests" % (load_seconds, report["requests"]),
                                 report["failures"][:12])
            except Exception as e:  # noqa: BLE001
                suite.tally.case("load", ["harness: %s" % e, traceback.format_exc(limit=4)])
    finally:
        if suite.tally.failed == 0:
            shutil.rmtree(root, ignore_errors=True)
        else:
            print("# scratch directories kept in %s" % root)
    print("# seed %d, %.0f s in all" % (seed, time.monotonic() - started))
    print("%d passed, %d failed" % (suite.tally.passed, suite.tally.failed))
    return 1 if suite.tally.failed else 0


if __name__ == "__main__":
    sys.exit(main())
