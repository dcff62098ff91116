#!/usr/bin/env bash
# Load test of the real program: 50 clients on loopback for LOAD_SECONDS
# (default 60) s. Usage: tests/load/run.sh <path-to-lotvane> [load_test.py options]
# Runs in a network namespace of its own when the machine allows it, so that
# nothing else can hold or answer on 127.0.0.1:8081 meanwhile.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [ $# -lt 1 ]; then
  echo "usage: $0 <path-to-lotvane> [--seconds S] [--clients N] [--markdown FILE]" >&2
  exit 2
fi
cmd=(python3 -u "$here/load_test.py" "$@")
if command -v unshare >/dev/null && command -v ip >/dev/null; then
  for ns in "--net" "--net --map-root-user"; do
    # shellcheck disable=SC2086
    if unshare $ns ip link set lo up 2>/dev/null; then
      # shellcheck disable=SC2086
      exec unshare $ns bash -c 'ip link set lo up && exec "$@"' _ "${cmd[@]}"
    fi
  done
fi
exec "${cmd[@]}"
