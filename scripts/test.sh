#!/usr/bin/env bash
# Installs what is missing (test tools included), builds Lotvane and runs every
# test: unit and route tests (ctest, which also runs the desktop window test
# under Xvfb), the front-end's unit tests, the browser tests and the crash
# suite; then the Windows edition, cross-built and checked under Wine
# (tests/windows/run.sh). A failure in either part fails the run.
#   scripts/test.sh              both parts
#   scripts/test.sh --windows    the Windows part alone
#   scripts/test.sh --linux      the Linux part alone
#   scripts/test.sh --under-load [--linux|--windows]
#                                as a busy two-core machine runs it: one thing
#                                after the other on CPUs 0 and 1, with four
#                                busy processes (stress-ng) on the same CPUs
#
# On a machine of four cores or more the parts run side by side: the Windows
# part starts once the packages are installed and runs beside the Linux build,
# and after the build the Linux tests (ctest, the browser tests, the crash
# suite) run beside each other. Each of them keeps its output in test-logs/
# and shows it whole when it ends. The browser tests and the crash suites run
# in network namespaces of their own, so they do not share port 8081.
# LOTVANE_TEST_SERIAL=1 runs one thing after the other, as on two cores.
set -euo pipefail
cd "$(dirname "$0")/.."
logs=$PWD/test-logs
cores=$(nproc 2>/dev/null || echo 2)
side_by_side=0
if [ "${LOTVANE_TEST_SERIAL:-0}" != 1 ] && [ "$cores" -ge 4 ]; then side_by_side=1; fi

windows_part() {
  local start=$SECONDS st=0
  bash scripts/build-win.sh && bash tests/windows/run.sh || st=1
  echo "test: Windows part $([ $st = 0 ] && echo passed || echo FAILED) in $((SECONDS - start)) s"
  return $st
}

if [ "${1:-}" = "--under-load" ]; then
  shift
  bash scripts/install-deps.sh --test
  stress-ng --cpu 4 --taskset 0,1 --quiet &
  load=$!
  trap 'kill "$load" 2>/dev/null; true' EXIT
  echo "test: under load: stress-ng --cpu 4 on CPUs 0,1 beside the run"
  st=0
  LOTVANE_TEST_SERIAL=1 taskset -c 0,1 bash "$PWD/scripts/test.sh" "$@" || st=$?
  exit $st
fi

if [ "${1:-}" = "--windows" ]; then
  windows_part
  exit
fi

# Runs a command in the background with its output in test-logs/NAME.log;
# `collect NAME` waits for it, shows the log and gives its status.
declare -A pid_of=()
in_background() {
  local name=$1
  shift
  mkdir -p "$logs"
  echo "test: $name started (output in test-logs/$name.log)"
  "$@" >"$logs/$name.log" 2>&1 &
  pid_of[$name]=$!
}
collect() {
  local name=$1 st=0
  wait "${pid_of[$name]}" || st=$?
  unset "pid_of[$name]"
  echo "test: ---- $name ($([ $st = 0 ] && echo passed || echo FAILED)) ----"
  cat "$logs/$name.log"
  return $st
}

linux_start=$SECONDS
bash scripts/install-deps.sh --test
status=0
with_windows=0
[ "${1:-}" != "--linux" ] && with_windows=1
if [ $side_by_side = 1 ] && [ $with_windows = 1 ]; then
  # Both builds would install the front-end's npm packages into the same
  # folder: install them once before they start.
  mkdir -p "$logs"
  cmake -DNPM="$(command -v npm)" -DFRONTEND_DIR="$PWD/frontend" -DSTAMP="$logs/npm-ci.stamp" \
    -P cmake/NpmCi.cmake
  # Two builds side by side, as many compilers in all as memory allows (a
  # compiler of ours takes up to about a gigabyte): two thirds to the
  # Windows build, which with its checks after it is the longer part.
  avail=$(awk '/^MemAvailable:/ {print int($2 / 1024)}' /proc/meminfo)
  total=$(( (avail - 3000) / 900 ))
  [ "$total" -gt $((2 * cores)) ] && total=$((2 * cores))
  win_jobs=$((total * 2 / 3))
  [ "$win_jobs" -gt "$cores" ] && win_jobs=$cores
  [ "$win_jobs" -lt 1 ] && win_jobs=1
  linux_jobs=$((total - win_jobs))
  [ "$linux_jobs" -lt 2 ] && linux_jobs=2
  given_jobs=${JOBS:-}
  export JOBS=${given_jobs:-$win_jobs}
  in_background windows windows_part
  export JOBS=${given_jobs:-$linux_jobs}
fi
# A run that stops early takes the parts still running with it.
trap 'for p in "${pid_of[@]}"; do pkill -TERM -P "$p" 2>/dev/null; kill "$p" 2>/dev/null; done; true' EXIT
if ! bash scripts/build.sh -DLOTVANE_BUILD_TESTS=ON; then
  echo "test: the Linux build FAILED"
  status=1
fi

ctest_run() { (cd build && ctest --output-on-failure --timeout 600 -j2); }
e2e_run() { bash tests/e2e/run.sh "$PWD/build/lotvane"; }
fault_run() { bash tests/fault/run.sh "$PWD/build/lotvane"; }
if [ $status != 0 ]; then
  :
elif [ $side_by_side = 1 ]; then
  in_background ctest ctest_run
  in_background browser e2e_run
  in_background crash fault_run
  for part in ctest browser crash; do collect $part || status=1; done
else
  ctest_run || status=1
  e2e_run || status=1
  fault_run || status=1
fi
echo "test: Linux part $([ $status = 0 ] && echo passed || echo FAILED) in $((SECONDS - linux_start)) s"

if [ $with_windows = 1 ]; then
  if [ $side_by_side = 1 ]; then
    collect windows || status=1
  else
    windows_part || status=1
  fi
fi
echo "test: $([ $status = 0 ] && echo passed || echo FAILED) in $SECONDS s"
exit $status
