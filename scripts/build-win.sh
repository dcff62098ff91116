#!/usr/bin/env bash
# Builds the Windows edition on this Debian machine with the mingw-w64 cross
# toolchain: Lotvane.exe, the test executable, and in dist/ the installer
# (Lotvane-setup.exe) and a zip of the executable (both with tools/verify.html
# and tools/verify_draw.py beside it).
#
#   scripts/build-win.sh [--no-dist | --libraries] [extra cmake arguments]
#
# --no-dist stops after the program and the tests; --libraries after the
# libraries.
#
# Installs the Debian packages it needs when they are missing, fetches the
# libraries' sources from Debian's archive (adding a deb-src entry when none is
# configured) and builds them static for mingw once: sources and builds are
# cached under ${LOTVANE_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lotvane-win},
# keyed by the toolchain's and each library's version, so later runs (and CI on
# the same machine) reuse them. The program itself builds in build-win/.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD_DIR=${BUILD_DIR:-build-win}
# As many compilers as the machine has cores (as scripts/build.sh); JOBS=N to
# set it.
JOBS=${JOBS:-$(nproc)}
CACHE=${LOTVANE_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lotvane-win}
HOST=x86_64-w64-mingw32
# Raise when a library's recipe below changes, so the cached builds are redone.
RECIPE=3

make_dist=1
libraries_only=0
case "${1:-}" in
  --no-dist) make_dist=0; shift ;;
  --libraries) libraries_only=1; shift ;;
esac

log() { echo "build-win: $*"; }
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

# --- Packages -----------------------------------------------------------------
pkgs=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  mingw-w64-tools libz-mingw-w64-dev lld
  wine64 wine nsis zip dpkg-dev tcl
  cmake make pkg-config zlib1g-dev imagemagick
  libgtest-dev libgmock-dev nlohmann-json3-dev libfmt-dev ccache patch
)
command -v node >/dev/null 2>&1 || pkgs+=(nodejs)
command -v npm >/dev/null 2>&1 || pkgs+=(npm)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  log "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# --- Library sources from Debian's archive -----------------------------------
have_deb_src() {
  grep -rqsE '^(deb-src |Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/
}
if ! have_deb_src; then
  log "adding a deb-src entry for Debian's archive"
  # The same archives and suites as the binary entries of this machine.
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  $SUDO tee /etc/apt/sources.list.d/lotvane-src.sources >/dev/null <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename $codename-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: $codename-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  $SUDO apt-get update -qq
fi

mkdir -p "$CACHE/src"
# fetch PKG: unpacks Debian's source package PKG (its patches applied) under
# $CACHE/src/PKG_VERSION once, and prints that directory. The newest version
# the archive lists is taken; when a mirror no longer holds it, the next.
fetch() {
  local pkg=$1 v dir tmp
  for v in $(apt-cache showsrc --only-source "$pkg" | awk '/^Version:/{print $2}' | sort -rV); do
    dir="$CACHE/src/${pkg}_$v"
    if [ -f "$dir/.lotvane-unpacked" ]; then echo "$dir"; return 0; fi
    # A version the mirror did not have is not asked for again for a day.
    if [ -n "$(find "$dir.unavailable" -mmin -1440 2>/dev/null)" ]; then continue; fi
    tmp=$(mktemp -d "$CACHE/src/.fetch.XXXXXX")
    if (cd "$tmp" && apt-get source -qq --only-source "$pkg=$v" >/dev/null 2>&1); then
      rm -rf "$dir"
      mv "$(find "$tmp" -mindepth 1 -maxdepth 1 -type d | head -1)" "$dir"
      rm -rf "$tmp"
      touch "$dir/.lotvane-unpacked"
      echo "$dir"
      return 0
    fi
    rm -rf "$tmp"
    touch "$dir.unavailable"
    echo "build-win: $pkg $v could not be fetched; trying an older version" >&2
  done
  echo "build-win: no source of $pkg could be fetched" >&2
  return 1
}

# --- Static libraries for mingw ------------------------------------------------
gcc_version=$($HOST-g++-posix -dumpversion)
PREFIX="$CACHE/$HOST-gcc$gcc_version-r$RECIPE"
mkdir -p "$PREFIX/include" "$PREFIX/lib"
TOOLCHAIN="$ROOT/cmake/mingw-w64-x86_64.cmake"
zlib_lib=/usr/$HOST/lib/libz.a

# cmake_lib NAME SRC [cmake arguments]: configures, builds and installs one
# CMake project static into $PREFIX.
cmake_lib() {
  local name=$1 src=$2
  shift 2
  local b="$PREFIX/.build/$name"
  cmake -S "$src" -B "$b" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DLOTVANE_WIN_PREFIX="$PREFIX" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_POSITION_INDEPENDENT_CODE=OFF "$@" >"$b.log" 2>&1 || { tail -30 "$b.log"; return 1; }
  cmake --build "$b" -j"$JOBS" >>"$b.log" 2>&1 || { tail -30 "$b.log"; return 1; }
  cmake --install "$b" >>"$b.log" 2>&1 || { tail -30 "$b.log"; return 1; }
}

# built NAME DIR: true when NAME was built from DIR before.
built() { [ -f "$PREFIX/.built-$1" ] && [ "$(cat "$PREFIX/.built-$1")" = "$2" ]; }
mark() { echo "$2" >"$PREFIX/.built-$1"; }
mkdir -p "$PREFIX/.build"

lib_start=$(date +%s)

src=$(fetch cpp-httplib)
if ! built httplib "$src"; then
  log "cpp-httplib: the single header from $(basename "$src")"
  cp "$src/httplib.h" "$PREFIX/include/httplib.h"
  mark httplib "$src"
fi

# Header-only from the Debian -dev packages (they hold no compiled code).
if ! built headers "json-fmt"; then
  cp -r /usr/include/nlohmann "$PREFIX/include/"
  cp -r /usr/include/fmt "$PREFIX/include/"
  mark headers "json-fmt"
fi

src=$(fetch sqlite3)
if ! built sqlite3 "$src"; then
  log "sqlite3: amalgamation from $(basename "$src")"
  b="$PREFIX/.build/sqlite3"
  rm -rf "$b" && mkdir -p "$b"
  # The amalgamation is made by the source's own tools on this machine.
  (cd "$b" && "$src/configure" --disable-tcl >config.log 2>&1 && make sqlite3.c >make.log 2>&1)
  # SQLiteCpp uses load_extension, so extension loading stays in.
  $HOST-gcc-posix -O2 -c "$b/sqlite3.c" -o "$b/sqlite3.o" \
    -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_COLUMN_METADATA=1 -DSQLITE_DEFAULT_FOREIGN_KEYS=0 \
    -DSQLITE_ENABLE_FTS5 -DSQLITE_ENABLE_JSON1 -DSQLITE_ENABLE_RTREE
  rm -f "$PREFIX/lib/libsqlite3.a"
  $HOST-ar rcs "$PREFIX/lib/libsqlite3.a" "$b/sqlite3.o"
  cp "$b/sqlite3.h" "$b/sqlite3ext.h" "$PREFIX/include/"
  mark sqlite3 "$src"
fi

src=$(fetch expat)
if ! built expat "$src"; then
  log "expat: from $(basename "$src")"
  # Debian's patches test `XML_DTD == 1`; the generated config gives the two
  # switches the value 1 rather than defining them empty.
  sed -i -e 's/^#cmakedefine XML_DTD$/#cmakedefine XML_DTD 1/' \
         -e 's/^#cmakedefine XML_NS$/#cmakedefine XML_NS 1/' "$src/expat/expat_config.h.cmake"
  cmake_lib expat "$src/expat" -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF \
    -DEXPAT_BUILD_DOCS=OFF -DEXPAT_SHARED_LIBS=OFF -DEXPAT_DTD=ON -DEXPAT_NS=ON
  mark expat "$src"
fi

src=$(fetch libzip)
if ! built libzip "$src"; then
  log "libzip: from $(basename "$src")"
  cmake_lib libzip "$src" -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
    -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=ON -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF \
    -DZLIB_LIBRARY="$zlib_lib" -DZLIB_INCLUDE_DIR=/usr/$HOST/include
  mark libzip "$src"
fi

src=$(fetch pugixml)
if ! built pugixml "$src"; then
  log "pugixml: from $(basename "$src")"
  cmake_lib pugixml "$src" -DPUGIXML_BUILD_TESTS=OFF
  mark pugixml "$src"
fi

src=$(fetch sqlitecpp)
if ! built sqlitecpp "$src"; then
  log "SQLiteCpp: from $(basename "$src")"
  cmake_lib sqlitecpp "$src" -DSQLITECPP_INTERNAL_SQLITE=OFF -DSQLITECPP_RUN_CPPLINT=OFF \
    -DSQLITECPP_RUN_CPPCHECK=OFF -DSQLITECPP_BUILD_TESTS=OFF -DSQLITECPP_BUILD_EXAMPLES=OFF \
    -DSQLite3_INCLUDE_DIR="$PREFIX/include" -DSQLite3_LIBRARY="$PREFIX/lib/libsqlite3.a"
  mark sqlitecpp "$src"
fi

# The tests' workbooks are written with libxlsxwriter (its own minizip).
src=$(fetch libxlsxwriter)
if ! built xlsxwriter "$src"; then
  log "libxlsxwriter: from $(basename "$src")"
  cmake_lib xlsxwriter "$src" -DUSE_SYSTEM_MINIZIP=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF \
    -DZLIB_LIBRARY="$zlib_lib" -DZLIB_INCLUDE_DIR=/usr/$HOST/include
  mark xlsxwriter "$src"
fi

# GoogleTest from the sources Debian installs with libgtest-dev.
gtest_version=$(dpkg-query -W -f='${Version}' libgtest-dev)
if ! built googletest "$gtest_version"; then
  log "googletest: from /usr/src/googletest ($gtest_version)"
  cmake_lib googletest /usr/src/googletest -Dgtest_disable_pthreads=OFF
  mark googletest "$gtest_version"
fi
log "libraries ready in $PREFIX ($(($(date +%s) - lib_start)) s)"
[ "$libraries_only" = 0 ] || exit 0

# --- The program ----------------------------------------------------------------
# The asset table's generator runs here, so it is built for this machine.
embed="$PREFIX/host/lotvane_embed_assets"
mkdir -p "$(dirname "$embed")"
if [ ! -x "$embed" ] || [ tools/embed_assets.cpp -nt "$embed" ]; then
  g++ -std=c++17 -O2 tools/embed_assets.cpp -o "$embed" -lz
fi

start=$(date +%s)
cmake -S . -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DLOTVANE_WIN_PREFIX="$PREFIX" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DLOTVANE_EMBED_TOOL="$embed" \
  -DLOTVANE_BUILD_TESTS=ON -DLOTVANE_BUILD_BENCH=OFF "$@" >/dev/null
cmake --build "$BUILD_DIR" -j"$JOBS"
log "program and tests built ($(($(date +%s) - start)) s)"

[ "$make_dist" = 1 ] || exit 0

# --- dist/ --------------------------------------------------------------------
mkdir -p dist
$HOST-strip -o dist/Lotvane.exe "$BUILD_DIR/Lotvane.exe"
rm -f dist/Lotvane.zip
# The re-check of a draw's proof file rides beside the program.
(cd dist && zip -q -9 -j Lotvane.zip Lotvane.exe "$ROOT/tools/verify.html" "$ROOT/tools/verify_draw.py")
makensis -V2 -DEXE="$ROOT/dist/Lotvane.exe" -DOUT="$ROOT/dist/Lotvane-setup.exe" \
  -DVERSION="$(sed -n 's/^project(lotvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)" "$ROOT/installer/lotvane.nsi"
rm -f dist/Lotvane.exe
log "dist/: $(cd dist && ls -l Lotvane-setup.exe Lotvane.zip | awk '{printf "%s %d bytes; ", $NF, $5}')"
