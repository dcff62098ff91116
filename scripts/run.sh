#!/usr/bin/env bash
# Installs what is missing, builds Lotvane and runs it. The program keeps its
# data (core.dll, doc/, logs/) in its working directory: $LOTVANE_DATA_DIR,
# by default data/ in this checkout.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/install-deps.sh
bash scripts/build.sh -DLOTVANE_BUILD_TESTS=OFF -DLOTVANE_BUILD_BENCH=OFF
data=${LOTVANE_DATA_DIR:-$root/data}
mkdir -p "$data"
cd "$data"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$root/build/lotvane"
fi
echo "No display found: serving without a window. Open http://127.0.0.1:8081 in a browser."
exec "$root/build/lotvane" --headless
