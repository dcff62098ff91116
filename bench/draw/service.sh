# The service for the draw benchmarks (sourced): the caller sets $bin and
# $url; start_service leaves the program's pid in $pid, login the page token
# in $token (the session cookie in ./cookies).

start_service() {
  # The port is fixed; wait while another copy (another benchmark) holds it.
  for _ in $(seq 300); do
    curl -s -o /dev/null "$url/" || break
    sleep 1
  done
  "$bin" --headless >service.out 2>&1 &
  pid=$!
  for _ in $(seq 100); do
    curl -s -o /dev/null "$url/" && return 0
    sleep 0.1
  done
  echo "service did not start" >&2
  cat service.out >&2
  exit 1
}

stop_service() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

login() {
  token=$(curl -s -c cookies "$url/login?name=admin&pwd=840517" | sed -n 's/.*"Token":"\([0-9a-f]*\)".*/\1/p')
}
