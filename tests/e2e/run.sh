#!/usr/bin/env bash
# Browser tests: Debian's Chromium driven by playwright-core against the real
# program (started with --headless in fresh temporary directories on the fixed
# port 8081). Screenshots of every page go to tests/e2e/screenshots/.
#   tests/e2e/run.sh <path-to-lotvane> [test files...]
# Where the system allows it each test file runs in a private network
# namespace of its own, so that no other program on the machine (a benchmark
# or load test on the same port) can take 8081 or send its traffic to the
# program under test, and so that the files can run side by side: E2E_JOBS at
# a time, by default one per four cores (at most four), the largest file
# first. Without namespaces the files run one after the other and wait for
# the port to be free. E2E_NETNS=0 turns the namespaces off.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bin="$(realpath "${1:?usage: run.sh <path-to-lotvane> [specs...]}")"
shift
cd "$here"
if [ ! -d node_modules/playwright-core ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --silent
fi
ns=""
if [ "${E2E_NETNS:-1}" = 1 ] && command -v unshare >/dev/null && command -v ip >/dev/null; then
  for try in "--net" "--net --map-root-user"; do
    # shellcheck disable=SC2086
    if unshare $try ip link set lo up 2>/dev/null; then ns=$try; break; fi
  done
fi
rm -rf screenshots && mkdir -p screenshots
specs=("$@")
if [ ${#specs[@]} -eq 0 ]; then
  mapfile -t specs < <(ls -S specs/*.test.mjs)
fi
jobs=1
if [ -n "$ns" ]; then
  cores=$(nproc 2>/dev/null || echo 1)
  jobs=${E2E_JOBS:-$((cores / 4))}
  [ "$jobs" -gt 4 ] && [ -z "${E2E_JOBS:-}" ] && jobs=4
  [ "$jobs" -lt 1 ] && jobs=1
  echo "# each file in a private network namespace (unshare $ns), $jobs at a time"
fi
out=$(mktemp -d /tmp/lotvane-e2e-run.XXXXXX)
trap 'rm -rf "$out"' EXIT
start=$SECONDS

run_file() {
  local cmd=(env LOTVANE_BIN="$bin" timeout --kill-after=30 900
    node --test --test-concurrency=1 --test-timeout=300000 "$1")
  if [ -n "$ns" ]; then
    # shellcheck disable=SC2086,SC2016
    unshare $ns bash -c 'ip link set lo up && exec "$@"' _ "${cmd[@]}"
  else
    "${cmd[@]}"
  fi
}

# A file's output is shown whole when it ends, so that files running side by
# side do not mix their lines.
declare -A file_of=()
failed=()
passes=0 fails=0
finish() {  # pid status
  local f=${file_of[$1]} n
  echo "# ---- $f ($([ "$2" = 0 ] && echo passed || echo FAILED))"
  cat "$out/$(basename "$f").log"
  n=$(sed -n 's/^# pass \([0-9]*\)$/\1/p' "$out/$(basename "$f").log" | tail -n 1)
  passes=$((passes + ${n:-0}))
  n=$(sed -n 's/^# fail \([0-9]*\)$/\1/p' "$out/$(basename "$f").log" | tail -n 1)
  fails=$((fails + ${n:-0}))
  [ "$2" = 0 ] || failed+=("$f")
  unset "file_of[$1]"
}
for f in "${specs[@]}"; do
  while [ ${#file_of[@]} -ge "$jobs" ]; do
    st=0
    wait -n -p done_pid "${!file_of[@]}" || st=$?
    finish "$done_pid" "$st"
  done
  run_file "$f" >"$out/$(basename "$f").log" 2>&1 &
  file_of[$!]=$f
done
while [ ${#file_of[@]} -gt 0 ]; do
  st=0
  wait -n -p done_pid "${!file_of[@]}" || st=$?
  finish "$done_pid" "$st"
done
echo "# browser tests: ${#specs[@]} files, $passes passed, $fails failed, in $((SECONDS - start)) s"
if [ ${#failed[@]} -gt 0 ]; then
  echo "# failed: ${failed[*]}"
  exit 1
fi
