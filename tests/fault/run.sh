#!/usr/bin/env bash
# Crash tests of the real program (SIGKILL during an import, draws and register
# edits), then a short load run. Usage: tests/fault/run.sh <path-to-lotvane>
#   FAULT_SEED=<n>   repeat the kill points of an earlier run
#   FAULT_KILLS=<n>  kill points per scenario (default 20)
#   FAULT_LOAD=<s>   seconds of the load run (default 10; 0 skips it)
# The program always listens on 127.0.0.1:8081. When the machine allows it,
# the suite runs in a network namespace of its own (a private loopback), so
# that nothing else on the machine can take or answer on that port meanwhile.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [ $# -ne 1 ]; then
  echo "usage: $0 <path-to-lotvane>" >&2
  exit 2
fi
binary="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
# The whole suite takes about 4 minutes on two idle cores and three times
# that on two busy ones; the limit only catches a program that hangs.
limit="${FAULT_TIMEOUT:-1500}"
cmd=(timeout -k 10 "$limit" python3 -u "$here/fault_test.py" "$binary")
if [ "${FAULT_NETNS:-1}" = 1 ] && command -v unshare >/dev/null && command -v ip >/dev/null; then
  for ns in "--net" "--net --map-root-user"; do
    # shellcheck disable=SC2086
    if unshare $ns ip link set lo up 2>/dev/null; then
      echo "# private network namespace (unshare $ns)"
      # shellcheck disable=SC2086,SC2016
      exec unshare $ns bash -c 'ip link set lo up || exit 1; "$@"; st=$?
        if [ $st -eq 124 ] || [ $st -eq 137 ]; then echo "fault suite: over the time limit"; echo "0 passed, 1 failed"; fi
        exit $st' _ "${cmd[@]}"
    fi
  done
fi
"${cmd[@]}"
status=$?
if [ $status -eq 124 ] || [ $status -eq 137 ]; then
  echo "fault suite: stopped after $limit s"
  echo "0 passed, 1 failed"
fi
exit $status
