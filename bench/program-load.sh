#!/usr/bin/env bash
# The built program and mpv play the same 60 s FLAC album (four gapless pieces of one sweep) side by
# side, each into a null sink of its own sound server: Velmora with its main window shown on the
# offscreen platform, in a private home and session bus (so MPRIS runs as it does on a desktop).
# Over the same stretch of the album (from 5 s in, past start-up, to its end) it prints for each:
# dropouts in the sink's recording, process CPU, its server's CPU, main-thread wake-ups per second
# (context switches of the main thread), and Velmora's ratios to mpv; first idle, then with
# stress-ng busy on every core.
# Usage: bench/program-load.sh [build-dir] [phases...]   (a Release build; phases: idle busy)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
shift || true
phases=("$@")
[ ${#phases[@]} -gt 0 ] || phases=(idle busy)
velmora="$build/src/velmora"
for tool in mpv stress-ng pulseaudio pactl parec sox flac python3 dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (tools/install-deps)" >&2; exit 1; }
done
[ -x "$velmora" ] || { echo "build $velmora first" >&2; exit 1; }

source "$root/bench/lib/load-common.sh"
load_setup velmora-program
make_album
start_server velmora
start_server mpv

# Context switches of a process's main thread: each one is a wake-up (or a preemption).
switches() { awk '/ctxt_switches/ { s += $2 } END { print s + 0 }' "/proc/$1/task/$1/status" 2>/dev/null || echo 0; }
hz=$(getconf CLK_TCK)
measured=55 # seconds, from 5 s into the album

run_phase() { # label
  local label=$1 hog=""
  if [ "$label" = busy ]; then
    stress-ng --cpu 0 --cpu-method loop --timeout 120s --quiet &
    hog=$!
    sleep 2
  fi
  start_recordings "$label"
  sleep 1
  local home="$work/velmora/home-$label"
  mkdir -p "$home/runtime" "$home/.config/Velmora" && chmod 700 "$home/runtime"
  # Gapless, crossfade off: the album plays as mpv plays it.
  echo '{"crossfadeEnabled": false, "gaplessPlaybackEnabled": true}' >"$home/.config/Velmora/preferences.json"
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=offscreen \
    PULSE_SERVER="unix:$work/velmora/native" \
    dbus-run-session -- "$velmora" "${album[@]}" >"$work/velmora-$label.log" 2>&1 &
  local session=$!
  PULSE_SERVER="unix:$work/mpv/native" mpv --no-config --no-video --ao=pulse --gapless-audio=yes \
    --really-quiet "${album[@]}" &
  local mp=$!
  local vp=""
  for _ in $(seq 1 50); do
    vp=$(pgrep -P "$session" -x velmora || true)
    [ -n "$vp" ] && break
    sleep 0.1
  done
  [ -n "$vp" ] || { echo "velmora did not start" >&2; cat "$work/velmora-$label.log" >&2; exit 1; }
  sleep 5
  local vs ms vt mt vw mw
  vs=$(server_ticks velmora); ms=$(server_ticks mpv)
  vt=$(ticks "$vp"); mt=$(ticks "$mp"); vw=$(switches "$vp"); mw=$(switches "$mp")
  sleep "$measured"
  local vs1 ms1 vt1 mt1 vw1 mw1
  vs1=$(server_ticks velmora); ms1=$(server_ticks mpv)
  vt1=$(ticks "$vp"); mt1=$(ticks "$mp"); vw1=$(switches "$vp"); mw1=$(switches "$mp")
  kill "$vp" 2>/dev/null || true
  wait "$session" "$mp" 2>/dev/null || true
  stop_recordings
  if [ -n "$hog" ]; then kill "$hog" 2>/dev/null || true; wait "$hog" 2>/dev/null || true; fi
  PYTHONPATH="$root/bench/lib" python3 - "$label" "$hz" "$measured" "$((vt1 - vt))" "$((mt1 - mt))" "$((vs1 - vs))" "$((ms1 - ms))" \
    "$((vw1 - vw))" "$((mw1 - mw))" "$work/velmora-$label.wav" "$work/mpv-$label.wav" <<'PY'
import sys
from dropouts import count, gaps
label, hz, wall = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
vt, mt, vs, ms, vw, mw = (int(v) for v in sys.argv[4:10])
pct = lambda t: 100.0 * t / hz / wall
vgaps, mgaps = gaps(sys.argv[10]), gaps(sys.argv[11])
vd, md = count(vgaps), count(mgaps)
if vgaps:
    print(f"{label:5} velmora's dropouts begin at (s into the sound): " + " ".join(f"{t:.2f}" for t in vgaps[:12]))
print(f"{label:5} velmora: dropouts {vd:3}  process {pct(vt):5.2f} %  server {pct(vs):5.2f} %  main-thread wake-ups {vw / wall:6.1f}/s")
print(f"{label:5} mpv:     dropouts {md:3}  process {pct(mt):5.2f} %  server {pct(ms):5.2f} %  main-thread wake-ups {mw / wall:6.1f}/s")
ratio = lambda a, b: f"{a / b:.2f}" if b else "n/a"
print(f"{label:5} velmora/mpv: process {ratio(vt, mt)}  server {ratio(vs, ms)}  total {ratio(vt + vs, mt + ms)}")
PY
}

echo "Window shown (offscreen); CPU as % of one core over ${measured} s of the album; load at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
for phase in "${phases[@]}"; do run_phase "$phase"; done
