# Sourced by the Windows checks: Wine set up as a Chinese Windows would be
# (ANSI code page 936), with a prefix of its own under the build folder.
#   BUILD_DIR   the Windows build folder (default build-win)
# Gives: WINE (the loader), in_netns CMD... (CMD in a private network namespace
# with only the loopback, when the machine allows one), wine_stop.

LOTVANE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD_DIR=${BUILD_DIR:-build-win}
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR="$LOTVANE_ROOT/$BUILD_DIR" ;; esac
export WINEPREFIX=${WINEPREFIX:-$BUILD_DIR/wineprefix}
export WINEDEBUG=-all
# No .NET or Gecko installers on the first start; no menu files written into
# the home folder.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe,winedbg.exe=d"
export WINEARCH=win64
export LC_ALL=zh_CN.UTF-8
WINE=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
[ -x "$WINE" ] || WINE=/usr/lib/wine/wine64

# zh_CN.UTF-8 must exist, or Wine falls back to code page 1252.
ensure_zh_locale() {
  locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$' && return 0
  if [ -w /etc/locale.gen ]; then
    sed -i 's/^# *zh_CN.UTF-8 UTF-8/zh_CN.UTF-8 UTF-8/' /etc/locale.gen
    grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' >>/etc/locale.gen
    locale-gen >/dev/null 2>&1 || true
  fi
  locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'
}

# The prefix is made once; later runs reuse it.
wine_init() {
  ensure_zh_locale || echo "wine_env: zh_CN.UTF-8 is missing; Wine runs with another code page" >&2
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    "$WINE" wineboot --init >/dev/null 2>&1 || true
    wineserver -w 2>/dev/null || true
  fi
  # Without a display Wine's X11 driver makes no windows at all, not even the
  # hidden one through which a headless run learns it is asked to end: the
  # null driver makes them (the window test switches to x11 for its run).
  "$WINE" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 || true
}

wine_stop() { wineserver -k 2>/dev/null || true; }

# Wine creates sockets in the Wine server, so a private network namespace must
# hold the server too: run_in_netns re-runs a whole script (given as "$0" "$@")
# in a namespace of its own with only the loopback, after ending a server
# started outside; it returns when namespaces are not allowed, or already in one.
run_in_netns() {
  [ -n "${LOTVANE_WIN_NETNS:-}" ] && return 0
  unshare -n true 2>/dev/null || return 0
  wine_stop
  export LOTVANE_WIN_NETNS=1
  exec unshare -n bash -c 'ip link set lo up && exec bash "$@"' bash "$@"
}
