#!/usr/bin/env bash
# Draw and re-check beside a long history: times "/assign" and "/verifyHis"
# with `stored` draws already in the file (10 and 10,000 by default).
#   bench/draw/stored.sh <path-to-lotvane> [stored...]
# Small registers (5,000 entities, 2,000 inspectors, 200 leaders; G=3, K=3,
# M=4, the rest-days rule at 30 days). The stored draws are copies of one real
# draw dated 2020, chained as the program chains them (python3 writes them);
# then RUNS draws (default 5) and the re-checks of the newest draw and of the
# oldest one.
# The service listens on 127.0.0.1:8081, which must be free.
set -euo pipefail
# shellcheck source=bench/draw/service.sh
. "$(dirname "$(realpath "$0")")/service.sh"

bin=$(realpath "${1:?usage: stored.sh <path-to-lotvane> [stored...]}")
shift
counts=("$@")
[ ${#counts[@]} -eq 0 ] && counts=(10 10000)
url=http://127.0.0.1:8081

trap stop_service EXIT
get() {  # route, output file; prints "<ms> <service CPU ms>"
  local cpu0 cpu1 t
  cpu0=$(awk '{print $14 + $15}' /proc/$pid/stat)
  t=$(curl -s -b cookies -H "X-Lotvane-Token: $token" -o "$2" -w '%{time_total}' "$url$1")
  cpu1=$(awk '{print $14 + $15}' /proc/$pid/stat)
  echo "$(echo "$t" | awk '{printf "%.1f", $1 * 1000}') $(((cpu1 - cpu0) * 1000 / $(getconf CLK_TCK)))"
}

for stored in "${counts[@]}"; do
  dir=$(mktemp -d /tmp/lotvane-bench-stored-XXXXXX)
  cd "$dir"
  start_service
  stop_service
  sqlite3 core.dll <<SQL
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
INSERT INTO inspactors (created_at, updated_at, number, dept, name, catagory, validity, is_leader, assign_count)
SELECT '2019-03-05 14:07:09+08:00', '2019-03-05 14:07:09+08:00', printf('3301%08d', i), '市场监督管理局',
       '执法人员' || i, '食品', '2099-12-31', CASE WHEN i % 10 = 0 THEN 1 ELSE 0 END, 0 FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)
INSERT INTO merchants (created_at, updated_at, area, number, name, assign_count)
SELECT '2019-03-05 14:07:09+08:00', '2019-03-05 14:07:09+08:00', '西湖区', printf('91330106%010d', i),
       '商户' || i, 0 FROM n;
UPDATE configs SET value = '3' WHERE name IN ('GROUP_COUNT', 'INSPACTOR_COUNT');
UPDATE configs SET value = '4' WHERE name = 'MAERCHENT_COUNT';
INSERT INTO configs (created_at, updated_at, name, value) SELECT '2019-03-05 14:07:09+08:00',
  '2019-03-05 14:07:09+08:00', 'RULE_REST_DAYS', '30' WHERE NOT EXISTS (SELECT 1 FROM configs WHERE name = 'RULE_REST_DAYS');
UPDATE configs SET value = '30' WHERE name = 'RULE_REST_DAYS';
COMMIT;
SQL
  # One real draw, copied into the history `stored` - 1 times.
  start_service
  login
  get "/assign?t=0" answer.json >/dev/null
  stop_service
  python3 - "$stored" <<'PY'
import hashlib, json, sqlite3, sys
n = int(sys.argv[1])
db = sqlite3.connect("core.dll")
his = db.execute("SELECT * FROM inspact_his WHERE id = 1").fetchone()
cols = [d[0] for d in db.execute("SELECT * FROM inspact_his LIMIT 0").description]
at = cols.index("inspact_time")
seq, kind, body, prev = db.execute("SELECT seq, kind, body, hash FROM draw_records ORDER BY seq DESC LIMIT 1").fetchone()
template = json.loads(body)
db.execute("UPDATE inspact_his SET inspact_time = '2020-01-01 10:00:00+08:00' WHERE id = 1")
for i in range(2, n + 1):
    row = list(his)
    row[0], row[at] = i, "2020-01-01 10:00:00+08:00"
    db.execute("INSERT INTO inspact_his VALUES (%s)" % ",".join("?" * len(row)), row)
    template["hisId"], template["prev"] = i, prev
    text = json.dumps(template, sort_keys=True, separators=(",", ":"), ensure_ascii=False)
    prev = hashlib.sha256(text.encode()).hexdigest()
    db.execute("INSERT INTO draw_records (his_id, kind, body, hash, created_at) VALUES (?, 'draw', ?, ?, "
               "'2020-01-01 10:00:00+08:00')", (i, text, prev))
if db.execute("SELECT 1 FROM sqlite_master WHERE name = 'draw_chain_head'").fetchone():
    db.execute("UPDATE draw_chain_head SET seq = (SELECT max(seq) FROM draw_records), hash = ?", (prev,))
db.commit()
PY
  start_service
  login
  echo "stored draws: $stored ($(du -h core.dll | cut -f1)); load average $(cut -d' ' -f1-3 /proc/loadavg)"
  for i in $(seq "${RUNS:-5}"); do
    read -r ms cpu < <(get "/assign?t=$i" answer.json)
    echo "  draw $i: $ms ms, service CPU $cpu ms, $(python3 -c 'import json; print(json.load(open("answer.json"))["msg"])')"
  done
  id=$(python3 -c 'import json; print(json.load(open("answer.json"))["data"]["ID"])')
  for target in "$id newest" "1 oldest"; do
    set -- $target
    read -r ms cpu < <(get "/verifyHis?id=$1" verify.json)
    echo "  re-check of the $2 draw: $ms ms, service CPU $cpu ms, $(python3 -c 'import json; print(json.load(open("verify.json"))["data"])')"
  done
  stop_service
  cd /
  [ -n "${KEEP:-}" ] && echo "kept: $dir" || rm -rf "$dir"
done
