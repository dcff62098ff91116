#!/usr/bin/env bash
# Load test of the register list routes ("/allInspector", "/allMc") over HTTP
# with wrk: a first page, a middle page and a page filtered by name, on
# registers of 10,000 and 100,000 records. Each size gets a fresh temp dir
# whose core.dll is prepared by the program and then filled with sqlite3.
#
#   bench/registers/run.sh                  # build/lotvane, 10000 and 100000 records
#   LOTVANE_BIN=... SIZES="10000" DURATION=20s CONNS=50 bench/registers/run.sh
#
# Needs wrk, curl, sqlite3 and python3 (scripts/install-deps.sh --test).
# The service listens on the fixed port 8081; when unprivileged user
# namespaces are available the whole run happens in a private network
# namespace, so that another copy on this machine neither answers nor collides.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
BIN=${LOTVANE_BIN:-$root/build/lotvane}
SIZES=${SIZES:-"10000 100000"}
DURATION=${DURATION:-10s}
CONNS=${CONNS:-50}
THREADS=${THREADS:-2}
PWD_ADMIN=${LOTVANE_PWD:-840517}
BASE=http://127.0.0.1:8081

if [ -z "${LOTVANE_BENCH_NS:-}" ] && unshare -rn true 2>/dev/null; then
  exec env LOTVANE_BENCH_NS=1 unshare -rn bash -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$@"
fi

for tool in wrk curl sqlite3 python3; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing (scripts/install-deps.sh --test)" >&2; exit 1; }
done
[ -x "$BIN" ] || { echo "run.sh: no executable at $BIN (build first or set LOTVANE_BIN)" >&2; exit 1; }
if curl -s -o /dev/null "$BASE/"; then
  echo "run.sh: something already listens on $BASE; stop it first" >&2
  exit 1
fi

enc() { python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1], safe=""))' "$1"; }

pid=""
work=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  if [ -n "$work" ]; then rm -rf "$work"; fi
}
trap cleanup EXIT

# Rows: every 20th inspector is a leader; names are unique, so a name filter
# matches one row and its count has to look at every live row.
fill() {
  local n=$1
  sqlite3 core.dll <<SQL
PRAGMA synchronous=OFF;
BEGIN;
WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM k WHERE i<$n)
INSERT INTO inspactors (created_at,updated_at,seq,number,dept,name,gender,staff_type,rank,phone,
                        catagory,catagory1,enforcement_type,validity,is_leader,assign_count)
SELECT '2019-03-05 14:07:09+08:00','2019-03-05 14:07:09+08:00',i,printf('A%07d',i),'市场监督管理局第'||(i%40)||'所',
       '人员'||i,CASE i%2 WHEN 0 THEN '男' ELSE '女' END,'行政','科员',printf('0731-%07d',i%5000),
       '市场监管','食品','行政执法','2025-12-31',i%20=0,0 FROM k;
WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM k WHERE i<$n)
INSERT INTO merchants (created_at,updated_at,seq,area,number,name,legal_person,address,phone,assign_count)
SELECT '2019-03-05 14:07:09+08:00','2019-03-05 14:07:09+08:00',i,'东区',printf('91430100%010d',i),
       '企业'||i||'有限公司','法人'||(i%500),'北街'||i||'号',printf('139%08d',i),0 FROM k;
COMMIT;
SQL
}

printf '%-8s %-14s %-9s %10s %9s %9s %9s\n' records route page req/s p50 p99 errors
for n in $SIZES; do
  work=$(mktemp -d)
  cd "$work"
  "$BIN" --headless >server.out 2>&1 &
  pid=$!
  for _ in $(seq 100); do curl -s -o /dev/null "$BASE/" && break; sleep 0.1; done
  fill "$n"
  sid=$(curl -s -D - -o /dev/null "$BASE/login?name=admin&pwd=$PWD_ADMIN" | tr -d '\r' |
        sed -n 's/^[Ss]et-[Cc]ookie: \(sid=[^;]*\).*/\1/p')
  [ -n "$sid" ] || { echo "run.sh: login failed" >&2; exit 1; }

  mid=$(( n / 10 / 2 ))
  half=$(( n / 2 ))
  for route in allInspector allMc; do
    name="人员$half"
    [ "$route" = allMc ] && name="企业${half}有限公司"
    for page in first middle filtered; do
      case $page in
        first)    q="pagger=$(enc '{"currentPage":1,"pageSize":10}')" ;;
        middle)   q="pagger=$(enc "{\"currentPage\":$mid,\"pageSize\":10}")" ;;
        filtered) q="name=$(enc "$name")&pagger=$(enc '{"currentPage":1,"pageSize":10}')" ;;
      esac
      url="$BASE/$route?$q"
      # One plain request first: the answer must be a success with rows.
      body=$(curl -s -H "Cookie: $sid" "$url")
      case $body in
        *'"success":true'*'"ID":'*) ;;
        *) echo "run.sh: unexpected answer for $url: ${body:0:200}" >&2; exit 1 ;;
      esac
      out=$(wrk -t"$THREADS" -c"$CONNS" -d"$DURATION" --latency -H "Cookie: $sid" "$url")
      rps=$(awk '/^Requests\/sec/ {print $2}' <<<"$out")
      p50=$(awk '$1=="50%" {print $2}' <<<"$out")
      p99=$(awk '$1=="99%" {print $2}' <<<"$out")
      errs=$(awk '/Socket errors|Non-2xx/ {print}' <<<"$out" | tr '\n' ' ')
      printf '%-8s %-14s %-9s %10s %9s %9s %9s\n' "$n" "/$route" "$page" "$rps" "$p50" "$p99" "${errs:-0}"
    done
  done
  kill "$pid"; wait "$pid" 2>/dev/null || true; pid=""
  cd /; rm -rf "$work"; work=""
done
echo "wrk -t$THREADS -c$CONNS -d$DURATION --latency -H 'Cookie: sid=...' '$BASE/<route>?...'"
