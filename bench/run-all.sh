#!/usr/bin/env bash
# Runs every benchmark in one go, with the reference tools in the same run,
# and writes the figures into bench/README.md between the "latest run" marks.
#   bench/run-all.sh [build-dir]     (default build-bench; built first)
# Needs the test packages: scripts/install-deps.sh --test.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")
cmake -S "$root" -B "$build" -DLOTVANE_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target lotvane gen_workbook sqlite_ceiling >/dev/null
bin=$build/lotvane
out=$(mktemp)
trap 'rm -f "$out"' EXIT

section() { printf '\n### %s\n\n' "$1" | tee -a "$out"; }
{
  echo "Machine: $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GiB", $2/1048576}' /proc/meminfo)," \
       "$(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo), $(uname -sr); run $(date -u '+%Y-%m-%d %H:%M UTC')," \
       "load average before the run: $(cut -d' ' -f1-3 /proc/loadavg)."
} | tee -a "$out"

section "HTTP ceiling and static assets (wrk, 50 connections)"
bash "$here/static/run.sh" "$bin" 10 | tee -a "$out"

section "Register list routes (wrk, 50 connections)"
{ echo '```'; LOTVANE_BIN=$bin bash "$here/registers/run.sh" 2>&1 | grep -E '^(records|[0-9]|paced)'; echo '```'; } | tee -a "$out"

section "Draw over HTTP"
{ echo '```'; bash "$here/draw/run.sh" "$bin" 1000000 100000 1000 3 2>&1 | grep -E '^(registers|draw|RSS)'
  G=3 K=3 M=4 bash "$here/draw/run.sh" "$bin" 5000 2000 200 3 2>&1 | grep -E '^(registers|draw|RSS)'; echo '```'; } | tee -a "$out"

section "Part search of the merchant register over HTTP (match=part), 1,000,000 entities"
{ echo '```'; bash "$here/search/run.sh" "$build" 1000000 2>&1; echo '```'; } | tee -a "$out"

section "Import over HTTP, with openpyxl and exceljs reading the same file"
bash "$here/import/run.sh" "$build" 100000 1000000 2>&1 | grep -E '^\||ratio|rows' | tee -a "$out"

section "Register export and backup over HTTP, with openpyxl (write-only) writing the same workbook"
{ echo '```'; bash "$here/export/run.sh" "$build" 100000 1000000 2>&1; echo '```'; } | tee -a "$out"

section "Results after the draw over HTTP"
{ echo '```'; bash "$here/results/run.sh" "$bin" 2>&1; echo '```'; } | tee -a "$out"

# Replace the previous run in the README.
python3 - "$here/README.md" "$out" <<'PY'
import sys
readme, new = sys.argv[1], open(sys.argv[2]).read()
text = open(readme).read()
start, end = "<!-- latest run: begin -->", "<!-- latest run: end -->"
block = start + "\n" + new + "\n" + end
if start in text and end in text:
    text = text[: text.index(start)] + block + text[text.index(end) + len(end):]
else:
    text = text.rstrip() + "\n\n## Latest full run (bench/run-all.sh)\n\n" + block + "\n"
open(readme, "w").write(text)
PY
echo "bench/README.md updated"
