#!/usr/bin/env bash
# Velmora's engine and mpv play the same 60 s FLAC album (four gapless pieces of one sweep) side by
# side, each into a null sink of its own sound server, first on an idle machine and then with
# stress-ng busy on every core. For each: dropouts in the sink's recording, the player's CPU, the
# CPU of its sound server (which serves only that player's stream), and Velmora's ratios to mpv.
# Usage: bench/playback-load.sh [build-dir]   (a Release build configured with -DVELMORA_BENCH=ON)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
bench="$build/bench/PlaybackLoadBench"
for tool in mpv stress-ng pulseaudio pactl parec sox flac python3; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (tools/install-deps)" >&2; exit 1; }
done
[ -x "$bench" ] || { echo "build $bench first" >&2; exit 1; }

source "$root/bench/lib/load-common.sh"
load_setup velmora-playback
make_album
start_server velmora
start_server mpv
hz=$(getconf CLK_TCK)

run_phase() { # label
  local label=$1 hog=""
  if [ "$label" = busy ]; then
    stress-ng --cpu 0 --cpu-method loop --timeout 120s --quiet &
    hog=$!
    sleep 2
  fi
  start_recordings "$label"
  sleep 1
  local vs ms vn mn
  read -r vs vn < <(server_schedstat velmora)
  read -r ms mn < <(server_schedstat mpv)
  local t0
  t0=$(date +%s.%N)
  PULSE_SERVER="unix:$work/velmora/native" "$bench" "${album[@]}" >"$work/velmora-$label.out" &
  local vp=$!
  PULSE_SERVER="unix:$work/mpv/native" mpv --no-config --no-video --ao=pulse --gapless-audio=yes \
    --really-quiet "${album[@]}" &
  local mp=$!
  # The players' CPU from /proc while they run (mpv prints none of its own).
  local vt=0 mt=0
  while kill -0 "$vp" 2>/dev/null || kill -0 "$mp" 2>/dev/null; do
    kill -0 "$vp" 2>/dev/null && vt=$(ticks "$vp")
    kill -0 "$mp" 2>/dev/null && mt=$(ticks "$mp")
    sleep 0.2
  done
  wait "$vp" "$mp" || true
  local t1
  t1=$(date +%s.%N)
  local vs1 ms1 vn1 mn1
  read -r vs1 vn1 < <(server_schedstat velmora)
  read -r ms1 mn1 < <(server_schedstat mpv)
  stop_recordings
  if [ -n "$hog" ]; then kill "$hog" 2>/dev/null || true; wait "$hog" 2>/dev/null || true; fi
  PYTHONPATH="$root/bench/lib" python3 - "$label" "$hz" "$t0" "$t1" "$vt" "$mt" "$((vs1 - vs))" "$((ms1 - ms))" \
    "$work/velmora-$label.wav" "$work/mpv-$label.wav" "$work/velmora-$label.out" <<'PY'
import sys
from dropouts import count, gaps
label, hz, t0, t1 = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
vt, mt, vs, ms = (int(v) for v in sys.argv[5:9])
# The servers' CPU comes in nanoseconds: in ticks of the process clock from here on.
vs, ms = vs * hz / 1e9, ms * hz / 1e9
wall = 60.0
vd, md = count(gaps(sys.argv[9])), count(gaps(sys.argv[10]))
own = open(sys.argv[11]).read().strip()
pct = lambda t: 100.0 * t / hz / wall
print(f"{label:5} velmora: dropouts {vd:3}  process {pct(vt):5.2f} %  server {pct(vs):5.2f} %   [{own}]")
print(f"{label:5} mpv:     dropouts {md:3}  process {pct(mt):5.2f} %  server {pct(ms):5.2f} %")
ratio = lambda a, b: f"{a / b:.2f}" if b else "n/a"
print(f"{label:5} velmora/mpv: process {ratio(vt, mt)}  server {ratio(vs, ms)}")
PY
}

echo "CPU as % of one core over the album's 60 s; the machine's load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
run_phase idle
run_phase busy
