#!/usr/bin/env bash
# Times the register export ("/exportMc?download=1": the whole merchant
# register written as a workbook and sent) and a backup ("/backup") against a
# running `lotvane --headless` whose register holds N records, next to
# openpyxl (write-only) writing the same workbook from the same file.
#   bench/export/run.sh [BUILD_DIR] [ROWS ...]     (defaults: build, 100000 1000000)
# Reports wall seconds and the service's extra resident memory during the
# request (highest VmRSS sampled every 20 ms, minus VmRSS before it).
# Port 8081 must be free (as root the script takes a network namespace of its own).
set -euo pipefail
if [ -z "${LOTVANE_BENCH_NETNS:-}" ] && [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null; then
  LOTVANE_BENCH_NETNS=1 exec unshare -n "$0" "$@"
fi
[ -n "${LOTVANE_BENCH_NETNS:-}" ] && ip link set lo up

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
shift || true
rows=("$@")
[ ${#rows[@]} -eq 0 ] && rows=(100000 1000000)
url=http://127.0.0.1:8081

# CPU seconds (user + system) the service has used so far.
cpu() { awk -v t="$(getconf CLK_TCK)" '{printf "%.2f", ($14 + $15) / t}' "/proc/$pid/stat"; }

# Runs curl on $1 (a route with its query) while sampling the service's RSS;
# prints wall seconds, the service's CPU seconds, extra MB and the size sent.
timed_request() {
  local before peak=0 start end size cpu0 cpu1
  before=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
  cpu0=$(cpu)
  start=$(date +%s.%N)
  curl -s -b "$work/cookies" -H "X-Lotvane-Token: $token" -o "$work/out" "$url$1" &
  local c=$!
  while kill -0 "$c" 2>/dev/null; do
    local now
    now=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
    [ "$now" -gt "$peak" ] && peak=$now
    sleep 0.02
  done
  wait "$c"
  end=$(date +%s.%N)
  cpu1=$(cpu)
  size=$(stat -c %s "$work/out")
  awk -v s="$start" -v e="$end" -v b="$before" -v p="$peak" -v z="$size" -v c0="$cpu0" -v c1="$cpu1" \
    'BEGIN {printf "%.2f s wall, %.2f s CPU, +%.0f MB, %.1f MB sent", e - s, c1 - c0, (p - b) / 1024, z / 1048576}'
}

for n in "${rows[@]}"; do
  work=$(mktemp -d)
  # The schema from the program itself, then N entities in one statement.
  (cd "$work" && exec "$build/lotvane" --headless >"$work/stdout" 2>&1) &
  pid=$!
  for _ in $(seq 100); do curl -s -o /dev/null "$url/" && break; sleep 0.1; done
  sqlite3 "$work/core.dll" "WITH RECURSIVE i(n) AS (SELECT 1 UNION ALL SELECT n+1 FROM i WHERE n < $n)
    INSERT INTO merchants(created_at, updated_at, seq, area, number, name, legal_person, address, phone, assign_count)
    SELECT '2026-12-15 10:00:00+08:00', '2026-12-15 10:00:00+08:00', n, '某某区',
      printf('91440101MA%08d', n), '某某贸易有限公司' || n, '法人' || n, '某某省某某市某某区某某路' || n || '号',
      printf('138%08d', n), 0 FROM i"
  token=$(curl -s -c "$work/cookies" "$url/login?name=admin&pwd=${LOTVANE_INITIAL_PASSWORD:-840517}" |
    sed -n 's/.*"Token":"\([0-9a-f]*\)".*/\1/p')
  echo "== $n records ($(( $(stat -c %s "$work/core.dll") / 1048576 )) MB core.dll)"
  echo "export (libxlsxwriter, constant memory): $(timed_request "/exportMc?download=1")"
  cp "$work/out" "$work/lotvane.xlsx"
  echo "backup (online backup + zip):            $(timed_request "/backup")"
  echo "  backup file: $(( $(stat -c %s "$work"/backup/*.zip) / 1048576 )) MB"
  kill "$pid"; wait "$pid" 2>/dev/null || true
  /usr/bin/time -f "%e %M %U %S" -o "$work/time.out" /usr/bin/python3 "$here/write_openpyxl.py" "$work/core.dll" "$work/openpyxl.xlsx"
  awk '{printf "openpyxl write_only (reference):        %.2f s wall, %.2f s CPU, peak %.0f MB (whole process)\n", $1, $3 + $4, $2 / 1024}' "$work/time.out"
  rm -rf "$work"
done
