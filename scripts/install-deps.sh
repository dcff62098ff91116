#!/usr/bin/env bash
# Installs the Debian packages that Lotvane needs to build, run and test.
# Idempotent: only packages that are missing are installed. Waits for the
# package manager's lock when another one holds it. Then puts cpp-httplib's
# single header in its cache folder (scripts/fetch-httplib.sh).
#   scripts/install-deps.sh          build and run
#   scripts/install-deps.sh --test   also everything the tests and benchmarks use
set -euo pipefail

build_pkgs=(
  build-essential dpkg-dev cmake pkg-config git
  nlohmann-json3-dev libsqlite3-dev libsqlitecpp-dev
  libfmt-dev zlib1g-dev libzip-dev libexpat1-dev libssl-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libpugixml-dev
  libgtest-dev libgmock-dev libbenchmark-dev libxlsxwriter-dev
  xdg-utils ccache patch
)
test_pkgs=(
  xvfb xauth xdotool wmctrl openbox x11-utils imagemagick
  chromium chromium-driver fonts-noto-cjk
  clang libclang-rt-14-dev clang-format
  wrk python3 python3-openpyxl sqlite3 stress-ng
  libreoffice-writer-nogui poppler-utils
)

want=("${build_pkgs[@]}")
if [ "${1:-}" = "--test" ]; then want+=("${test_pkgs[@]}"); fi
# Node.js and npm build the front-end; take Debian's when the machine has none.
command -v node >/dev/null 2>&1 || want+=(nodejs)
command -v npm  >/dev/null 2>&1 || want+=(npm)

missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: nothing to install"
else
  echo "install-deps: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  # Another package manager (an update running on a fresh machine) may hold
  # the locks: wait for them up to 10 minutes instead of failing at once.
  $SUDO bash "$(dirname "$0")/apt-wait.sh" update -qq
  $SUDO bash "$(dirname "$0")/apt-wait.sh" install -y -qq --no-install-recommends "${missing[@]}"
fi

bash "$(dirname "$0")/fetch-httplib.sh" >/dev/null
