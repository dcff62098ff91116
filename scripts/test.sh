#!/usr/bin/env bash
# Installs what is missing (test tools included), builds Lotvane and runs every
# test: unit and route tests (ctest, which also runs the desktop window test
# under Xvfb), the front-end's unit tests and the browser tests.
set -euo pipefail
cd "$(dirname "$0")/.."
# The Windows edition, cross-built and checked under Wine (not part of the default run).
if [ "${1:-}" = "--windows" ]; then
  bash scripts/build-win.sh
  exec bash tests/windows/run.sh
fi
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
exit $status
