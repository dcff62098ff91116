#!/usr/bin/env bash
# Times the monthly re-import of the entity register over HTTP against a
# running `lotvane --headless` in a temporary directory: a first workbook of
# ROWS entities in 8 areas, then the next month's, written as an office
# program writes one (a title row, codes as text, names with spaces after
# them, full-width digits in some codes), with 500 entities gone, 800 new and
# 1,000 risk classes changed. Prints the answer of the second upload and its
# time; with two build directories, one line for each.
#   bench/import/reimport.sh BUILD_DIR [BUILD_DIR2] [ROWS]    (ROWS: 60000)
# Needs curl and Debian's python3-openpyxl. Port 8081 must be free (as root
# the script takes a network namespace of its own). Workbooks are kept in
# $LOTVANE_BENCH_DATA (/tmp/lotvane-bench).
set -euo pipefail
if [ -z "${LOTVANE_BENCH_NETNS:-}" ] && [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null; then
  LOTVANE_BENCH_NETNS=1 exec unshare -n "$0" "$@"
fi
[ -n "${LOTVANE_BENCH_NETNS:-}" ] && ip link set lo up

builds=()
rows=60000
for a in "$@"; do
  if [ -d "$a" ]; then builds+=("$(cd "$a" && pwd)"); else rows=$a; fi
done
[ ${#builds[@]} -gt 0 ] || { echo "usage: reimport.sh BUILD_DIR [BUILD_DIR2] [ROWS]" >&2; exit 2; }
data=${LOTVANE_BENCH_DATA:-/tmp/lotvane-bench}
url=http://127.0.0.1:8081
mkdir -p "$data"

first="$data/entities_${rows}_m1.xlsx"
second="$data/entities_${rows}_m2.xlsx"
if [ ! -f "$second" ]; then
  /usr/bin/python3 - "$rows" "$first" "$second" <<'PY'
import random, sys
from openpyxl import Workbook
n, first, second = int(sys.argv[1]), sys.argv[2], sys.argv[3]
rnd = random.Random(7)
areas = ["上城区", "下城区", "江干区", "拱墅区", "西湖区", "滨江区", "萧山区", "余杭区"]
head = ["序号", "所属地区", "统一社会信用代码", "企业名称", "法定代表人", "住所", "联系电话", "信用风险等级"]
def entity(i):
    return ["", areas[i % 8], "91330%013dX" % i, "杭州市某某%d有限公司" % i, "法人%d" % i,
            "杭州市某路%d号" % i, "0571-%08d" % i, "ABCD"[i % 4]]
def write(path, items):
    wb = Workbook(write_only=True)
    ws = wb.create_sheet("名录")
    ws.append(["2026年市场主体名录"])
    ws.append(head)
    for k, e in enumerate(items):
        e[0] = k + 1
        ws.append(e)
    wb.save(path)
write(first, [entity(i) for i in range(n)])
gone = set(rnd.sample(range(n), 500))
classed = set(rnd.sample(range(n), 1000))
nxt = []
for i in range(n):
    if i in gone:
        continue
    e = entity(i)
    if i in classed:
        e[7] = "ABCD"[(i + 1) % 4]
    if i % 1000 == 7:
        e[3] += "   "
    if i % 997 == 5:
        e[2] = "".join(chr(ord(c) + 0xFEE0) if c.isdigit() else c for c in e[2])
    nxt.append(e)
nxt += [entity(i) for i in range(n, n + 800)]
write(second, nxt)
PY
fi

for build in "${builds[@]}"; do
  work=$(mktemp -d)
  (cd "$work" && exec "$build/lotvane" --headless >"$work/stdout" 2>&1) &
  pid=$!
  for _ in $(seq 100); do curl -s -o /dev/null "$url/" && break; sleep 0.1; done
  token=$(curl -s -c "$work/cookies" "$url/login?name=admin&pwd=${LOTVANE_INITIAL_PASSWORD:-840517}" |
    sed -n 's/.*"Token":"\([0-9a-f]*\)".*/\1/p')
  upload() {
    curl -s -b "$work/cookies" -H "X-Lotvane-Token: $token" -F "file=@$1" -o "$work/answer" -w "%{time_total}" "$url/imptMc"
  }
  t1=$(upload "$first")
  t2=$(upload "$second")
  answer=$(sed 's/"MissingList":\[[^]]*\]/"MissingList":[…]/; s/"Notes":\[[^]]*\]/"Notes":[…]/' "$work/answer" | cut -c1-400)
  live=$(sqlite3 "$work/core.dll" "select count(*) from merchants where deleted_at is null" 2>/dev/null || echo ?)
  peak=$(awk '/VmHWM/ {printf "%.0f", $2 / 1024}' "/proc/$pid/status")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  rm -rf "$work"
  echo "$build: first import ${t1} s, re-import ${t2} s, live after ${live}, peak RSS ${peak} MB"
  echo "  answer: $answer"
done
