#!/usr/bin/env bash
# What the whole program holds with a large library: the built program (window, player and every
# service it starts) runs under a private Xvfb, session bus and sound server, in a private home whose
# library holds N generated tracks with files that exist (hard links to a small FLAC, the rows as a
# scan left them, so the start-up scan and file check find nothing to do). Once it has settled, the
# keyboard opens the Songs page (F6 to the sidebar, "s" to "Songs", F6 to its table) and pages it
# through from the top to the end with Page Down, then Ctrl+End; the last row is then played with
# Return, and the played title (over MPRIS) must be the library's last track in album order, which
# shows that every row was listed.
# Prints for each size the resident memory (VmRSS) settled after start, the peak (VmHWM) and the
# settled figure after the scroll, their anonymous/file split, and the settled figure against the aim
# (120 MB at 100,000 tracks, 85 MB at 20,000); then the resident figure while the last row plays
# (the queue then holds the whole list).
# Usage: bench/program-memory.sh [build-dir] [sizes...]   (a Release build; default sizes 20000 100000)
# VELMORA=<program> measures another build of the program. SMAPS=<folder> keeps /proc/PID/smaps of
# each size after the scroll; HEAPTRACK=<folder> runs the program under heaptrack (its own cost then
# shows in the figures: take them from a run without it); SCREENSHOTS=<folder> saves the screen after
# the scroll.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(20000 100000)
velmora=${VELMORA:-$build/src/velmora}
maker=$build/bench/MemoryLibraryMaker
for tool in pulseaudio pactl sox flac dbus-daemon sqlite3 playerctl Xvfb xdotool python3; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (tools/install-deps)" >&2; exit 1; }
done
[ -z "${HEAPTRACK:-}" ] || command -v heaptrack >/dev/null || { echo "heaptrack is needed (tools/install-deps)" >&2; exit 1; }
[ -x "$velmora" ] || { echo "build $velmora first" >&2; exit 1; }
[ -x "$maker" ] || { echo "build $maker first (VELMORA_BENCH=ON)" >&2; exit 1; }

source "$root/bench/lib/load-common.sh"
load_setup velmora-memory
start_server velmora

cat >"$work/bus.conf" <<'XML'
<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
<allow own="*"/></policy></busconfig>
XML

# kB figures of a process: "rss hwm anon file"
memory() {
  awk '/^VmRSS/ { r = $2 } /^VmHWM/ { h = $2 } /^RssAnon/ { a = $2 } /^RssFile/ { f = $2 }
       END { print r + 0, h + 0, a + 0, f + 0 }' "/proc/$1/status"
}
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
# Waits until the process has used no processor for `quiet` tenths of a second in a row (at most
# `tries` tenths): its start-up work, a page read or a repaint is over.
settle() { # pid quiet tries
  local last now still=0
  last=$(ticks "$1")
  for _ in $(seq 1 "$3"); do
    sleep 0.1
    now=$(ticks "$1")
    if [ "$now" = "$last" ]; then
      still=$((still + 1))
      [ $still -ge "$2" ] && return 0
    else
      still=0
      last=$now
    fi
  done
  return 1
}
mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
keys() { DISPLAY=$display xdotool key --clearmodifiers --delay "${KEY_DELAY:-15}" "$@"; }

sox -n -r 44100 -c 2 -b 16 "$work/tone.wav" synth 0.5 sine 440 vol 0.2
flac -s -f -o "$work/tone.flac" "$work/tone.wav"
display=""
start_xserver
echo "load at the start: $(cut -d' ' -f1-3 /proc/loadavg)"

run_size() { # tracks
  local size=$1 home="$work/home-$1"
  mkdir -p "$home/runtime" "$home/.config/Velmora" "$home/.local/share" "$home/.cache" && chmod 700 "$home/runtime"
  # Nothing is asked of the internet: the lyrics service is a closed local port.
  echo "lrclib.baseUrl = http://127.0.0.1:9" >"$home/.config/Velmora/services.conf"
  local db="$home/.local/share/Velmora/Velmora.sqlite"
  "$maker" "$db" "$work/music-$size" "$size" "$work/tone.flac"
  local expected
  expected=$(sqlite3 "$db" "SELECT title FROM tracks ORDER BY COALESCE(album_artist_name, artist_name) COLLATE NOCASE ASC,
    year ASC, album_title COLLATE NOCASE ASC, track_number ASC LIMIT 1 OFFSET $((size - 1))")
  dbus-daemon --config-file="$work/bus.conf" --address="unix:path=$home/bus" --nofork --nopidfile >/dev/null 2>&1 &
  pids+=($!)
  local bus=$! address="unix:path=$home/bus"
  wait_for 50 test -S "$home/bus"
  local wrap=()
  if [ -n "${HEAPTRACK:-}" ]; then
    mkdir -p "$HEAPTRACK"
    wrap=(heaptrack -o "$HEAPTRACK/velmora-$size")
  fi
  env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
    XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=xcb DISPLAY="$display" PULSE_SERVER="unix:$work/velmora/native" \
    DBUS_SESSION_BUS_ADDRESS="$address" "${wrap[@]}" "$velmora" >"$work/velmora-$size.log" 2>&1 &
  local vp=$!
  pids+=($vp)
  wait_for 300 env DBUS_SESSION_BUS_ADDRESS="$address" playerctl -p velmora status ||
    { echo "velmora did not start" >&2; cat "$work/velmora-$size.log" >&2; exit 1; }
  local pid=$vp
  if [ -n "${HEAPTRACK:-}" ]; then
    wait_for 100 pgrep -P "$vp" -x velmora
    pid=$(pgrep -P "$vp" -x velmora)
  fi
  settle "$pid" 20 600 || echo "$size: the start did not settle within a minute" >&2
  local window
  window=$(DISPLAY=$display xdotool search --onlyvisible --pid "$pid" --name '^Velmora' | head -1)
  [ -n "$window" ] || { echo "no main window" >&2; exit 1; }
  DISPLAY=$display xdotool windowfocus --sync "$window"
  read -r rss0 hwm0 anon0 file0 < <(memory "$pid")

  # The focus starts in the toolbar search; F6 goes round page, side panel, control bar, sidebar.
  keys F6 F6 F6 F6
  sleep 0.5
  # Typing the first letter goes straight to "Songs": the arrows would open the artist and album
  # grids on the way, whose figures are not this bench's.
  keys s
  settle "$pid" 5 300 || true
  keys F6 # the page's first stop is the table
  settle "$pid" 5 300 || true
  # A page holds about 30 rows at this size; twice the presses that needs, in rounds that let each
  # page read arrive, and Ctrl+End at the end for the last pages.
  local presses=$((size / 15 + 50)) round=250 i
  for ((i = 0; i < presses; i += round)); do
    keys $(printf 'Next %.0s' $(seq 1 $round))
    settle "$pid" 2 50 || true
  done
  for _ in 1 2 3 4; do
    keys ctrl+End
    settle "$pid" 5 100 || true
  done
  settle "$pid" 20 300 || true
  read -r rss1 hwm1 anon1 file1 < <(memory "$pid")
  if [ -n "${SMAPS:-}" ]; then
    mkdir -p "$SMAPS"
    cp "/proc/$pid/smaps" "$SMAPS/velmora-$size.smaps"
    cp "/proc/$pid/smaps_rollup" "$SMAPS/velmora-$size.rollup"
  fi
  if [ -n "${SCREENSHOTS:-}" ]; then
    mkdir -p "$SCREENSHOTS"
    import -display "$display" -window root "$SCREENSHOTS/program-memory-$size.png"
  fi

  keys Return
  local played=""
  wait_for 100 sh -c "[ \"\$(DBUS_SESSION_BUS_ADDRESS=$address playerctl -p velmora status)\" = Playing ]" || true
  played=$(DBUS_SESSION_BUS_ADDRESS=$address playerctl -p velmora metadata title 2>/dev/null || true)
  sleep 1
  read -r rss2 hwm2 _ _ < <(memory "$pid")
  kill "$pid" 2>/dev/null || true
  wait "$vp" 2>/dev/null || true
  kill "$bus" 2>/dev/null || true
  wait "$bus" 2>/dev/null || true

  local aim=85
  [ "$size" -ge 100000 ] && aim=120
  local listed="every row listed"
  [ "$played" = "$expected" ] || listed="NOT every row listed: played '$played', the last is '$expected'"
  echo "$size tracks: started $(mb "$rss0") MB (anon $(mb "$anon0"), files $(mb "$file0")), peak at start $(mb "$hwm0") MB"
  echo "$size tracks: after the scroll $(mb "$rss1") MB (anon $(mb "$anon1"), files $(mb "$file1")), peak $(mb "$hwm1") MB; aim $aim MB: $(awk -v r="$rss1" -v a="$aim" 'BEGIN { printf "%.2f", r / 1024 / a }')x; $listed"
  echo "$size tracks: playing the last row (the queue holds them all) $(mb "$rss2") MB, peak $(mb "$hwm2") MB"
}

for size in "${sizes[@]}"; do run_size "$size"; done
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
