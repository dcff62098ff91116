#!/usr/bin/env bash
# Draw benchmark: times "/assign" over HTTP against large registers and reports
# the service's resident memory.
#   bench/draw/run.sh <path-to-lotvane> [entities] [inspectors] [leaders] [runs]
# Defaults: 1,000,000 entities, 100,000 inspectors of whom 1,000 are leaders,
# 5 draws with G=100, K=3, M=10 (environment G, K, M change them). The entities
# are spread over the credit-risk classes A-D in turn; with RATIO (a percentage,
# e.g. RATIO=3) as many draws by ratio follow in the same run, every class at
# that ratio. The registers are built with SQL in a fresh
# directory under /tmp. The service listens on 127.0.0.1:8081, which must be free.
set -euo pipefail
# shellcheck source=bench/draw/service.sh
. "$(dirname "$(realpath "$0")")/service.sh"

bin=$(realpath "${1:?usage: run.sh <path-to-lotvane> [entities] [inspectors] [leaders] [runs]}")
entities=${2:-1000000}
inspectors=${3:-100000}
leaders=${4:-1000}
runs=${5:-5}
groups=${G:-100}; per_group_inspectors=${K:-3}; per_group_entities=${M:-10}
url=http://127.0.0.1:8081

dir=$(mktemp -d /tmp/lotvane-bench-draw-XXXXXX)
cd "$dir"
echo "work dir: $dir"

trap stop_service EXIT

# 1. Let the program create its tables, then stop it.
start_service
stop_service

# 2. Fill the registers and the settings.
t0=$(date +%s.%N)
sqlite3 core.dll <<SQL
PRAGMA journal_mode=DELETE;
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $inspectors)
INSERT INTO inspactors (created_at, updated_at, seq, number, dept, name, gender, staff_type, rank, phone,
                        catagory, catagory1, enforcement_type, validity, is_leader, assign_count)
SELECT '2019-03-05 14:07:09+08:00', '2019-03-05 14:07:09+08:00', i, printf('3301%08d', i), '市场监督管理局',
       '执法人员' || i, CASE i % 2 WHEN 0 THEN '男' ELSE '女' END, '行政', '科员', printf('0571-%08d', i),
       '食品', '', '综合', '2025-12-31', CASE WHEN i % ($inspectors / $leaders) = 0 THEN 1 ELSE 0 END, 0
FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $entities)
INSERT INTO merchants (created_at, updated_at, seq, area, number, name, legal_person, address, phone, risk_class,
                       assign_count)
SELECT '2019-03-05 14:07:09+08:00', '2019-03-05 14:07:09+08:00', i, '西湖区', printf('91330106%010d', i),
       '杭州市某某商贸有限公司' || i, '张三', '杭州市西湖区文三路' || i || '号', printf('138%08d', i),
       char(65 + i % 4), 0
FROM n;
UPDATE configs SET value = '$groups' WHERE name = 'GROUP_COUNT';
UPDATE configs SET value = '$per_group_inspectors' WHERE name = 'INSPACTOR_COUNT';
UPDATE configs SET value = '$per_group_entities' WHERE name = 'MAERCHENT_COUNT';
COMMIT;
SQL
t1=$(date +%s.%N)
echo "registers: $entities entities, $inspectors inspectors ($leaders leaders) built in $(echo "$t1 - $t0" | bc) s;" \
     "core.dll $(du -h core.dll | cut -f1)"

# 3. Serve, log in, draw.
start_service
login
rss_before=$(awk '/VmRSS/ {print $2}' /proc/$pid/status)
hwm_before=$(awk '/VmHWM/ {print $2}' /proc/$pid/status)
draws() {  # $1: the label of each line
  for i in $(seq "$runs"); do
    cpu0=$(awk '{print $14 + $15}' /proc/$pid/stat)
    out=$(curl -s -b cookies -H "X-Lotvane-Token: $token" -o answer.json -w '%{time_total} %{size_download}' "$url/assign?t=$i")
    cpu1=$(awk '{print $14 + $15}' /proc/$pid/stat)
    msg=$(python3 -c 'import json,sys; print(json.load(open("answer.json"))["msg"])')
    hwm=$(awk '/VmHWM/ {print $2}' /proc/$pid/status)
    echo "$1 $i: $(echo "$out" | awk '{printf "%.1f ms, answer %d bytes", $1 * 1000, $2}')," \
         "service CPU $(((cpu1 - cpu0) * 1000 / $(getconf CLK_TCK))) ms, VmHWM $((hwm / 1024)) MB, $msg"
  done
}
draws draw
if [ -n "${RATIO:-}" ]; then
  curl -s -b cookies -H "X-Lotvane-Token: $token" -o saved.json \
    "$url/saveCfg?GROUP_COUNT=$groups&INSPACTOR_COUNT=$per_group_inspectors&MAERCHENT_COUNT=$per_group_entities&DRAW_MODE=ratio&RATIO_A=$RATIO&RATIO_B=$RATIO&RATIO_C=$RATIO&RATIO_D=$RATIO&RATIO_NONE=$RATIO"
  draws "ratio draw"
  python3 -c 'import json; g = json.load(open("answer.json"))["data"]["Groups"]; s = [len(x["Merchants"]) for x in g]; print("ratio draw: %d entities in %d groups of %d-%d" % (sum(s), len(s), min(s), max(s)))'
fi
hwm_after=$(awk '/VmHWM/ {print $2}' /proc/$pid/status)
# A program that keeps proof records: their size per draw, and a re-check of the last draw.
if sqlite3 core.dll "SELECT 1 FROM draw_records LIMIT 1" >/dev/null 2>&1; then
  sqlite3 core.dll "SELECT count(*), sum(length(body)) FROM draw_records WHERE kind = 'draw'" | {
    IFS='|' read -r n body
    pools=$(sqlite3 core.dll "SELECT coalesce(sum(length(ids)), 0) FROM draw_pools")
    echo "record per draw: $((body / n)) bytes of body + $((pools / n)) bytes of packed pools" \
         "($(sqlite3 core.dll "SELECT group_concat(kind || ' ' || count, ', ') FROM draw_pools WHERE record_seq = 1") ids)"
  }
  id=$(python3 -c 'import json; print(json.load(open("answer.json"))["data"]["ID"])')
  cpu0=$(awk '{print $14 + $15}' /proc/$pid/stat)
  out=$(curl -s -b cookies -H "X-Lotvane-Token: $token" -o verify.json -w '%{time_total}' "$url/verifyHis?id=$id")
  cpu1=$(awk '{print $14 + $15}' /proc/$pid/stat)
  echo "re-check of draw $id: $(echo "$out" | awk '{printf "%.1f ms", $1 * 1000}')," \
       "service CPU $(((cpu1 - cpu0) * 1000 / $(getconf CLK_TCK))) ms, $(python3 -c 'import json; print(json.load(open("verify.json"))["data"])')"
fi
# The storage floor of a draw by ratio: what the last one changed, in bare SQL
# on the same file after the service stopped (sqlite3 with the program's
# journal settings and draw cache): the two pool reads, the raised counters of
# as many random entities and inspectors, the group and join rows, the commit.
if [ -n "${RATIO:-}" ]; then
  stop_service
  drawn_entities=$(python3 -c 'import json; print(sum(len(g["Merchants"]) for g in json.load(open("answer.json"))["data"]["Groups"]))')
  python3 - "$entities" "$inspectors" "$drawn_entities" "$groups" "$per_group_inspectors" >floor.sql <<'PY'
import random, sys
entities, inspectors, drawn, groups, k = map(int, sys.argv[1:])
rnd = random.Random(1)
ents = rnd.sample(range(1, entities + 1), drawn)
people = rnd.sample(range(1, inspectors + 1), groups * (k + 1))
now = "'2026-12-18 04:00:00.123456789+08:00'"
print("PRAGMA journal_mode=DELETE; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-8192;")
print("BEGIN IMMEDIATE;")
print("SELECT count(*) FROM (SELECT id, coalesce(is_leader, 0) <> 0, coalesce(paused, 0) <> 0 FROM inspactors NOT INDEXED"
      " WHERE deleted_at IS NULL AND name <> '' ORDER BY id);")
print("SELECT count(*) FROM (SELECT id, risk_class FROM merchants INDEXED BY idx_merchants_drawable_class"
      " WHERE deleted_at IS NULL AND name <> '');")
for table, ids in (("merchants", ents), ("inspactors", people)):
    for at in range(0, len(ids), 500):
        chunk = sorted(ids[at:at + 500])
        print(f"UPDATE {table} SET assign_count = coalesce(assign_count, 0) + 1, updated_at = {now}"
              f" WHERE deleted_at IS NULL AND id IN ({','.join(map(str, chunk))}) RETURNING id;")
for g in range(groups):
    gid = 1000000000 + g
    print(f"INSERT INTO inspact_groups (id, created_at, updated_at, his_id, leader_id) VALUES ({gid}, {now}, {now}, 0, {people[g]});")
    print("INSERT INTO \"Group_Merchant\" VALUES " + ",".join(f"({gid}, {e})" for e in ents[g::groups]) + ";")
print("COMMIT;")
PY
  t0=$(date +%s.%N)
  sqlite3 core.dll <floor.sql >/dev/null
  t1=$(date +%s.%N)
  echo "storage floor of the last ratio draw ($drawn_entities entities) in bare SQL: $(echo "($t1 - $t0) * 1000" | bc | cut -d. -f1) ms"
fi
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
echo "RSS after login: $((rss_before / 1024)) MB; peak (VmHWM) before draws: $((hwm_before / 1024)) MB," \
     "after draws: $((hwm_after / 1024)) MB; extra: $(((hwm_after - rss_before) / 1024)) MB"
