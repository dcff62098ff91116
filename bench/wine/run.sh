#!/usr/bin/env bash
# The list routes, an import of 100,000 rows and a draw over 1M entities,
# against the Linux build and then the Windows build under Wine, in one
# sitting, with the benchmarks' own scripts (bench/registers, bench/import,
# bench/draw). Wine's figures are not Windows': they say how far the Windows
# build is from the Linux one here, and catch a gap that is the program's.
#   bench/wine/run.sh [linux-build-dir]     (default build; it must hold
#       lotvane, bench/gen_workbook and bench/sqlite_ceiling, as
#       scripts/build.sh makes them; the Windows build is build-win/ from
#       scripts/build-win.sh)
#   SIDES="linux wine" STEPS="ceiling lists import draw" ROWS=100000
#   ENTITIES=1000000 SIZES="10000 100000"
# "ceiling" is bench/static: the HTTP layer alone (no session, no database).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
linux_build=$(realpath "${1:-build}")
. tests/windows/wine_env.sh
# One network namespace for everything, the Wine server (which makes Wine's
# sockets) included; the benchmarks then take none of their own.
run_in_netns "$0" "$@"
export LOTVANE_BENCH_NS=1 LOTVANE_BENCH_NETNS=1
wine_init
trap wine_stop EXIT

# A launcher that execs the Wine loader: the benchmarks' pid is the program's.
launcher="$BUILD_DIR/lotvane-wine"
printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$WINE" "$BUILD_DIR/Lotvane.exe" >"$launcher"
chmod +x "$launcher"
# bench/import/run.sh takes a build folder holding `lotvane` and its workbook
# generator.
wine_build="$BUILD_DIR/bench-wine"
mkdir -p "$wine_build/bench"
ln -sf "$launcher" "$wine_build/lotvane"
ln -sf "$linux_build/bench/gen_workbook" "$wine_build/bench/gen_workbook"

for side in ${SIDES:-linux wine}; do
  case "$side" in
    linux) bin="$linux_build/lotvane"; build="$linux_build" ;;
    wine) bin="$launcher"; build="$wine_build" ;;
  esac
  for step in ${STEPS:-ceiling lists import draw}; do
    case "$step" in
      ceiling)
        echo "=== $side: HTTP ceiling and static assets"
        bash bench/static/run.sh "$bin" 10
        ;;
      lists)
        echo "=== $side: list routes"
        LOTVANE_BIN="$bin" LOTVANE_CEILING_BIN="$linux_build/bench/sqlite_ceiling" SIZES="${SIZES:-10000 100000}" \
          bash bench/registers/run.sh
        ;;
      import)
        echo "=== $side: import of ${ROWS:-100000} rows"
        LOTVANE_BENCH_NO_REFS=1 bash bench/import/run.sh "$build" "${ROWS:-100000}"
        ;;
      draw)
        echo "=== $side: draw over ${ENTITIES:-1000000} entities"
        bash bench/draw/run.sh "$bin" "${ENTITIES:-1000000}" 100000 1000 3
        ;;
    esac
  done
done
