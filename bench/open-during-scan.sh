#!/usr/bin/env bash
# How soon a file opened over MPRIS (OpenUri) is heard, idle and while a library scan writes: the
# built program starts in a private home, session bus and sound server (offscreen), and each round
# times the request to the first loud sample recorded at the sink's monitor. Rounds alternate: idle
# (a library of ten files, settled) and scanning (a folder of FILES new files, in folders of ten,
# moved into the watched library folder; the request is sent once its first rows are written).
# Prints each round, the medians and the scanning/idle ratio.
# Usage: bench/open-during-scan.sh [build-dir] [rounds per kind]   (a Release build; FILES=5000,
# VELMORA=<program> times another build of the program)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/rel}
rounds=${2:-5}
files=${FILES:-5000}
velmora=${VELMORA:-$build/src/velmora}
for tool in pulseaudio pactl parec sox flac dbus-daemon gdbus sqlite3 python3; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (tools/install-deps)" >&2; exit 1; }
done
[ -x "$velmora" ] || { echo "build $velmora first" >&2; exit 1; }

source "$root/bench/lib/load-common.sh"
load_setup velmora-open-scan
# The program runs outside this shell's children (its pid comes back through a subshell).
trap 'for p in $(cat "$work/velmora.pids" 2>/dev/null); do kill "$p" 2>/dev/null || true; done; load_cleanup' EXIT
start_server velmora
server="unix:$work/velmora/native"

wait_for() { # tenths of a second, command...
  local n=$1
  shift
  for _ in $(seq 1 "$n"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

# The opened file: a loud tone from its first sample; the library: one quiet second, copied.
sox -n -r 44100 -c 2 -b 16 "$work/loud.wav" synth 5 sine 1000 vol 0.5
flac -s -f -o "$work/loud.flac" "$work/loud.wav"
sox -n -r 44100 -c 2 -b 16 "$work/quiet.wav" synth 1 sine 300 vol 0.01
flac -s -f -o "$work/quiet.flac" "$work/quiet.wav"
library=$work/library
for ((i = 0; i < files; i++)); do
  folder="$library/album$((i / 10))"
  [ -d "$folder" ] || mkdir -p "$folder"
  cp "$work/quiet.flac" "$folder/track$((i % 10)).flac"
done

cat >"$work/bus.conf" <<EOF
<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
<allow own="*"/></policy></busconfig>
EOF

prepare_home() { mkdir -p "$1/runtime" "$1/.config" "$1/.local/share" "$1/.cache" && chmod 700 "$1/runtime"; }
run_velmora() { # home bus-address
  env HOME="$1" XDG_CONFIG_HOME="$1/.config" XDG_DATA_HOME="$1/.local/share" XDG_CACHE_HOME="$1/.cache" \
    XDG_RUNTIME_DIR="$1/runtime" QT_QPA_PLATFORM=offscreen PULSE_SERVER="$server" \
    DBUS_SESSION_BUS_ADDRESS="$2" "$velmora" >"$1/velmora.log" 2>&1 &
  echo $! >>"$work/velmora.pids"
  echo $!
}
start_bus() { # home
  dbus-daemon --config-file="$work/bus.conf" --address="unix:path=$1/bus" --nofork --nopidfile >/dev/null 2>&1 &
  pids+=($!)
  echo $! >"$1/bus.pid"
  wait_for 50 test -S "$1/bus"
}
stop_velmora() { # pid (not a child of this shell: waited for by polling)
  kill "$1" 2>/dev/null || true
  wait_for 300 sh -c "! kill -0 $1" || kill -9 "$1" 2>/dev/null || true
}
mpris() { # address method args...
  local address=$1 method=$2
  shift 2
  DBUS_SESSION_BUS_ADDRESS=$address gdbus call --session --dest org.mpris.MediaPlayer2.velmora \
    --object-path /org/mpris/MediaPlayer2 --method "org.mpris.MediaPlayer2.Player.$method" "$@"
}

# The seed: a first run makes the library file, a second scans a small library (ten files) into it,
# so every round starts on the library's own pages; the scanning seed adds the big folder.
seed=$work/seed
prepare_home "$seed"
db="$seed/.local/share/Velmora/Velmora.sqlite"
small=$work/small
mkdir -p "$small"
for i in $(seq 0 9); do cp "$work/quiet.flac" "$small/track$i.flac"; done
seed_run() { # condition...
  start_bus "$seed"
  local pid
  pid=$(run_velmora "$seed" "unix:path=$seed/bus")
  wait_for 600 "$@" || { cat "$seed/velmora.log" >&2; exit 1; }
  wait_for 300 mpris "unix:path=$seed/bus" Stop || true
  stop_velmora "$pid"
  kill "$(cat "$seed/bus.pid")" 2>/dev/null || true
  rm -f "$seed/bus"
}
seed_run sqlite3 "$db" "SELECT 1 FROM library_paths"
sqlite3 "$db" "INSERT INTO library_paths (path, date_added) VALUES ('$small', strftime('%s', 'now'))"
seed_run sh -c "[ \"\$(sqlite3 '$db' 'SELECT count(*) FROM tracks')\" = 10 ]"

# One round: a fresh home, the program up on the bus, then the request timed to the first loud sample.
round() { # kind (idle|scan) number
  local home="$work/home-$1-$2"
  rm -rf "$home"
  cp -a "$seed" "$home"
  rm -f "$home/bus"
  start_bus "$home"
  local address="unix:path=$home/bus" db="$home/.local/share/Velmora/Velmora.sqlite"
  local pid
  pid=$(run_velmora "$home" "$address")
  wait_for 300 mpris "$address" Stop || { echo "no MPRIS service" >&2; cat "$home/velmora.log" >&2; exit 1; }
  sleep 3 # start-up settles: the library check, the sound stream opened and corked again
  if [ "$1" = scan ]; then
    # New music moved into the watched library folder: the program scans it in.
    rm -rf "$small/new"
    cp -a "$library" "$work/new"
    mv "$work/new" "$small/new"
    wait_for 600 sh -c "[ \"\$(sqlite3 '$db' 'SELECT count(*) FROM tracks' 2>/dev/null)\" -gt 10 ]" ||
      { echo "the scan wrote nothing" >&2; exit 1; }
  fi
  local before after ms
  before=$(sqlite3 "$db" "SELECT count(*) FROM tracks" 2>/dev/null || echo "?")
  ms=$(python3 - "$server" "$address" "$work/loud.flac" <<'EOF'
import os, struct, subprocess, sys, time
server, address, path = sys.argv[1:4]
rate = 44100
rec = subprocess.Popen(["parec", "-s", server, "-d", "bench.monitor", "--raw", "--format=s16le",
                        "--channels=1", f"--rate={rate}", "--latency-msec=5"], stdout=subprocess.PIPE)
fd = rec.stdout.fileno()
time.sleep(0.5)  # the recording runs before the request
os.set_blocking(fd, False)
while True:
    try:
        if not os.read(fd, 65536):
            break
    except BlockingIOError:
        break
os.set_blocking(fd, True)
env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address)
sent = time.monotonic()
subprocess.Popen(["gdbus", "call", "--session", "--dest", "org.mpris.MediaPlayer2.velmora",
                  "--object-path", "/org/mpris/MediaPlayer2", "--method",
                  "org.mpris.MediaPlayer2.Player.OpenUri", "file://" + path], env=env,
                 stdout=subprocess.DEVNULL)
heard = None
while heard is None and time.monotonic() - sent < 10:
    chunk = os.read(fd, 4096)
    arrived = time.monotonic()
    samples = struct.unpack(f"<{len(chunk) // 2}h", chunk[: len(chunk) // 2 * 2])
    for i, s in enumerate(samples):
        if abs(s) > 8000:
            heard = arrived - (len(samples) - i) / rate
            break
rec.kill()
print(f"{(heard - sent) * 1000:.1f}" if heard else "timeout")
EOF
)
  after=$(sqlite3 "$db" "SELECT count(*) FROM tracks" 2>/dev/null || echo "?")
  stop_velmora "$pid"
  kill "$(cat "$home/bus.pid")" 2>/dev/null || true
  rm -rf "$small/new"
  echo "$1 $2 $ms ms (library rows $before before the request, $after after)" >&2
  echo "$1 $ms" >>"$work/results"
}

for ((n = 1; n <= rounds; n++)); do
  round idle "$n"
  round scan "$n"
done
python3 - "$work/results" <<'EOF'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1])]
med = {}
for kind in ("idle", "scan"):
    values = [float(v) for k, v in rows if k == kind and v != "timeout"]
    med[kind] = statistics.median(values) if values else float("nan")
    print(f"{kind:5s} median {med[kind]:.1f} ms over {len(values)} rounds")
print(f"scanning/idle {med['scan'] / med['idle']:.2f}x")
EOF
