#!/usr/bin/env bash
# apt-get with its arguments, waiting (up to APT_WAIT_SECONDS, default 600)
# while another package manager holds apt's or dpkg's lock. apt's own lock
# timeout covers the dpkg lock only; the package lists' lock of
# "apt-get update" fails at once, so that one is retried here.
set -uo pipefail
limit="${APT_WAIT_SECONDS:-600}"
start=$SECONDS
while :; do
  out="$(mktemp)"
  apt-get -o DPkg::Lock::Timeout="$limit" "$@" 2> >(tee "$out" >&2)
  status=$?
  wait  # for tee
  if [ $status -eq 0 ] || ! grep -q "Could not get lock\|Unable to lock" "$out" ||
     [ $((SECONDS - start)) -ge "$limit" ]; then
    rm -f "$out"
    exit $status
  fi
  rm -f "$out"
  echo "apt-wait: another package manager holds the lock; waiting" >&2
  sleep 5
done
