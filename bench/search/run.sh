#!/usr/bin/env bash
# Times the part search of the merchant register ("/allMc?match=part") over
# HTTP on a register of a million entities: fragments from the middle of the
# name, of the 统一社会信用代码 and of the phone, each asked for once (the
# first page of 20 and the total count), then the merchant import of a
# workbook of IMPORT_ROWS entities into a register that holds the same ones,
# and clearing the register. Prints one line per request: what was asked,
# the matches, the wall time seen by curl and the service's CPU time.
#
#   bench/search/run.sh [BUILD_DIR] [ENTITIES]        (defaults: build, 1000000)
#   IMPORT_ROWS=100000 bench/search/run.sh build 1000000
#
# Needs curl, sqlite3 and python3. The service listens on the fixed port
# 8081; when unprivileged user namespaces are available the run happens in a
# private network namespace.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
n=${2:-1000000}
IMPORT_ROWS=${IMPORT_ROWS:-100000}
BASE=http://127.0.0.1:8081

if [ -z "${LOTVANE_BENCH_NS:-}" ] && unshare -rn true 2>/dev/null; then
  exec env LOTVANE_BENCH_NS=1 unshare -rn bash -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$@"
fi
for tool in curl sqlite3 python3; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing" >&2; exit 1; }
done
if curl -s -o /dev/null "$BASE/"; then
  echo "run.sh: something already listens on $BASE; stop it first" >&2
  exit 1
fi

enc() { python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1], safe=""))' "$1"; }

work=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

start() {
  (cd "$work" && exec "$build/lotvane" --headless >>"$work/server.out" 2>&1) &
  pid=$!
  for _ in $(seq 600); do curl -s -o /dev/null "$BASE/" && break; sleep 0.1; done
  login=$(curl -s -D - "$BASE/login?name=admin&pwd=${LOTVANE_PWD:-840517}" | tr -d '\r')
  sid=$(sed -n 's/^[Ss]et-[Cc]ookie: \(sid=[^;]*\).*/\1/p' <<<"$login")
  token=$(sed -n 's/.*"Token":"\([0-9a-f]*\)".*/\1/p' <<<"$login")
  [ -n "$sid" ] || { echo "run.sh: login failed" >&2; exit 1; }
}
stop() { kill "$pid"; wait "$pid" 2>/dev/null || true; pid=""; }

# The service's user + system CPU time in ms.
cpu_ms() { awk -v hz="$(getconf CLK_TCK)" '{printf "%d", ($14 + $15) * 1000 / hz}' "/proc/$pid/stat"; }

# Entities with names, codes and phones that differ from row to row; a
# tenth of the names share the words of another tenth, so fragments of
# every size of answer can be asked for.
fill() {
  sqlite3 "$work/core.dll" <<SQL
PRAGMA synchronous=OFF;
BEGIN;
WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM k WHERE i<$1)
INSERT INTO merchants (created_at,updated_at,seq,area,number,name,legal_person,address,phone,assign_count)
SELECT '2019-03-05 14:07:09+08:00','2019-03-05 14:07:09+08:00',i,'东区',
       printf('9143%04d%s%07d', i%1000, char(65 + i%26, 65 + (i/26)%26), i),
       substr('长沙株洲湘潭衡阳岳阳常德益阳郴州永州怀化', (i%10)*2+1, 2) ||
       substr('星辰华信宏达鑫源恒通泰和金盛瑞丰嘉禾', ((i/10)%9)*2+1, 2) || i ||
       substr('商贸有限公司科技有限公司餐饮管理店', ((i/90)%3)*6+1, 6),
       '法人'||(i%5000),'北街'||i||'号',printf('1%d%09d', 3 + i%7, (i*7919)%1000000000),0 FROM k;
COMMIT;
SQL
}

# "/allMc" with the filter of $1=$2 and match=part, first page of 20.
search() {
  local key=$1 value=$2 before after out
  local url="$BASE/allMc?$key=$(enc "$value")&match=part&pagger=$(enc '{"currentPage":1,"pageSize":20}')"
  before=$(cpu_ms)
  out=$(curl -s -w '\n%{time_total}' -H "Cookie: $sid" -H "X-Lotvane-Token: $token" "$url")
  after=$(cpu_ms)
  local total
  total=$(head -n1 <<<"$out" | python3 -c 'import json, sys; print(json.load(sys.stdin)["pagger"]["total"])')
  printf '%-12s %-22s %9s %9.1f ms %6d ms\n' "$key" "$value" "$total" \
    "$(awk -v t="$(tail -n1 <<<"$out")" 'BEGIN {print t * 1000}')" $((after - before))
}

# A route without parameters of its own: "what wall-seconds cpu-seconds".
timed() {
  local what=$1 before after t
  shift
  before=$(cpu_ms)
  t=$(curl -s -o "$work/answer" -w '%{time_total}' -H "Cookie: $sid" -H "X-Lotvane-Token: $token" "$@")
  after=$(cpu_ms)
  printf '%-40s %7.2f s %7.2f s CPU\n' "$what" "$t" "$(awk -v c=$((after - before)) 'BEGIN {print c / 1000}')"
}

start
stop  # the program has made core.dll
t0=$(date +%s.%N)
fill "$n"
printf 'filled %d entities by SQL in %.2f s; core.dll %d MB\n' "$n" \
  "$(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN {print b - a}')" $(( $(stat -c %s "$work/core.dll") / 1048576 ))
start

printf '%-12s %-22s %9s %12s %9s\n' filter fragment matches wall CPU
for q in "name 有限公司" "name 衡阳泰和" "name 12345" "name 6789商贸" "name 3456789" \
         "number 4301" "number AB00" "number 0123456" \
         "phone 8888" "phone 1234567" "phone 90011" \
         "name 星辰" "name 7" "phone 13"; do
  search ${q% *} "${q#* }"
done
echo "again (lists of up to 10,000 ids are kept while the file is unchanged):"
search name 12345
search phone 90011

# The import: a workbook of IMPORT_ROWS entities written by the export, then
# uploaded into a register that holds the same entities (they are replaced).
stop
rm -f "$work/core.dll"
start
stop
fill "$IMPORT_ROWS"
start
timed "export $IMPORT_ROWS entities" "$BASE/exportMc?download=1"
cp "$work/answer" "$work/book.xlsx"
for round in 1 2; do
  before=$(cpu_ms)
  t=$(curl -s -o "$work/answer" -w '%{time_total}' -H "Cookie: $sid" -H "X-Lotvane-Token: $token" \
    -F "file=@$work/book.xlsx" "$BASE/imptMc")
  after=$(cpu_ms)
  printf 'import %d entities over as many (%d): %7.2f s %7.2f s CPU   %s\n' "$IMPORT_ROWS" "$round" "$t" \
    "$(awk -v c=$((after - before)) 'BEGIN {print c / 1000}')" "$(head -c 60 "$work/answer")"
done
timed "clear $IMPORT_ROWS entities" "$BASE/clearMc"
