#!/usr/bin/env bash
# The window of Lotvane.exe under Xvfb and Wine's virtual desktop: captioned
# "Lotvane", icon 3, maximised, the browser emulation value present after
# start, exit status 0 when closed; a screenshot is kept.
#   window_test.sh <wine> <Lotvane.exe> <screenshot.png>
# Wine on this machine has no HTML engine (Gecko is not installed), so the
# page inside the window stays blank here; only a real Windows shows it.
set -uo pipefail
wine=$1
exe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
shot=$3
probe="$(dirname "$exe")/window_probe.exe"
for tool in Xvfb import; do
  command -v "$tool" >/dev/null || { echo "window_test: skipped ($tool is missing)"; exit 0; }
done

work=$(mktemp -d /tmp/lotvane-win-window.XXXXXX)
# The server picks a free display itself: other tests may have one open.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  [ -n "${prog:-}" ] && kill "$prog" 2>/dev/null
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 150); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "window_test: FAIL: Xvfb did not start"; exit 1; }
display=":$(head -n 1 "$work/display")"
export DISPLAY=$display

# Every window of the prefix in one virtual desktop of 1280x800, through X11.
"$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d x11 /f >/dev/null 2>&1
# A desktop process started before runs with the driver it started with.
wineserver -k 2>/dev/null; wineserver -w 2>/dev/null
"$wine" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
"$wine" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1280x800 /f >/dev/null 2>&1
"$wine" reg delete 'HKCU\Software\Microsoft\Internet Explorer\Main\FeatureControl\FEATURE_BROWSER_EMULATION' \
  /v Lotvane.exe /f >/dev/null 2>&1

status=0
(cd "$work" && exec "$wine" "$exe") >"$work/program.out" 2>&1 &
prog=$!
"$wine" "$probe" 120 || status=1
sleep 1
import -window root -display "$display" "$shot" 2>/dev/null && echo "window_test: screenshot in $shot"
# The caption's icon, top left of the maximised window, is resource 3's
# picture: its disc is #1F5FBF, a colour neither the caption nor Wine's
# default icon has.
ours=$(convert "$shot" -crop 16x16+1+1 +repage txt:- 2>/dev/null | grep -c '#1F5FBF')
if [ "${ours:-0}" -ge 40 ]; then echo "ok   the caption shows icon 3 ($ours of 256 pixels in its blue)"
else echo "FAIL the caption does not show icon 3 (${ours:-0} pixels in its blue)"; status=1; fi
echo "window_test: the page area is blank here: Wine has no HTML engine on this machine"
"$wine" "$probe" --close || { echo "FAIL could not ask the window to close"; status=1; }
rc=""
for _ in $(seq 300); do
  if ! kill -0 "$prog" 2>/dev/null; then wait "$prog"; rc=$?; break; fi
  sleep 0.1
done
prog=""
if [ "$rc" = 0 ]; then echo "ok   closing the window ends the program with status 0"
else echo "FAIL closing the window: status ${rc:-none within 30 s}"; status=1; fi
grep -q "cannot open the window" "$work/program.out" && { cat "$work/program.out"; status=1; }
"$wine" reg delete 'HKCU\Software\Wine\Explorer' /v Desktop /f >/dev/null 2>&1
"$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
wineserver -k 2>/dev/null; wineserver -w 2>/dev/null
exit $status
