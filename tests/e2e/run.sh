#!/usr/bin/env bash
# Browser tests: Debian's Chromium driven by playwright-core against the real
# program (started with --headless in fresh temporary directories on the fixed
# port 8081). Screenshots of every page go to tests/e2e/screenshots/.
#   tests/e2e/run.sh <path-to-lotvane> [test files...]
# Where the system allows it the run gets a private network namespace, so that
# no other program on the machine (a benchmark or load test on the same port)
# can take 8081 or send its traffic to the program under test. Without one the
# tests wait for the port to be free. E2E_NETNS=0 turns the namespace off.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bin="$(realpath "${1:?usage: run.sh <path-to-lotvane> [specs...]}")"
shift
cd "$here"
if [ ! -d node_modules/playwright-core ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --silent
fi
if [ "${E2E_NETNS:-1}" = 1 ] && [ -z "${E2E_IN_NETNS:-}" ] && command -v unshare >/dev/null && command -v ip >/dev/null; then
  for ns in "--net" "--net --map-root-user"; do
    # shellcheck disable=SC2086
    if unshare $ns ip link set lo up 2>/dev/null; then
      echo "# private network namespace (unshare $ns)"
      # shellcheck disable=SC2086
      E2E_IN_NETNS=1 exec unshare $ns bash -c 'ip link set lo up && exec bash "$0" "$@"' "$here/run.sh" "$bin" "$@"
    fi
  done
fi
rm -rf screenshots && mkdir -p screenshots
specs=("$@")
[ ${#specs[@]} -eq 0 ] && specs=(specs/*.test.mjs)
LOTVANE_BIN="$bin" timeout --kill-after=30 1200 \
  node --test --test-concurrency=1 --test-timeout=300000 "${specs[@]}"
