#!/usr/bin/env bash
# The built program and mpv play the same 60 s FLAC album (four gapless pieces of one sweep) side by
# side, each into a null sink of its own sound server. Velmora plays the album from its library (the
# folder is scanned first, then the saved queue is started over MPRIS), in a private home and session
# bus, gapless, crossfade off. Over the same stretch of the album (from 5 s in, past start-up) it
# prints for each: dropouts in the sink's recording, process CPU, its server's CPU and wake-ups (in all and
# per server thread), main-thread wake-ups per second (context switches of the main thread), and
# Velmora's ratios to mpv.
# Modes (Velmora's window while it plays):
#   offscreen  the main window on the offscreen platform, now-playing panel open (the default layout)
#   x11        the main window under a private Xvfb, now-playing panel open
#   nopanel    as x11, the now-playing panel closed
#   minimised  as x11, the main window minimised
#   mini       as x11, the mini player shown and the main window minimised
#   busy       as x11, with stress-ng busy on every core
# Usage: bench/program-load.sh [build-dir] [modes...]   (a Release build; default: every mode)
# PERF_OUT=<folder> records Velmora's process with perf over the measured stretch of each mode
# (perf's own cost then shows in the figures: take them from a run without it). SCREENSHOTS=<folder>
# saves the private X screen of each mode once it is arranged.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
shift || true
modes=("$@")
[ ${#modes[@]} -gt 0 ] || modes=(offscreen x11 nopanel minimised mini busy)
velmora="$build/src/velmora"
for tool in mpv stress-ng pulseaudio pactl parec sox flac metaflac python3 dbus-daemon dbus-run-session \
  sqlite3 playerctl Xvfb xdotool; do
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
# Processor ticks and context switches of each thread, as "name<TAB>ticks<TAB>switches" lines; the
# main thread is "main" (threads take their creator's name, so others may be called "velmora" too).
thread_ticks() {
  (cd "/proc/$1/task" && for tid in *; do
    read -r stat <"$tid/stat" || continue
    name=${stat#*(}; name=${name%)*}
    [ "$tid" = "$1" ] && name=main
    set -- "$1" ${stat##*) }
    printf '%s\t%s\t%s\n' "$name" $(( ${13} + ${14} )) \
      "$(grep ctxt_switches "$tid/status" | { s=0; while read -r _ n; do s=$((s + n)); done; echo $s; })"
  done) 2>/dev/null || true
}
hz=$(getconf CLK_TCK)
measured=45 # seconds, from 5 s into the album (which lasts 60 s)
xwindow() { DISPLAY=$display python3 "$root/bench/lib/xwindow.py" "$@"; }

# The album as a library folder: tagged as one album, tracks numbered in play order.
library=$work/library
mkdir -p "$library"
for i in 0 1 2 3; do
  cp "${album[$i]}" "$library/"
  metaflac --set-tag=ALBUM="Sweep" --set-tag=ARTIST="Bench" --set-tag=TITLE="Part $((i + 1))" \
    --set-tag=TRACKNUMBER=$((i + 1)) "$library/piece$i.flac"
done
album=("$library"/piece{0,1,2,3}.flac)

prepare_home() { # folder
  mkdir -p "$1/runtime" "$1/.config/Velmora" "$1/.local/share" "$1/.cache" && chmod 700 "$1/runtime"
}

velmora_env() { # home platform command...
  exec env HOME="$1" XDG_CONFIG_HOME="$1/.config" XDG_DATA_HOME="$1/.local/share" XDG_CACHE_HOME="$1/.cache" \
    XDG_RUNTIME_DIR="$1/runtime" QT_QPA_PLATFORM="$2" DISPLAY="${display:-}" \
    PULSE_SERVER="unix:$work/velmora/native" "${@:3}"
}

# A profile with the album in its library and queued: one run creates the database, the folder is
# listed in it, a second run scans it; the saved queue then holds the four tracks in order.
seed_library() {
  seed=$work/seed
  prepare_home "$seed"
  echo '{"crossfadeEnabled": false, "gaplessPlaybackEnabled": true}' >"$seed/.config/Velmora/preferences.json"
  # Nothing is asked of the internet: the lyrics service is a closed local port (its failure shows once).
  echo "lrclib.baseUrl = http://127.0.0.1:9" >"$seed/.config/Velmora/services.conf"
  local db="$seed/.local/share/Velmora/Velmora.sqlite" run
  (velmora_env "$seed" offscreen dbus-run-session --config-file="$work/bus.conf" -- "$velmora") >"$work/seed-1.log" 2>&1 &
  run=$!
  wait_for 300 sqlite3 "$db" "SELECT 1 FROM library_paths" || { cat "$work/seed-1.log" >&2; exit 1; }
  sleep 1
  kill "$(pgrep -P "$run" -x velmora)" && wait "$run" || true
  sqlite3 "$db" "INSERT INTO library_paths (path, date_added) VALUES ('$library', strftime('%s', 'now'))"
  (velmora_env "$seed" offscreen dbus-run-session --config-file="$work/bus.conf" -- "$velmora") >"$work/seed-2.log" 2>&1 &
  run=$!
  wait_for 300 sh -c "[ \"\$(sqlite3 '$db' 'SELECT count(*) FROM tracks')\" = 4 ]" ||
    { echo "the library scan did not list the album" >&2; cat "$work/seed-2.log" >&2; exit 1; }
  sleep 2
  kill "$(pgrep -P "$run" -x velmora)" && wait "$run" || true
  local ids
  ids=$(sqlite3 "$db" "SELECT id FROM tracks ORDER BY file_path" | paste -sd,)
  python3 - "$seed/.config/Velmora/preferences.json" "$ids" <<'PY'
import json, sys
path, ids = sys.argv[1], [int(i) for i in sys.argv[2].split(",")]
prefs = json.load(open(path))
prefs.update({"queueTrackIDs": ids, "queueCurrentIndex": 0, "crossfadeEnabled": False,
              "gaplessPlaybackEnabled": True})
json.dump(prefs, open(path, "w"))
PY
}

main_window() { # pid
  DISPLAY=$display xdotool search --onlyvisible --pid "$1" --name '^Velmora' 2>/dev/null | head -1
}

# Puts the window in the mode's state before the album starts.
arrange() { # mode pid
  local window
  case $1 in
  minimised | mini)
    wait_for 100 sh -c "[ -n \"\$(DISPLAY=$display xdotool search --onlyvisible --pid $2 --name '^Velmora')\" ]" ||
      { echo "no main window on $display" >&2; exit 1; }
    window=$(main_window "$2")
    ;;
  esac
  case $1 in
  minimised) xwindow minimise "$window" ;;
  mini)
    DISPLAY=$display xdotool windowfocus --sync "$window" key ctrl+shift+m
    wait_for 50 sh -c "DISPLAY=$display xdotool search --onlyvisible --pid $2 --name '^Mini Player\$'" ||
      { echo "the mini player did not open" >&2; exit 1; }
    xwindow minimise "$window"
    ;;
  esac
  sleep 1
  if [ -n "${SCREENSHOTS:-}" ] && [ "$1" != offscreen ]; then
    mkdir -p "$SCREENSHOTS"
    import -display "$display" -window root "$SCREENSHOTS/program-load-$1.png"
  fi
}

run_mode() { # mode
  local mode=$1 hog="" platform=xcb
  [ "$mode" = offscreen ] && platform=offscreen
  local home="$work/home-$mode"
  # A mode run again starts from the seed too, not from where the last run left the queue.
  rm -rf "$home"
  cp -a "$seed" "$home"
  [ "$mode" = nopanel ] && python3 -c "import json,sys; p=json.load(open(sys.argv[1])); p['showNowPlayingPanel']=False; json.dump(p, open(sys.argv[1],'w'))" \
    "$home/.config/Velmora/preferences.json"
  dbus-daemon --config-file="$work/bus.conf" --address="unix:path=$home/bus" --nofork --nopidfile >/dev/null 2>&1 &
  local bus=$!
  pids+=($bus)
  local address="unix:path=$home/bus"
  wait_for 50 test -S "$home/bus"
  (velmora_env "$home" "$platform" DBUS_SESSION_BUS_ADDRESS="$address" "$velmora") >"$work/velmora-$mode.log" 2>&1 &
  local vp=$!
  wait_for 150 env DBUS_SESSION_BUS_ADDRESS="$address" playerctl -p velmora status ||
    { echo "velmora did not start" >&2; cat "$work/velmora-$mode.log" >&2; exit 1; }
  sleep 2
  arrange "$mode" "$vp"
  start_recordings "$mode"
  sleep 1
  if [ "$mode" = busy ]; then
    stress-ng --cpu 0 --cpu-method loop --timeout 58s --quiet &
    hog=$!
  fi
  env DBUS_SESSION_BUS_ADDRESS="$address" playerctl -p velmora play
  PULSE_SERVER="unix:$work/mpv/native" mpv --no-config --no-video --ao=pulse --gapless-audio=yes \
    --really-quiet --msg-level=all=error "${album[@]}" >"$work/mpv-$mode.log" 2>&1 &
  local mp=$!
  sleep 5
  local profile=""
  if [ -n "${PERF_OUT:-}" ]; then
    mkdir -p "$PERF_OUT"
    perf record -q -F 250 --call-graph dwarf,16384 -p "$vp" -o "$PERF_OUT/velmora-$mode.data" -- sleep "$measured" 2>/dev/null &
    profile=$!
  fi
  local vs ms vn mn vt mt vw mw
  read -r vs vn < <(server_schedstat velmora); read -r ms mn < <(server_schedstat mpv)
  vt=$(ticks "$vp"); mt=$(ticks "$mp"); vw=$(switches "$vp"); mw=$(switches "$mp")
  thread_ticks "$vp" >"$work/threads-$mode-0"
  for player in velmora mpv; do server_threads "$player" >"$work/server-$player-$mode-0"; done
  local state
  state=$(env DBUS_SESSION_BUS_ADDRESS="$address" playerctl -p velmora status 2>/dev/null || echo none)
  sleep "$measured"
  local vs1 ms1 vn1 mn1 vt1 mt1 vw1 mw1
  read -r vs1 vn1 < <(server_schedstat velmora); read -r ms1 mn1 < <(server_schedstat mpv)
  vt1=$(ticks "$vp"); mt1=$(ticks "$mp"); vw1=$(switches "$vp"); mw1=$(switches "$mp")
  local ended=""
  [ -d "/proc/$vp" ] || ended="velmora"
  [ -d "/proc/$mp" ] || ended="$ended mpv"
  thread_ticks "$vp" >"$work/threads-$mode-1"
  for player in velmora mpv; do server_threads "$player" >"$work/server-$player-$mode-1"; done
  local endState
  endState=$(env DBUS_SESSION_BUS_ADDRESS="$address" playerctl -p velmora status 2>/dev/null || echo none)
  [ -n "$profile" ] && wait "$profile" || true
  kill "$vp" "$mp" 2>/dev/null || true
  wait "$vp" "$mp" 2>/dev/null || true
  kill "$bus" 2>/dev/null || true
  wait "$bus" 2>/dev/null || true
  stop_recordings
  if [ -n "$hog" ]; then kill "$hog" 2>/dev/null || true; wait "$hog" 2>/dev/null || true; fi
  [ "$state" = Playing ] || echo "$mode: velmora was not playing ($state)" >&2
  [ "$endState" = Playing ] || echo "$mode: velmora stopped playing within the stretch ($endState)" >&2
  if [ -n "$ended" ]; then
    echo "$mode: $ended ended before the stretch did; no figures" >&2
    return
  fi
  PYTHONPATH="$root/bench/lib" python3 - "$mode" "$hz" "$measured" "$((vt1 - vt))" "$((mt1 - mt))" "$((vs1 - vs))" "$((ms1 - ms))" \
    "$((vw1 - vw))" "$((mw1 - mw))" "$work/velmora-$mode.wav" "$work/mpv-$mode.wav" "$work/threads-$mode" \
    "$((vn1 - vn))" "$((mn1 - mn))" "$work/server-velmora-$mode" "$work/server-mpv-$mode" <<'PY'
import sys
from dropouts import count, gaps
label, hz, wall = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
vt, mt, vs, ms, vw, mw = (int(v) for v in sys.argv[4:10])
vn, mn = (int(v) for v in sys.argv[13:15])
pct = lambda t: 100.0 * t / hz / wall
# The servers' CPU comes in nanoseconds: in ticks of the process clock from here on.
vs, ms = vs * hz / 1e9, ms * hz / 1e9
vgaps, mgaps = gaps(sys.argv[10]), gaps(sys.argv[11])
vd, md = count(vgaps), count(mgaps)
if vgaps:
    print(f"{label:9} velmora's dropouts begin at (s into the sound): " + " ".join(f"{t:.2f}" for t in vgaps[:12]))
print(f"{label:9} velmora: dropouts {vd:3}  process {pct(vt):5.2f} %  server {pct(vs):5.2f} % ({vn / wall:3.0f} wake-ups/s)  main-thread wake-ups {vw / wall:6.1f}/s")
print(f"{label:9} mpv:     dropouts {md:3}  process {pct(mt):5.2f} %  server {pct(ms):5.2f} % ({mn / wall:3.0f} wake-ups/s)  main-thread wake-ups {mw / wall:6.1f}/s")
ratio = lambda a, b: f"{a / b:.2f}" if b else "n/a"
print(f"{label:9} velmora/mpv: process {ratio(vt, mt)}  server {ratio(vs, ms)}  total {ratio(vt + vs, mt + ms)}")
# Threads of one name are summed (the pool's workers share theirs); threads that ended within the
# stretch (a finished track's decoder) are missing.
def threads(path):
    sums = {}
    for line in open(path):
        name, ticks, switches = line.rstrip("\n").split("\t")
        t, s = sums.get(name, (0, 0))
        sums[name] = (t + int(ticks), s + int(switches))
    return sums
before, after = threads(sys.argv[12] + "-0"), threads(sys.argv[12] + "-1")
spent = sorted(((t - before.get(n, (0, 0))[0], s - before.get(n, (0, 0))[1], n) for n, (t, s) in after.items()),
               reverse=True)
print(f"{label:9} velmora's threads (CPU, wake-ups/s): " +
      ", ".join(f"{n} {pct(t):.2f} % {s / wall:.0f}" for t, s, n in spent[:7] if t > 0 or s > 0), flush=True)
# Where each server spends: its main loop (requests, writes, timing queries) and its sink's thread.
def server_threads(path):
    return [line.rstrip("\n").split("\t") for line in open(path)]
for player, path in (("velmora", sys.argv[15]), ("mpv", sys.argv[16])):
    rows = [(name, (int(ns1) - int(ns0)) / 1e9 / wall * 100, (int(n1) - int(n0)) / wall)
            for (name, ns0, n0), (_, ns1, n1) in zip(server_threads(path + "-0"), server_threads(path + "-1"))]
    print(f"{label:9} {player}'s server threads (CPU, wake-ups/s): " +
          ", ".join(f"{name} {cpu:.2f} % {wakes:.0f}" for name, cpu, wakes in rows), flush=True)
PY
}

# A session bus that starts no services: no keyring daemon is left behind (secrets stay in memory).
cat >"$work/bus.conf" <<'XML'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
XML
seed_library
display=""
for mode in "${modes[@]}"; do
  [ "$mode" != offscreen ] && [ -z "$display" ] && start_xserver
done
echo "CPU as % of one core over ${measured} s of the album; load at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
for mode in "${modes[@]}"; do run_mode "$mode"; done
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
