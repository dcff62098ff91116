#!/usr/bin/env bash
# Puts the single-header form of cpp-httplib, as Debian ships it in its source
# package (with Debian's patches applied), into a cache folder that every build
# of the program uses: the request limits of the HTTP layer are compile-time
# constants of that header, which the build sets (cmake/Dependencies.cmake).
# Debian's binary package holds a compiled library whose limits are fixed.
#
#   scripts/fetch-httplib.sh          fetch when missing, print the folder
#   LOTVANE_DEPS_CACHE=<dir>          cache root (default ~/.cache/lotvane-deps)
#
# Idempotent; a second build script (another target's) calls it the same way
# and finds the header in the printed folder.
set -euo pipefail

# The version the build was checked with; when the archive no longer serves
# it (a later stable update replaced it), the one it serves now is taken.
version="0.11.4+ds-1+deb12u1"
cache="${LOTVANE_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lotvane-deps}"
dest="$cache/cpp-httplib"

if [ -f "$dest/httplib.h" ]; then
  echo "$dest"
  exit 0
fi

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
apt_wait=(bash "$(cd "$(dirname "$0")" && pwd)/apt-wait.sh")

# apt-get source needs a deb-src entry for the suites the machine installs from.
if ! grep -rqs "^Types:.*deb-src\|^deb-src " /etc/apt/sources.list /etc/apt/sources.list.d/; then
  echo "fetch-httplib: adding Debian's source entries" >&2
  $SUDO tee /etc/apt/sources.list.d/lotvane-src.sources >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  $SUDO "${apt_wait[@]}" update -qq
elif ! apt-cache showsrc cpp-httplib >/dev/null 2>&1; then
  $SUDO "${apt_wait[@]}" update -qq
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
# apt downloads as its own user when it can write the folder.
if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then chown _apt "$work"; fi
(
  cd "$work"
  "${apt_wait[@]}" source --download-only -qq "cpp-httplib=$version" >&2 ||
    "${apt_wait[@]}" source --download-only -qq cpp-httplib >&2
  dpkg-source -x ./*.dsc src >/dev/null 2>&1
)
test -f "$work/src/httplib.h"
mkdir -p "$dest.tmp"
cp "$work/src/httplib.h" "$work/src/LICENSE" "$dest.tmp/"
basename "$work"/*.dsc .dsc >"$dest.tmp/VERSION"
rm -rf "$dest"
mv "$dest.tmp" "$dest"
echo "$dest"
