#!/usr/bin/env bash
# Browser tests: Debian's Chromium driven by playwright-core against the real
# program (started with --headless in fresh temporary directories, so port
# 8081 must be free). Screenshots of every page go to tests/e2e/screenshots/.
#   tests/e2e/run.sh <path-to-lotvane> [spec files...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bin="$(realpath "${1:?usage: run.sh <path-to-lotvane> [specs...]}")"
shift
cd "$here"
if [ ! -d node_modules/playwright-core ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --silent
fi
rm -rf screenshots && mkdir -p screenshots
specs=("$@")
[ ${#specs[@]} -eq 0 ] && specs=(specs/*.test.mjs)
LOTVANE_BIN="$bin" timeout --kill-after=30 1200 \
  node --test --test-concurrency=1 --test-timeout=300000 "${specs[@]}"
