#!/usr/bin/env bash
# The Windows edition's checks under Wine, after scripts/build-win.sh:
#   1. the unit and route tests (lotvane_tests.exe) with LC_ALL=zh_CN.UTF-8
#      (ANSI code page 936);
# all in a private network namespace (the Wine server included) when allowed.
#   2. Lotvane.exe --headless: it answers, draws and writes the result
#      document with its Chinese name (smoke.py);
#   3. the window under Xvfb and Wine's virtual desktop (window_test.sh);
#   4. the installer: silent install, start, uninstall keeping the data;
#   5. the crash suite and its load run against Lotvane.exe (tests/fault).
#   tests/windows/run.sh [--part unit|smoke|window|installer|fault]...
set -uo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
BUILD_DIR=${BUILD_DIR:-build-win}
. tests/windows/wine_env.sh
run_in_netns "$0" "$@"

parts=()
while [ $# -gt 0 ]; do
  case "$1" in
    --part) parts+=("$2"); shift 2 ;;
    *) echo "usage: $0 [--part unit|smoke|window|installer|fault]..." >&2; exit 2 ;;
  esac
done
[ ${#parts[@]} -gt 0 ] || parts=(unit smoke window installer fault)

# Tests that cannot run under Windows, each with its reason.
skipped=(
  # Makes the write fail by removing its own working directory, which Windows
  # refuses while the directory is in use.
  "ResultDocFiles.AFailedWriteNamesNoFile"
  # Runs the build machine's python3 through Wine, which starts it but does not
  # hand back its exit code; the tool is checked by the Linux part.
  "ProofRouteTest.TheProofFileIsVerifiedByTheTool"
  "RatioRouteTest.TheToolChecksADrawByRatio"
)
filter="-$(IFS=:; echo "${skipped[*]}")"

# One part; its status is the function's.
run_part() {
  local part=$1 st=0
  case "$part" in
    unit)
      # A temporary directory of the Wine user's own, as on Windows. The
      # tests run in WIN_UNIT_SHARDS processes side by side (by default one
      # per four cores, at most four), as ctest runs them on Linux; each
      # shard's output is shown whole when it ends.
      local shards=${WIN_UNIT_SHARDS:-$(($(nproc) / 4))} i pids=()
      [ -z "${WIN_UNIT_SHARDS:-}" ] && [ "$shards" -gt 4 ] && shards=4
      [ "$shards" -lt 1 ] && shards=1
      for ((i = 0; i < shards; i++)); do
        GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i \
          "$WINE" "$BUILD_DIR/lotvane_tests.exe" --gtest_brief=1 --gtest_filter="$filter" \
          >"$BUILD_DIR/test-unit-$i.log" 2>&1 &
        pids+=($!)
      done
      for ((i = 0; i < shards; i++)); do
        wait "${pids[i]}" || st=1
        [ "$shards" -gt 1 ] && echo "windows: unit tests, shard $((i + 1)) of $shards:"
        cat "$BUILD_DIR/test-unit-$i.log"
      done
      ;;
    smoke)
      # The Windows edition is asked to end the Windows way, not by SIGTERM.
      LOTVANE_TEST_STOP="$WINE taskkill /im Lotvane.exe" python3 tests/windows/smoke.py "$WINE" "$BUILD_DIR/Lotvane.exe" || st=1
      ;;
    window)
      bash tests/windows/window_test.sh "$WINE" "$BUILD_DIR/Lotvane.exe" "$BUILD_DIR/window_test_win.png" || st=1
      ;;
    fault)
      # The crash suite's import, draw and edit scenarios and its load run,
      # through a launcher that execs the Wine loader (a kill reaches the
      # Windows process itself).
      wrapper="$BUILD_DIR/lotvane-wine"
      printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$WINE" "$BUILD_DIR/Lotvane.exe" >"$wrapper"
      chmod +x "$wrapper"
      # Already in a namespace of its own, with the Wine server in it.
      FAULT_NETNS=0 LOTVANE_TEST_STOP="$WINE taskkill /im Lotvane.exe" FAULT_KILLS=${FAULT_KILLS:-5} \
        bash tests/fault/run.sh "$wrapper" || st=1
      ;;
    installer)
      bash tests/windows/installer_test.sh "$WINE" "$ROOT/dist/Lotvane-setup.exe" || st=1
      ;;
    *) echo "unknown part $part" >&2; st=2 ;;
  esac
  return $st
}

wine_init
status=0
# Each part's output is kept, and what failed is said again at the end: a CI
# log shows only its last lines, and the unit tests' brief mode names a failed
# test only where it ran.
logs=()
for part in "${parts[@]}"; do
  start=$(date +%s)
  log="$BUILD_DIR/test-$part.log"
  logs+=("$log")
  # A file, not a pipe: a process a part leaves behind (the Wine server's
  # helpers) holding the output open cannot keep the run from going on.
  run_part "$part" >"$log" 2>&1 &
  pid=$!
  tail -n +1 --pid=$pid -f "$log"
  wait $pid
  st=$?
  [ "$st" = 0 ] || status=$st
  echo "windows: $part done in $(($(date +%s) - start)) s (status so far $status)"
done
wine_stop
if [ "$status" != 0 ]; then
  echo "windows: what failed:"
  grep -h -E '^\[  FAILED  \] [A-Za-z]|^FAIL ' "${logs[@]}" | sort -u | sed 's/^/  /'
fi
exit $status
