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

work=$(mktemp -d /tmp/velmora-playback.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# The album: one 60 s sweep cut at arbitrary samples, so a gap or a dropout cannot hide.
sox -n -r 44100 -c 2 -b 16 "$work/uncut.wav" synth 60 sine 200-2000 vol 0.6
cuts=(0 611111 1299997 2003333 2646000)
album=()
for i in 0 1 2 3; do
  sox "$work/uncut.wav" "$work/piece$i.wav" trim "${cuts[$i]}s" "$((cuts[i + 1] - cuts[i]))s"
  flac -s -f -o "$work/piece$i.flac" "$work/piece$i.wav"
  album+=("$work/piece$i.flac")
done

# One private server per player: its whole CPU is the CPU spent on that player's stream.
start_server() { # name
  local dir="$work/$1"
  mkdir -p "$dir/runtime" "$dir/home"
  chmod 700 "$dir/runtime"
  XDG_RUNTIME_DIR="$dir/runtime" HOME="$dir/home" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --use-pid-file=no --system=false --disallow-exit --log-level=error \
    --load="module-null-sink sink_name=bench" --load="module-native-protocol-unix socket=$dir/native" \
    >/dev/null 2>&1 &
  pids+=($!)
  echo $! >"$dir/server.pid"
  until pactl -s "unix:$dir/native" info >/dev/null 2>&1; do sleep 0.1; done
}
start_server velmora
start_server mpv

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
hz=$(getconf CLK_TCK)

run_phase() { # label
  local label=$1 hog=""
  if [ "$label" = busy ]; then
    stress-ng --cpu 0 --cpu-method loop --timeout 120s --quiet &
    hog=$!
    sleep 2
  fi
  for player in velmora mpv; do
    parec -s "unix:$work/$player/native" -d bench.monitor --file-format=wav "$work/$player-$label.wav" &
    echo $! >"$work/$player.rec"
  done
  sleep 1
  local vs ms
  vs=$(ticks "$(cat "$work/velmora/server.pid")")
  ms=$(ticks "$(cat "$work/mpv/server.pid")")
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
  local vs1 ms1
  vs1=$(ticks "$(cat "$work/velmora/server.pid")")
  ms1=$(ticks "$(cat "$work/mpv/server.pid")")
  for player in velmora mpv; do kill "$(cat "$work/$player.rec")"; wait "$(cat "$work/$player.rec")" 2>/dev/null || true; done
  if [ -n "$hog" ]; then kill "$hog" 2>/dev/null || true; wait "$hog" 2>/dev/null || true; fi
  python3 - "$label" "$hz" "$t0" "$t1" "$vt" "$mt" "$((vs1 - vs))" "$((ms1 - ms))" \
    "$work/velmora-$label.wav" "$work/mpv-$label.wav" "$work/velmora-$label.out" <<'PY'
import struct, sys, wave
label, hz, t0, t1 = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
vt, mt, vs, ms = (int(v) for v in sys.argv[5:9])
def dropouts(path):
    w = wave.open(path)
    data = w.readframes(w.getnframes())
    ch = w.getnchannels()
    left = struct.unpack('<%dh' % (len(data) // 2), data)[::ch]
    loud = [i for i in (0, len(left) - 1)]
    first = next((i for i, v in enumerate(left) if abs(v) > 1600), None)
    last = next((i for i in range(len(left) - 1, -1, -1) if abs(left[i]) > 1600), None)
    if first is None:
        return -1
    found, run = 0, 0
    for v in left[first:last]:
        if abs(v) < 164:          # below 0.005 of full scale
            run += 1
        else:
            if run >= 8:
                found += 1
            run = 0
    return found
wall = 60.0
vd, md = dropouts(sys.argv[9]), dropouts(sys.argv[10])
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
