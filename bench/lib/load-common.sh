# Shared by the whole-program benches (source it after setting `root`): a work folder removed at exit,
# the 60 s test album, one private sound server per player, the recordings of their sinks and the
# processor ticks of a process, a server's CPU and wake-ups, a wait for a condition and a private X
# server.

load_setup() { # name of the work folder
  work=$(mktemp -d "/tmp/$1.XXXXXX")
  pids=()
  trap load_cleanup EXIT
}

load_cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ -n "${KEEP_WORK:-}" ]; then echo "kept $work" >&2; else rm -rf "$work"; fi
}

# The album: one 60 s sweep cut at arbitrary samples, so a gap or a dropout cannot hide.
make_album() {
  sox -n -r 44100 -c 2 -b 16 "$work/uncut.wav" synth 60 sine 200-2000 vol 0.6
  local cuts=(0 611111 1299997 2003333 2646000)
  album=()
  for i in 0 1 2 3; do
    sox "$work/uncut.wav" "$work/piece$i.wav" trim "${cuts[$i]}s" "$((cuts[i + 1] - cuts[i]))s"
    flac -s -f -o "$work/piece$i.flac" "$work/piece$i.wav"
    album+=("$work/piece$i.flac")
  done
}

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

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }

# Each thread of a server as "name<TAB>nanoseconds<TAB>wake-ups" lines (its main loop and its sink's),
# from the scheduler's own count: exact where ticks count in hundredths of a second.
server_threads() { # name
  local pid
  pid=$(cat "$work/$1/server.pid")
  for task in /proc/"$pid"/task/*; do
    printf '%s\t%s\n' "$(cat "$task/comm")" "$(awk '{ print $1 "\t" $3 }' "$task/schedstat")"
  done 2>/dev/null || true
}

# A server's CPU in nanoseconds and its wake-ups (times a thread of it was scheduled), summed over its
# threads, which live as long as it.
server_schedstat() { # name
  server_threads "$1" | awk -F '\t' '{ ns += $2; n += $3 } END { printf "%.0f %.0f\n", ns, n }'
}

start_recordings() { # label
  for player in velmora mpv; do
    parec -s "unix:$work/$player/native" -d bench.monitor --file-format=wav "$work/$player-$1.wav" &
    echo $! >"$work/$player.rec"
  done
}

stop_recordings() {
  for player in velmora mpv; do kill "$(cat "$work/$player.rec")"; wait "$(cat "$work/$player.rec")" 2>/dev/null || true; done
}

wait_for() { # tenths of a second, command...
  local tries=$1
  shift
  for _ in $(seq 1 "$tries"); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# A private Xvfb on the first free display from :140, its name in `display`.
start_xserver() {
  for n in $(seq 140 199); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    pids+=($!)
    display=":$n"
    wait_for 50 env DISPLAY="$display" xdotool getdisplaygeometry && return 0
  done
  echo "no private X server started" >&2
  exit 1
}
