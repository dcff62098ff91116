#!/usr/bin/env bash
# The installer under Wine: `Lotvane-setup.exe /S` installs per user into
# %LOCALAPPDATA%\Lotvane with a Start-menu shortcut; the installed program
# starts headless there and answers; the draw's verifiers lie beside it; the
# silent uninstaller removes the program and the verifiers and keeps the data
# (core.dll, doc\, logs\).
#   installer_test.sh <wine> <Lotvane-setup.exe>
set -uo pipefail
wine=$1
setup=$2
status=0
check() { if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; status=1; fi; }

[ -f "$setup" ] || { echo "FAIL no installer at $setup (scripts/build-win.sh makes it)"; exit 1; }
# The folders as Wine names them. Right after the window test has ended its
# Wine server (and its X display), the first programs of a new one have been
# seen to answer nothing, as when the prefix still named the X11 driver:
# asked again, with the null driver named again, until both are known.
dir="" programs=""
for _ in $(seq 20); do
  local_app=$("$wine" cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')
  app_data=$("$wine" cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')
  case "$local_app$app_data" in *%*) local_app="" ;; esac
  if [ -n "$local_app" ] && [ -n "$app_data" ]; then
    dir=$("$wine" winepath -u "$local_app\\Lotvane" 2>/dev/null)
    programs=$("$wine" winepath -u "$app_data\\Microsoft\\Windows\\Start Menu\\Programs" 2>/dev/null)
  fi
  case "$dir" in /?*/Lotvane) [ -n "$programs" ] && break ;; esac
  dir="" programs=""
  "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
  wineserver -w 2>/dev/null
  sleep 0.5
done
[ -n "$dir" ] || { echo "FAIL Wine did not name %LOCALAPPDATA% and %APPDATA% (wine cmd answered nothing)"; exit 1; }
rm -rf "$dir"

"$wine" "$setup" /S
check "the silent install ends with status 0" "[ $? -eq 0 ]"
check "Lotvane.exe is in %LOCALAPPDATA%\\Lotvane" "[ -f '$dir/Lotvane.exe' ]"
check "the uninstaller is beside it" "[ -f '$dir/Uninstall.exe' ]"
check "and the draw's verifiers, verify.html and verify_draw.py" "[ -f '$dir/verify.html' ] && [ -f '$dir/verify_draw.py' ]"
check "a Start-menu shortcut" "[ -f '$programs/Lotvane.lnk' ]"

# Started in its folder (as the shortcut does), headless.
(cd "$dir" && exec "$wine" Lotvane.exe --headless) >/dev/null 2>&1 &
prog=$!
answered=0
for _ in $(seq 900); do
  if curl -s -o /dev/null -w '%{http_code}' http://127.0.0.1:8081/ 2>/dev/null | grep -q 200; then answered=1; break; fi
  kill -0 "$prog" 2>/dev/null || break
  sleep 0.1
done
check "the installed program answers on 127.0.0.1:8081" "[ $answered = 1 ]"
kill -TERM "$prog" 2>/dev/null
wait "$prog" 2>/dev/null
check "it keeps core.dll in its folder" "[ -f '$dir/core.dll' ]"

"$wine" "$dir/Uninstall.exe" /S
# The uninstaller copies itself away and returns at once; wait for it.
for _ in $(seq 300); do [ -f "$dir/Lotvane.exe" ] || break; sleep 0.1; done
wineserver -w 2>/dev/null
check "the uninstaller removes the program" "[ ! -f '$dir/Lotvane.exe' ] && [ ! -f '$dir/Uninstall.exe' ]"
check "and the verifiers" "[ ! -f '$dir/verify.html' ] && [ ! -f '$dir/verify_draw.py' ]"
check "and the shortcut" "[ ! -f '$programs/Lotvane.lnk' ]"
check "and keeps core.dll" "[ -f '$dir/core.dll' ]"
check "and keeps logs" "[ -d '$dir/logs' ]"
rm -rf "$dir"
exit $status
