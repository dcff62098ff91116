#!/usr/bin/env bash
# The HTTP ceiling and the static assets, measured with wrk at 50 connections
# against a running `lotvane --headless` in a fresh working directory.
#   bench/static/run.sh [path-to-lotvane] [seconds]
set -euo pipefail
# In a network namespace of its own where possible, so that port 8081 is ours.
if [ -z "${LOTVANE_BENCH_NETNS:-}" ] && unshare -rn true 2>/dev/null; then
  exec env LOTVANE_BENCH_NETNS=1 unshare -rn bash -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$@"
fi
here=$(cd "$(dirname "$0")" && pwd)
bin=$(realpath "${1:-$here/../../build/lotvane}")
secs=${2:-10}
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
(cd "$work" && exec "$bin" --headless >/dev/null 2>&1) &
pid=$!
for _ in $(seq 50); do curl -s -o /dev/null http://127.0.0.1:8081/ && break; sleep 0.2; done

js=$(curl -s http://127.0.0.1:8081/ | grep -o 'static/js/app[^"]*\.js' | head -n1 || true)
measure() {  # name url [extra wrk args]
  local name=$1 url=$2
  shift 2
  local out
  out=$(wrk -t2 -c50 -d"${secs}s" --latency "$@" "$url" 2>&1)
  printf '| %s | %s | %s | %s |\n' "$name" \
    "$(awk '/Requests\/sec/ {printf "%.0f", $2}' <<<"$out")" \
    "$(awk '$1 == "50%" {print $2}' <<<"$out")" \
    "$(awk '$1 == "99%" {print $2}' <<<"$out")"
}
echo "| route | requests/s | p50 | p99 |"
echo "|---|---|---|---|"
measure "static JSON (401 envelope, no database)" http://127.0.0.1:8081/cfgs
measure "index.html" http://127.0.0.1:8081/
if [ -n "$js" ]; then
  measure "application script, gzip accepted" "http://127.0.0.1:8081/$js" -H "Accept-Encoding: gzip"
  measure "application script, identity" "http://127.0.0.1:8081/$js"
fi
