#!/usr/bin/env bash
# Desktop test of the main window: runs the real program under a virtual X
# server with a window manager and checks the window as a user would see it:
# caption "Lotvane", the program's 128x128 icon, maximised, something drawn;
# closing the window ends the program with status 0. Then checks that without
# a display the program ends with a non-zero status and an error line in the
# service log.
#
#   tests/desktop/window_test.sh path/to/lotvane [screenshot.png]
#
# Prints "window_test: skipped: ..." and exits 0 when the desktop tools are not
# installed (scripts/install-deps.sh --test installs them). Every wait is
# bounded. When it can, the program runs in a network namespace of its own, so
# that the test does not collide with anything else on 127.0.0.1:8081.
set -uo pipefail

bin=$(realpath "${1:?usage: window_test.sh path/to/lotvane [screenshot.png]}")
shot=${2:-}

say() { echo "window_test: $*"; }
skip() { say "skipped: $*"; exit 0; }

for tool in Xvfb openbox xdotool wmctrl xprop xwininfo import convert; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (scripts/install-deps.sh --test)"
done

work=$(mktemp -d /tmp/lotvane-window-test.XXXXXX)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  say "FAIL: $*"
  local f
  for f in "$work"/run*/out.txt "$work"/run*/logs/*.log; do
    [ -f "$f" ] && { echo "--- $f"; tail -n 20 "$f"; }
  done
  exit 1
}

# Runs "$@" until it succeeds, at most $1 seconds; false on timeout.
wait_for() {
  local seconds=$1; shift
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.2
  done
}

# The program's own storage (WebKit's) and settings go under the work dir.
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CACHE_HOME="$work/home/cache" \
       XDG_CONFIG_HOME="$work/home/config" XDG_RUNTIME_DIR="$work/home/run" NO_AT_BRIDGE=1
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY

# A network namespace of its own with only the loopback up, when allowed.
netns=()
if command -v unshare >/dev/null 2>&1 && command -v ip >/dev/null 2>&1 &&
   unshare -n sh -c 'ip link set lo up' >/dev/null 2>&1; then
  # shellcheck disable=SC2016  # $0 and $@ belong to the inner sh
  netns=(unshare -n sh -c 'ip link set lo up && exec "$0" "$@"')
else
  say "note: no network namespace; the program uses this machine's 127.0.0.1:8081"
fi
# Runs a command in the network namespace of process $1 (or here).
in_net_of() {
  local pid=$1; shift
  if [ ${#netns[@]} -gt 0 ]; then nsenter -t "$pid" -n "$@"; else "$@"; fi
}

# --- Without a display: no window, an error line, a non-zero status. --------
mkdir -p "$work/run-nodisplay"
(cd "$work/run-nodisplay" && env -u DISPLAY timeout 60 "${netns[@]}" "$bin" >out.txt 2>&1)
status=$?
[ "$status" -eq 124 ] && fail "without a display the program did not end within 60 s"
[ "$status" -ne 0 ] || fail "without a display the program ended with status 0"
grep -qs 'level=error.*window' "$work"/run-nodisplay/logs/service-*.log ||
  fail "without a display no error line about the window in logs/service-*.log"
say "ok: without a display the program ends with status $status and logs: $(
  grep -h 'level=error.*window' "$work"/run-nodisplay/logs/service-*.log | head -n 1)"

# --- A virtual screen with a window manager. --------------------------------
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.txt" &
pids+=($!)
wait_for 15 test -s "$work/display" || fail "Xvfb did not start"
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY GDK_BACKEND=x11
openbox --sm-disable >"$work/openbox.txt" 2>&1 &
pids+=($!)
wait_for 15 wmctrl -m || fail "the window manager did not start"
read -r screen_w screen_h < <(xdpyinfo 2>/dev/null | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')
[ -n "${screen_w:-}" ] || { screen_w=1280; screen_h=800; }

# --- The window. ------------------------------------------------------------
mkdir -p "$work/run"
(cd "$work/run" && exec "${netns[@]}" "$bin" >out.txt 2>&1) &
app=$!
pids+=("$app")

find_window() {
  local ids
  ids=$(xdotool search --onlyvisible --name '^Lotvane$') && [ -n "$ids" ] && echo "${ids%%$'\n'*}"
}
wait_for 30 find_window || fail "no visible window titled Lotvane within 30 s"
wid=$(find_window)
say "ok: window $wid titled $(xprop -id "$wid" _NET_WM_NAME | sed 's/^[^=]*= //')"

is_maximised() {
  local state
  state=$(xprop -id "$wid" _NET_WM_STATE)
  [[ $state == *_NET_WM_STATE_MAXIMIZED_VERT* && $state == *_NET_WM_STATE_MAXIMIZED_HORZ* ]]
}
wait_for 15 is_maximised || fail "the window is not maximised: $(xprop -id "$wid" _NET_WM_STATE)"
geometry=$(xwininfo -id "$wid")
x=$(awk '/Absolute upper-left X:/ { print $4 }' <<<"$geometry")
y=$(awk '/Absolute upper-left Y:/ { print $4 }' <<<"$geometry")
w=$(awk '/^ *Width:/ { print $2 }' <<<"$geometry")
h=$(awk '/^ *Height:/ { print $2 }' <<<"$geometry")
# The client area spans the screen's width and all its height but the caption bar.
if [ "$w" -ne "$screen_w" ] || [ "$h" -lt $((screen_h * 9 / 10)) ]; then
  fail "maximised window is ${w}x${h} on a ${screen_w}x${screen_h} screen"
fi
say "ok: maximised, client area ${w}x${h}+${x}+${y} on a ${screen_w}x${screen_h} screen"

# (Into a variable first: grep -q would end the pipe early, and pipefail
# would count xprop's broken pipe as a failure.)
icon=$(xprop -id "$wid" _NET_WM_ICON)
[[ $icon == *"Icon (128 x 128)"* ]] || fail "the window carries no 128x128 icon"
say "ok: the window carries the 128x128 icon"

if command -v pgrep >/dev/null 2>&1; then
  pgrep -P "$app" -f WebKitWebProcess >/dev/null || fail "the program runs no WebKit page process"
  say "ok: the HTML engine's page process runs"
fi

# Standard deviation of the pixels of a picture (0: one uniform colour).
spread() { convert "$1" -colorspace Gray -format '%[fx:standard_deviation]' info:; }
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

# The page, when the service has one, must show in the client area; without
# a front-end in this build the service answers 404 and the page stays blank.
page=$(in_net_of "$app" curl -s -o /dev/null -w '%{http_code}' --max-time 5 http://127.0.0.1:8081/ 2>/dev/null)
client_drawn() {
  import -window root -crop "${w}x${h}+${x}+${y}" +repage "$work/client.png" &&
    above "$(spread "$work/client.png")" 0.005
}
if [ "$page" = 200 ]; then
  wait_for 60 client_drawn || fail "the service serves a page but the window's client area stays one colour"
  say "ok: the page shows in the window"
else
  say "note: the service answers ${page:-nothing} for /, so the page is not checked (no front-end in this build)"
  sleep 2
fi

import -window root "$work/screen.png" || fail "no screenshot"
[ -n "$shot" ] && cp "$work/screen.png" "$shot" && say "screenshot: $shot"
s=$(spread "$work/screen.png")
above "$s" 0.01 || fail "the screen is one uniform colour (spread $s)"
say "ok: the screen is not blank (spread $s)"

# Un-maximised, the window returns to the size it was created with.
client_size() { xwininfo -id "$wid" | awk '/^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print w "x" h }'; }
wmctrl -r Lotvane -b remove,maximized_vert,maximized_horz || fail "wmctrl could not restore the window"
is_default_size() { [ "$(client_size)" = 640x480 ]; }
wait_for 10 is_default_size || fail "restored, the client area is $(client_size), not 640x480"
say "ok: restored, the client area is 640x480"

# --- Closing the window ends the program with status 0. -----------------------
kill -0 "$app" 2>/dev/null || fail "the program ended before the window was closed"
wmctrl -c Lotvane || fail "wmctrl could not close the window"
# Ended: gone, or a zombie waiting for this shell to collect its status.
ended() { ! kill -0 "$app" 2>/dev/null || [ "$(awk '{ print $3 }' "/proc/$app/stat" 2>/dev/null)" = Z ]; }
wait_for 15 ended || fail "the program still runs 15 s after its window was closed"
wait "$app"
status=$?
[ "$status" -eq 0 ] || fail "after closing the window the program ended with status $status"
say "ok: closing the window ended the program with status 0"
say "passed"
