#!/usr/bin/env bash
# Installs what is missing (test tools included), builds Lotvane and runs every
# test: unit and route tests (ctest, which also runs the desktop window test
# under Xvfb), the front-end's unit tests, the browser tests and the crash
# suite; then the Windows edition, cross-built and checked under Wine
# (tests/windows/run.sh). A failure in either part fails the run.
#   scripts/test.sh              both parts
#   scripts/test.sh --windows    the Windows part alone
#   scripts/test.sh --linux      the Linux part alone
set -euo pipefail
cd "$(dirname "$0")/.."

windows_part() {
  local start=$SECONDS st=0
  bash scripts/build-win.sh && bash tests/windows/run.sh || st=1
  echo "test: Windows part $([ $st = 0 ] && echo passed || echo FAILED) in $((SECONDS - start)) s"
  return $st
}

if [ "${1:-}" = "--windows" ]; then
  windows_part
  exit
fi

linux_start=$SECONDS
bash scripts/install-deps.sh --test
bash scripts/build.sh -DLOTVANE_BUILD_TESTS=ON
status=0
(cd build && ctest --output-on-failure --timeout 600 -j2) || status=1
if [ -x tests/e2e/run.sh ]; then
  bash tests/e2e/run.sh "$PWD/build/lotvane" || status=1
fi
if [ -x tests/fault/run.sh ]; then
  bash tests/fault/run.sh "$PWD/build/lotvane" || status=1
fi
echo "test: Linux part $([ $status = 0 ] && echo passed || echo FAILED) in $((SECONDS - linux_start)) s"

if [ "${1:-}" != "--linux" ]; then
  windows_part || status=1
fi
exit $status
