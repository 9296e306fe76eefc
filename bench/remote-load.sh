#!/usr/bin/env bash
# The remote-control server under load on loopback, against the built program playing a fixture
# (inside the tests' private services; the token given through the legacy preference):
#   1. wrk, 4 threads and 50 connections, 200,000 GET /api/status with the token: socket errors,
#      non-2xx answers, requests/s, p99 latency, and the program's RSS before and after;
#   2. 50,000 without the token: all must be 401;
#   3. the peer: nginx (one worker, keep-alive off, so it too closes every connection) serving the
#      same status answer, captured with curl, under the same load; ours / its requests/s.
#   4. the two side by side at 1, 16 and 128 connections, 10 s each, ours and nginx alternating:
#      requests/s, p99 and errors of each, the ratios, and the program's RSS after every round.
# Usage: bench/remote-load.sh [build-dir]   (a Release build configured with -DVELMORA_BENCH=ON)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
build=$(cd "$build" && pwd)
if [ -z "${VELMORA_REMOTE_LOAD_INNER:-}" ]; then
  VELMORA_REMOTE_LOAD_INNER=1 exec "$root/tools/lib/with-services.sh" "$0" "$build"
fi
program="$build/src/velmora"
for tool in wrk curl sox flac python3; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (tools/install-deps)" >&2; exit 1; }
done
[ -x "$program" ] || { echo "build $program first" >&2; exit 1; }

# nginx for the comparison, installed with its system service kept from starting.
if ! command -v nginx >/dev/null; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  policy=/usr/sbin/policy-rc.d
  made_policy=""
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null; $sudo chmod +x "$policy"; made_policy=1
  fi
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends nginx-light >/dev/null ||
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends nginx >/dev/null
  [ -n "$made_policy" ] && $sudo rm -f "$policy"
fi
nginx_binary=$(command -v nginx || echo /usr/sbin/nginx)

work=$(mktemp -d /tmp/velmora-remote-load.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
port=$(free_port)
token=$(python3 -c 'import secrets; print(secrets.token_hex(16))')

sox -n -r 44100 -c 2 -b 16 "$work/tone.wav" synth 600 sine 440 vol 0.3
flac -s -f -o "$work/tone.flac" "$work/tone.wav"
mkdir -p "$XDG_CONFIG_HOME/Velmora"
printf '{"remoteControlEnabled": true, "remoteControlPort": %d, "remoteControlToken": "%s"}\n' "$port" "$token" \
  > "$XDG_CONFIG_HOME/Velmora/preferences.json"

QT_QPA_PLATFORM=offscreen "$program" "$work/tone.flac" >"$work/velmora.log" 2>&1 &
velmora=$!
pids+=("$velmora")
status() { curl -s -H "Authorization: Bearer $token" "http://127.0.0.1:$port/api/status"; }
for _ in $(seq 1 200); do
  status | grep -q '"state":"playing"' && break
  sleep 0.1
done
status | grep -q '"state":"playing"' || { echo "the program did not start playing" >&2; cat "$work/velmora.log" >&2; exit 1; }
status > "$work/status.json"
sleep 2
rss() { awk '/^VmRSS/ { print $2 }' "/proc/$1/status"; }

load() { # url requests expect token
  local marks="$work/marks.$RANDOM"
  mkdir -p "$marks"
  REQUESTS=$2 EXPECT=$3 TOKEN=$4 THREADS=4 MARKS=$marks wrk -t4 -c50 -d300s --timeout 10s \
    -s "$root/bench/remote-load.lua" "$1" > "$marks.out" &
  local wrk_pid=$!
  # wrk sleeps its whole duration; once every thread has had its share it is ended at once.
  while kill -0 "$wrk_pid" 2>/dev/null && [ "$(ls "$marks" | wc -l)" -lt 4 ]; do sleep 0.2; done
  kill -INT "$wrk_pid" 2>/dev/null || true
  wait "$wrk_pid" || true
  grep '^RESULT' "$marks.out"
}
field() { echo "$1" | tr ' ' '\n' | sed -n "s/^$2=//p"; }

# The machine may be shared: its load and the cores this run may use go with the figures.
echo "Load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc --all) cores; this run on cores $(taskset -pc $$ | sed 's/.*: //')"
echo "Remote-control server, loopback, wrk 4 threads / 50 connections"
before=$(rss "$velmora")
with_token=$(load "http://127.0.0.1:$port" 200000 200 "$token")
after=$(rss "$velmora")
echo "  with the token:    $with_token"
echo "  RSS before ${before} kB, after ${after} kB: $(( (after - before) / 1024 )) MB more (aim <= 5)"
without_token=$(load "http://127.0.0.1:$port" 50000 401 "")
echo "  without the token: $without_token"

nginx_port=$(free_port)
mkdir -p "$work/nginx/api" "$work/nginx/logs"
cp "$work/status.json" "$work/nginx/api/status"
cat > "$work/nginx/nginx.conf" <<CONF
user root;
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  keepalive_timeout 0;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/nginx;
    location = /api/status { default_type application/json; }
  }
}
CONF
"$nginx_binary" -p "$work/nginx" -c "$work/nginx/nginx.conf" &
pids+=("$!")
for _ in $(seq 1 50); do curl -s -o /dev/null "http://127.0.0.1:$nginx_port/api/status" && break; sleep 0.1; done
peer=$(load "http://127.0.0.1:$nginx_port" 200000 200 "$token")
echo "  nginx (peer):      $peer"

ours=$(field "$with_token" rate)
theirs=$(field "$peer" rate)
python3 - "$ours" "$theirs" "$(field "$with_token" p99_ms)" "$(field "$with_token" unexpected)" \
  "$(field "$without_token" unexpected)" "$(field "$without_token" answers)" <<'PY'
import sys
ours, theirs, p99, bad, bad401, answers401 = map(float, sys.argv[1:])
print(f"  requests/s {ours:.0f} (aim >= 5000), p99 {p99:.2f} ms (aim <= 25), non-2xx {bad:.0f}; "
      f"without the token {answers401:.0f} answers, {bad401:.0f} not 401")
print(f"  ratio ours / nginx: {ours / theirs:.2f} (aim >= 0.3)")
PY

# Side by side by concurrency: 10 s each, alternating so that a busy machine weighs on both alike.
sweep() { # url connections
  local threads=$(( $2 < 4 ? $2 : 4 ))
  REQUESTS=0 EXPECT=200 TOKEN=$token THREADS=$threads wrk -t"$threads" -c"$2" -d10s --timeout 5s \
    -s "$root/bench/remote-load.lua" "$1" | grep '^RESULT'
}
echo "By concurrency, 10 s each (aims: >= 0.8x nginx's requests/s, p99 <= 2x nginx's, no errors)"
for connections in 1 16 128; do
  ours_run=$(sweep "http://127.0.0.1:$port" "$connections")
  peer_run=$(sweep "http://127.0.0.1:$nginx_port" "$connections")
  python3 - "$connections" "$(rss "$velmora")" "$ours_run" "$peer_run" <<'PY'
import sys
connections, rss = sys.argv[1], int(sys.argv[2])
def parse(line):
    return {k: float(v) for k, v in (f.split("=") for f in line.split()[1:])}
ours, peer = parse(sys.argv[3]), parse(sys.argv[4])
def errors(r):
    return int(r["connect"] + r["read"] + r["write"] + r["timeout"] + r["unexpected"])
print(f"  -c {connections:>3}: ours {ours['rate']:.0f}/s p99 {ours['p99_ms']:.2f} ms errors {errors(ours)}; "
      f"nginx {peer['rate']:.0f}/s p99 {peer['p99_ms']:.2f} ms errors {errors(peer)}; "
      f"ratio {ours['rate'] / peer['rate']:.2f}, p99 x{ours['p99_ms'] / max(peer['p99_ms'], 0.001):.1f}; RSS {rss // 1024} MB")
PY
done
echo "Load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
