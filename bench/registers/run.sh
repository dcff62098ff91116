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
BIN=$(realpath -m "${LOTVANE_BIN:-$root/build/lotvane}")
# The reference route (bench/registers/sqlite_ceiling.cpp): open, three
# pragmas, count, a page of ten, close - per request, on the same file.
CEILING=${LOTVANE_CEILING_BIN:-$(dirname "$BIN")/bench/sqlite_ceiling}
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
cpid=""
work=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  if [ -n "$cpid" ]; then kill "$cpid" 2>/dev/null || true; wait "$cpid" 2>/dev/null || true; fi
  if [ -n "$work" ]; then rm -rf "$work"; fi
  rm -f "$pace_lua"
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

# Offered load of the paced runs: every connection waits so long between
# requests that all of them together ask for about PACED_RATE requests/s.
PACED_RATE=${PACED_RATE:-2640}
pace_ms=$(( 1000 * CONNS / PACED_RATE - 2 ))
[ "$pace_ms" -ge 1 ] || pace_ms=1
pace_lua=$(mktemp --suffix=.lua)
printf 'function delay() return %d end\n' "$pace_ms" >"$pace_lua"

# wrk against URL with extra arguments; prints "req/s p50 p99 errors".
load() {
  local url=$1; shift
  local out
  out=$(wrk -t"$THREADS" -c"$CONNS" -d"$DURATION" --latency "$@" "$url")
  awk '/^Requests\/sec/ {r=$2} $1=="50%" {a=$2} $1=="99%" {b=$2}
       /Socket errors|Non-2xx/ {e=e $0 " "} END {printf "%10s %9s %9s %9s", r, a, b, (e == "" ? 0 : e)}' <<<"$out"
}

printf '%-8s %-14s %-9s %10s %9s %9s %9s %10s   %s\n' records route page req/s p50 p99 errors first-call \
  "paced: req/s p50 p99"
for n in $SIZES; do
  work=$(mktemp -d)
  cd "$work"
  "$BIN" --headless >server.out 2>&1 &
  pid=$!
  for _ in $(seq 100); do curl -s -o /dev/null "$BASE/" && break; sleep 0.1; done
  fill "$n"
  login=$(curl -s -D - "$BASE/login?name=admin&pwd=$PWD_ADMIN" | tr -d '\r')
  sid=$(sed -n 's/^[Ss]et-[Cc]ookie: \(sid=[^;]*\).*/\1/p' <<<"$login")
  token=$(sed -n 's/.*"Token":"\([0-9a-f]*\)".*/\1/p' <<<"$login")
  [ -n "$sid" ] || { echo "run.sh: login failed" >&2; exit 1; }

  if [ -x "$CEILING" ]; then
    "$CEILING" 8082 &
    cpid=$!
    for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:8082/ceiling" && break; sleep 0.1; done
    printf '%-8s %-14s %-9s %s\n' "$n" "reference" "first" "$(load http://127.0.0.1:8082/ceiling)"
    kill "$cpid"; wait "$cpid" 2>/dev/null || true; cpid=""
  else
    echo "run.sh: no reference route at $CEILING (build the target sqlite_ceiling); skipped" >&2
  fi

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
      # One plain request first: the answer must be a success with rows. Its
      # time is that of a list nothing was kept for yet.
      body=$(curl -s -w '\n%{time_total}' -H "Cookie: $sid" -H "X-Lotvane-Token: $token" "$url")
      first=$(tail -n1 <<<"$body")
      case $body in
        *'"success":true'*'"ID":'*) ;;
        *) echo "run.sh: unexpected answer for $url: ${body:0:200}" >&2; exit 1 ;;
      esac
      full=$(load "$url" -H "Cookie: $sid" -H "X-Lotvane-Token: $token")
      paced=$(load "$url" -H "Cookie: $sid" -H "X-Lotvane-Token: $token" -s "$pace_lua" | awk '{print $1, $2, $3}')
      printf '%-8s %-14s %-9s %s %9.1fms   %s\n' "$n" "/$route" "$page" "$full" \
        "$(awk -v t="$first" 'BEGIN {print t * 1000}')" "$paced"
    done
  done
  kill "$pid"; wait "$pid" 2>/dev/null || true; pid=""
  cd /; rm -rf "$work"; work=""
done
echo "wrk -t$THREADS -c$CONNS -d$DURATION --latency -H 'Cookie: sid=...' '$BASE/<route>?...'"
echo "paced: the same with -s <script: function delay() return $pace_ms end> (about $PACED_RATE requests/s offered)"
