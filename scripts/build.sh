#!/usr/bin/env bash
# Configures and builds Lotvane (program, tests, benchmarks) into build/, with
# as many compilers as the machine has cores (JOBS=N to set it).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$BUILD_DIR" -j"${JOBS:-$(nproc)}"
