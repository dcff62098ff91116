#!/usr/bin/env bash
# The service under abuse (slow connections, large uploads): see abuse.py.
#   bench/abuse/run.sh <path-to-lotvane> [more binaries, e.g. an older build]
set -euo pipefail
if [ -z "${LOTVANE_BENCH_NETNS:-}" ] && unshare -rn true 2>/dev/null; then
  exec env LOTVANE_BENCH_NETNS=1 unshare -rn bash -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$@"
fi
here=$(cd "$(dirname "$0")" && pwd)
exec python3 "$here/abuse.py" "$@"
