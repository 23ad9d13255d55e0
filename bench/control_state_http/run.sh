#!/usr/bin/env bash
# hy-server's /api/control/state for a home of 1,000 runs against nginx
# serving the same JSON body as a static file, both loaded by wrk on
# loopback in the same run. Prints requests/s, p99 latency and the ratio.
#
# Needs the benchmark-only Debian packages wrk and nginx (e.g. nginx-light);
# the build folder defaults to ./build (BUILD_DIR overrides).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-$root/build}
WRK=${HY_BENCH_WRK:-wrk}
NGINX=${HY_BENCH_NGINX:-nginx}
DURATION=${HY_BENCH_DURATION:-10s}
CONNECTIONS=${HY_BENCH_CONNECTIONS:-32}
# Client threads: with few of them wrk itself can be what limits a server.
THREADS=${HY_BENCH_THREADS:-2}
# Rounds alternate between the two servers so that a change in the load of a
# shared machine touches both; the medians are compared.
ROUNDS=${HY_BENCH_ROUNDS:-3}
for tool in "$WRK" "$NGINX"; do
  command -v "$tool" >/dev/null || { echo "control_state_http: $tool is not installed (apt-get install wrk nginx-light)"; exit 2; }
done
[ -x "$build/bin/hy-server" ] || { echo "control_state_http: $build/bin/hy-server is missing; build web first"; exit 2; }
[ -x "$build/bin/bench_control_state_home" ] || { echo "control_state_http: build bench_control_state_home first"; exit 2; }

work=$(mktemp -d)
server_pid=""; nginx_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/home" "$work/www" "$work/nginx"
"$build/bin/bench_control_state_home" "$work/home"

HALCYRA_HOME="$work/home" HALCYRA_USAGE_COLLECT_INTERVAL_S=0 "$build/bin/hy-server" --addr=127.0.0.1:0 >"$work/server.out" 2>&1 &
server_pid=$!
for _ in $(seq 100); do grep -q listening "$work/server.out" && break; sleep 0.05; done
port=$(sed -n 's/^listening on http:\/\/127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/server.out")
curl -sf "http://127.0.0.1:$port/api/control/state" >"$work/www/state.json"

nginx_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat >"$work/nginx/nginx.conf" <<CONF
daemon off;
worker_processes auto;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/nginx;
  proxy_temp_path $work/nginx;
  fastcgi_temp_path $work/nginx;
  uwsgi_temp_path $work/nginx;
  scgi_temp_path $work/nginx;
  server {
    listen 127.0.0.1:$nginx_port;
    location = /api/control/state { default_type application/json; alias $work/www/state.json; }
  }
}
CONF
"$NGINX" -c "$work/nginx/nginx.conf" -p "$work/nginx" &
nginx_pid=$!
sleep 0.5

measure() {
  "$WRK" -t"$THREADS" -c"$CONNECTIONS" -d"$DURATION" --latency "$1" | awk '
    /Requests\/sec/ {rps=$2}
    /^ *99%/ {p99=$2}
    END {print rps, p99}'
}
bytes=$(wc -c <"$work/www/state.json")
echo "body: $bytes bytes"
hy_all=(); ng_all=(); ratios=()
for round in $(seq "$ROUNDS"); do
  read -r hy_rps hy_p99 < <(measure "http://127.0.0.1:$port/api/control/state")
  read -r ng_rps ng_p99 < <(measure "http://127.0.0.1:$nginx_port/api/control/state")
  echo "round $round: hy-server $hy_rps req/s (p99 $hy_p99), nginx $ng_rps req/s (p99 $ng_p99)"
  hy_all+=("$hy_rps"); ng_all+=("$ng_rps")
done
python3 - "${hy_all[*]}" "${ng_all[*]}" <<'PY'
import statistics, sys
hy = [float(x) for x in sys.argv[1].split()]
ng = [float(x) for x in sys.argv[2].split()]
h, n = statistics.median(hy), statistics.median(ng)
print("hy-server: %.0f req/s (median)" % h)
print("nginx:     %.0f req/s (median)" % n)
print("ratio hy-server/nginx: %.2f (goal: at least 0.50)" % (h / n))
PY
