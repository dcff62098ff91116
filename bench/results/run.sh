#!/usr/bin/env bash
# Results after the draw:
#  1. one draw of 5,000 entities (10 groups of 500), its workbook exported,
#     every row filled in (kind, date cell, note) and uploaded to
#     "/imptResults" in one go;
#  2. "/results" of one draw, "/resultDraws" and "/due" with 200 draws of 500
#     entities each stored (100,000 drawn entities, half of them with a
#     result), written straight into the file.
#   bench/results/run.sh <path-to-lotvane>
# Needs sqlite3, curl and node with exceljs (tests/e2e's node_modules).
# The service listens on 127.0.0.1:8081, which must be free.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
# shellcheck source=bench/draw/service.sh
. "$here/../draw/service.sh"
bin=$(realpath "${1:?usage: run.sh <path-to-lotvane>}")
url=http://127.0.0.1:8081
export NODE_PATH="$here/../../tests/e2e/node_modules"
trap stop_service EXIT

cpu() { awk '{print $14 + $15}' /proc/$pid/stat; }
# "<wall ms> <service CPU ms>" of one request; curl's own arguments after the route.
timed() {
  local c0 c1 t route=$1 out=$2
  shift 2
  c0=$(cpu)
  t=$(curl -s -b cookies -H "X-Lotvane-Token: $token" -o "$out" -w '%{time_total}' "$@" "$url$route")
  c1=$(cpu)
  echo "$(echo "$t" | awk '{printf "%.1f", $1 * 1000}') $(((c1 - c0) * 1000 / $(getconf CLK_TCK)))"
}
fill_registers() {  # entities
  sqlite3 core.dll <<SQL
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40)
INSERT INTO inspactors (created_at, updated_at, number, dept, name, is_leader, assign_count)
SELECT '2026-01-05 09:00:00+08:00', '2026-01-05 09:00:00+08:00', printf('3301%08d', i), '市场监督管理局',
       '执法人员' || i, CASE WHEN i <= 20 THEN 1 ELSE 0 END, 0 FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $1)
INSERT INTO merchants (created_at, updated_at, area, number, name, assign_count)
SELECT '2026-01-05 09:00:00+08:00', '2026-01-05 09:00:00+08:00', '西湖区', printf('91330106%010d', i),
       '商户' || i, 0 FROM n;
COMMIT;
SQL
}

echo "# load average $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"

# 1. One workbook of 5,000 results.
dir=$(mktemp -d /tmp/lotvane-bench-results-XXXXXX)
cd "$dir"
start_service
stop_service
fill_registers 5000
sqlite3 core.dll "UPDATE configs SET value = '10' WHERE name = 'GROUP_COUNT'; UPDATE configs SET value = '1' WHERE name = 'INSPACTOR_COUNT'; UPDATE configs SET value = '500' WHERE name = 'MAERCHENT_COUNT';"
start_service
login
read -r ms c < <(timed "/assign?t=1" draw.json)
echo "draw of 10 groups of 500: $ms ms"
curl -s -b cookies -H "X-Lotvane-Token: $token" -o book.xlsx "$url/exportHis?id=1&download=1"
node - <<'JS'
const ExcelJS = require('exceljs')
;(async () => {
  const wb = new ExcelJS.Workbook()
  await wb.xlsx.readFile('book.xlsx')
  const ws = wb.getWorksheet('抽查结果')
  const kinds = ['未发现问题', '发现问题已责令改正', '未按规定公示应当公示的信息']
  let n = 0
  ws.eachRow((row, i) => {
    if (i === 1) return
    row.getCell(12).value = kinds[i % 3]
    row.getCell(13).value = new Date(Date.UTC(2026, 2, 2 + (i % 20)))
    row.getCell(13).numFmt = 'yyyy/m/d'
    row.getCell(14).value = i % 5 === 0 ? '已当场责令改正，复查合格' : null
    n++
  })
  await wb.xlsx.writeFile('filled.xlsx')
  console.log('filled rows: ' + n)
})()
JS
echo "filled workbook: $(du -h filled.xlsx | cut -f1)"
read -r ms c < <(timed "/imptResults?id=1" answer.json -F "file=@filled.xlsx")
echo "/imptResults, 5,000 rows: $ms ms, service CPU $c ms, $(python3 -c 'import json; print(json.load(open("answer.json"))["msg"])')"
read -r ms c < <(timed "/imptResults?id=1" answer.json -F "file=@filled.xlsx")
echo "/imptResults again (nothing changes): $ms ms, service CPU $c ms, $(python3 -c 'import json; print(json.load(open("answer.json"))["msg"])')"
read -r ms c < <(timed "/results?id=1" rows.json)
echo "/results of that draw (5,000 rows, $(du -h rows.json | cut -f1)): $ms ms, service CPU $c ms"
stop_service
cd /
rm -rf "$dir"

# 2. 200 draws of 500 entities stored.
dir=$(mktemp -d /tmp/lotvane-bench-results-XXXXXX)
cd "$dir"
start_service
stop_service
fill_registers 20000
sqlite3 core.dll <<'SQL'
BEGIN;
WITH RECURSIVE d(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM d WHERE i < 200)
INSERT INTO inspact_his (id, created_at, updated_at, inspact_time, status, group_count)
SELECT i, '2026-01-05 09:00:00+08:00', '2026-01-05 09:00:00+08:00',
       printf('2026-%02d-%02d 09:00:00+08:00', 1 + (i - 1) / 28 % 12, 1 + (i - 1) % 28), 0, 5 FROM d;
WITH RECURSIVE g(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM g WHERE i < 1000)
INSERT INTO inspact_groups (id, created_at, updated_at, his_id, leader_id)
SELECT i, '2026-01-05 09:00:00+08:00', '2026-01-05 09:00:00+08:00', (i - 1) / 5 + 1, 1 + (i - 1) % 20 FROM g;
INSERT INTO "Group_Inspactor" (inspact_group_id, inspactor_id) SELECT id, 21 + (id % 20) FROM inspact_groups;
WITH RECURSIVE m(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM m WHERE i < 99999)
INSERT INTO "Group_Merchant" (inspact_group_id, merchant_id) SELECT i / 100 + 1, 1 + (i * 7) % 20000 FROM m;
INSERT INTO draw_tasks (his_id, name, kind, items, method, end_date)
SELECT id, '第' || id || '批', '不定向抽查', '年报公示信息', '现场检查', printf('2026-%02d-15', 1 + id % 12) FROM inspact_his;
INSERT INTO entity_results (his_id, merchant_id, kind_id, checked_on, note, published_on)
SELECT g.his_id, j.merchant_id, 1 + j.merchant_id % 7, '2026-03-05', '', CASE WHEN j.merchant_id % 4 = 0 THEN '2026-04-01' ELSE '' END
FROM "Group_Merchant" j JOIN inspact_groups g ON g.id = j.inspact_group_id WHERE j.merchant_id % 2 = 0;
COMMIT;
SQL
start_service
login
echo "stored: 200 draws, $(sqlite3 core.dll 'SELECT count(*) FROM "Group_Merchant"') drawn entities, $(sqlite3 core.dll 'SELECT count(*) FROM entity_results') results ($(du -h core.dll | cut -f1))"
for route in "/results?id=100" "/results?id=100&status=%E5%B7%B2%E5%BD%95%E5%85%A5" "/resultDraws?x=" "/due?x="; do
  best=""
  for i in $(seq "${RUNS:-5}"); do
    read -r ms c < <(timed "$route&t=$i" out.json)
    grep -q '"success":true' out.json || { echo "$route failed: $(head -c 200 out.json)" >&2; exit 1; }
    best="$best $ms/$c"
  done
  echo "$route (wall ms/service CPU ms, ${RUNS:-5} runs):$best"
done
python3 -c 'import json; print("  /due:", json.load(open("out.json"))["data"])'
stop_service
cd /
rm -rf "$dir"
