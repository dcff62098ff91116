#!/usr/bin/env bash
# Times the inspector import end to end over HTTP (upload, parse, merge into a
# register that already holds the same records, answer) against a running
# `lotvane --headless` in a temporary directory, next to two reference readers
# that only read the same file: openpyxl (read-only) and exceljs (streaming).
#   bench/import/run.sh [BUILD_DIR] [ROWS ...]     (defaults: build-bench, 100000 1000000)
# BUILD_DIR must hold lotvane and bench/gen_workbook (cmake -DLOTVANE_BUILD_BENCH=ON).
# Also reports the service's resident memory when idle: 1 s after start-up
# and 3 s after the second upload answered.
# Port 8081 must be free (as root the script takes a network namespace of its own). Workbooks are kept in $LOTVANE_BENCH_DATA (/tmp/lotvane-bench).
# LOTVANE_BENCH_NO_REFS=1 skips the reference readers.
set -euo pipefail

# As root, run in a network namespace of our own, so that port 8081 is ours
# even when another Lotvane is running on the machine.
if [ -z "${LOTVANE_BENCH_NETNS:-}" ] && [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null; then
  LOTVANE_BENCH_NETNS=1 exec unshare -n "$0" "$@"
fi
[ -n "${LOTVANE_BENCH_NETNS:-}" ] && ip link set lo up

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build-bench}" && pwd)
shift || true
rows=("$@")
[ ${#rows[@]} -eq 0 ] && rows=(100000 1000000)
data=${LOTVANE_BENCH_DATA:-/tmp/lotvane-bench}
url=http://127.0.0.1:8081
mkdir -p "$data"

if curl -s -o /dev/null "$url/"; then
  echo "run.sh: something already listens on 127.0.0.1:8081; stop it first" >&2
  exit 1
fi
if [ ! -d "$here/node_modules/exceljs" ]; then
  (cd "$here" && npm install --no-audit --no-fund >/dev/null)
fi

# Prints "seconds peak-MB cpu-seconds" of a command's run (its output is dropped).
measure() {
  /usr/bin/time -f "%e %M %U %S" -o "$data/time.out" "$@" >/dev/null
  awk '{printf "%.2f %.0f %.2f", $1, $2 / 1024, $3 + $4}' "$data/time.out"
}

results=()
ratios=()
for n in "${rows[@]}"; do
  book="$data/inspectors_$n.xlsx"
  [ -f "$book" ] || "$build/bench/gen_workbook" "$book" "$n"
  size=$(( $(stat -c %s "$book") / 1048576 ))

  work=$(mktemp -d)
  (cd "$work" && exec "$build/lotvane" --headless >"$work/stdout" 2>&1) &
  pid=$!
  for _ in $(seq 100); do curl -s -o /dev/null "$url/" && break; sleep 0.1; done
  token=$(curl -s -c "$work/cookies" "$url/login?name=admin&pwd=${LOTVANE_INITIAL_PASSWORD:-840517}" |
    sed -n 's/.*"Token":"\([0-9a-f]*\)".*/\1/p')
  # Resident memory of the service (MB), as it sits idle.
  rss() { awk '/VmRSS/ {printf "%.0f", $2 / 1024}' "/proc/$pid/status"; }
  sleep 1
  idleStart=$(rss)

  upload() {
    curl -s -b "$work/cookies" -H "X-Lotvane-Token: $token" -F "file=@$book" -o "$work/answer" -w "%{time_total}" "$url/imptInspector"
  }
  # CPU seconds (user + system) the server has used so far.
  cpu() { awk -v hz="$(getconf CLK_TCK)" '{printf "%.2f", ($14 + $15) / hz}' "/proc/$pid/stat"; }
  first=$(upload)
  grep -q '"success":true' "$work/answer" || { cat "$work/answer"; kill "$pid"; exit 1; }
  # The register as the second upload finds it, for the storage floor below.
  cp "$work/core.dll" "$work/floor.db"
  cpu0=$(cpu)
  second=$(upload)
  cpuSecond=$(awk -v a="$cpu0" -v b="$(cpu)" 'BEGIN {printf "%.2f", b - a}')
  msg=$(sed 's/.*"msg":"\([^"]*\)".*/\1/' "$work/answer")
  peak=$(awk '/VmHWM/ {printf "%.0f", $2 / 1024}' "/proc/$pid/status")
  sleep 3
  idleAfter=$(rss)
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  live=$(sqlite3 "$work/core.dll" "select count(*) from inspactors where deleted_at is null")
  # The storage floor: the same change to the register as the second upload
  # (every live record soft-deleted, the same records stored anew, one
  # transaction, the service's journal settings) as two bare SQL statements,
  # without reading any workbook.
  cols="seq, number, dept, name, gender, staff_type, \"rank\", phone, catagory, catagory1, enforcement_type, validity, is_leader, assign_count"
  floor=$(cd "$work" && measure sqlite3 floor.db "PRAGMA journal_mode=DELETE; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-131072;
    BEGIN IMMEDIATE;
    UPDATE inspactors SET deleted_at='2000-01-01 00:00:00' WHERE +deleted_at IS NULL;
    INSERT INTO inspactors (created_at, updated_at, deleted_at, $cols)
      SELECT '2000-01-01 00:00:00', '2000-01-01 00:00:00', NULL, $cols FROM inspactors WHERE deleted_at='2000-01-01 00:00:00';
    COMMIT;" | cut -d' ' -f1)
  rm -rf "$work"

  pyS=-; pyM=-; pyC=-; jsS=-; jsM=-; jsC=-
  if [ -z "${LOTVANE_BENCH_NO_REFS:-}" ]; then
    read -r pyS pyM pyC <<<"$(measure /usr/bin/python3 "$here/read_openpyxl.py" "$book")"
    read -r jsS jsM jsC <<<"$(measure node "$here/read_exceljs.js" "$book")"
  fi
  results+=("$(printf "| %8s | %4s MB | %6.2f s | %6.2f s (%s s CPU) | %5s MB | %s MB / %s MB | %7s | %s s | %s s (%s s CPU), %s MB | %s s (%s s CPU), %s MB |" \
    "$n" "$size" "$first" "$second" "$cpuSecond" "$peak" "$idleStart" "$idleAfter" "$live" "$floor" "$pyS" "$pyC" "$pyM" "$jsS" "$jsC" "$jsM")")
  echo "$n rows: $msg" >&2
  if [ "$pyS" != - ]; then
    ratios+=("$(awk -v n="$n" -v l="$second" -v p="$pyS" -v j="$jsS" 'BEGIN {
      printf "ratio %s rows: Lotvane import (same records held) %.2f s / openpyxl %.2f s = %.2f (target under 0.17 at 100k); / exceljs %.2f s = %.2f (target under 0.25 at 1M)",
             n, l, p, l / p, j, l / j }')")
  fi
done

echo "| rows | file | Lotvane import, empty register | Lotvane import, same records held | Lotvane peak RSS | Lotvane idle RSS: after start-up / 3 s after the imports | live after | storage floor (bare SQL of the same change) | openpyxl read-only, reading only | exceljs stream, reading only |"
echo "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
printf '%s\n' "${results[@]}"
[ ${#ratios[@]} -eq 0 ] || { echo; printf '%s\n' "${ratios[@]}"; }
