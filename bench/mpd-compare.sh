#!/usr/bin/env bash
# Runs the scanner benchmark and, in the same run, MPD's database update over the same generated
# folder as the anchor: null output, loopback only, everything in a temporary folder removed afterwards.
# Usage: bench/mpd-compare.sh [build-dir]   (a Release build configured with -DVELMORA_BENCH=ON)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
bench="$build/bench/MediaScannerBench"
command -v mpd >/dev/null && command -v mpc >/dev/null || { echo "mpd and mpc are needed (apt-get install mpd mpc)" >&2; exit 1; }
[ -x "$bench" ] || { echo "build $bench first" >&2; exit 1; }

work=$(mktemp -d /tmp/velmora-mpd.XXXXXX)
mpd_pid=""
cleanup() {
  if [ -n "$mpd_pid" ]; then kill "$mpd_pid" 2>/dev/null || true; wait "$mpd_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config" XDG_CACHE_HOME="$work/home/cache"
mkdir -p "$HOME"

library="$work/Music"
echo "Load at the start: $(uptime)"
VELMORA_BENCH_LIBRARY="$library" "$bench" --benchmark_counters_tabular=true | tee "$work/bench.txt"
files=$(find "$library" -type f \( -name '*.flac' -o -name '*.mp3' \) | wc -l)

port=6611
cat > "$work/mpd.conf" <<CONF
music_directory "$library"
db_file "$work/mpd.db"
log_file "$work/mpd.log"
pid_file "$work/mpd.pid"
bind_to_address "127.0.0.1"
port "$port"
auto_update "no"
audio_output {
  type "null"
  name "null"
}
CONF
# With no database file MPD builds it at start-up; the clock runs from the launch to the last song.
start=$(date +%s.%N)
mpd --no-daemon "$work/mpd.conf" >/dev/null 2>&1 &
mpd_pid=$!
until mpc -q -p "$port" status >/dev/null 2>&1; do sleep 0.02; done
while :; do
  status=$(mpc -p "$port" status 2>/dev/null || true)
  songs=$(mpc -p "$port" stats 2>/dev/null | awk '/^Songs:/ {print $2}')
  if ! grep -q "Updating DB" <<<"$status" && [ "${songs:-0}" -ge "$files" ]; then break; fi
  sleep 0.02
done
end=$(date +%s.%N)
awk -v n="$files" -v s="$start" -v e="$end" 'BEGIN { printf "MPD database update: %d files in %.2f s = %.0f files/s\n", n, e - s, n / (e - s) }'

# The bench's second rescan case on MPD: the same 1 % of the files (every 100th from the fourth, the
# fourth track of every tenth album, all FLAC) replaced the way tag editors save, then one update.
replaced=0
for ((k = 0; k < files / 100; k++)); do
  path="$library/Artíst $((2 * k)) ☆/Albüm $((10 * k)) — 曲集/04 Tïtle.flac"
  [ -f "$path" ] || continue
  cp "$path" "$path.part" && rm "$path" && mv "$path.part" "$path"
  replaced=$((replaced + 1))
done
start=$(date +%s.%N)
mpc -q -p "$port" --wait update
end=$(date +%s.%N)
awk -v n="$replaced" -v s="$start" -v e="$end" 'BEGIN { printf "MPD update after replacing %d files: %.3f s\n", n, e - s }'
start=$(date +%s.%N)
mpc -q -p "$port" --wait update
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" 'BEGIN { printf "MPD update with nothing changed: %.3f s\n", e - s }'
ours=$(awk '/^Open and unchanged rescan:/ { print $5 }' "$work/bench.txt")
[ -z "$ours" ] || awk -v v="$ours" -v s="$start" -v e="$end" \
  'BEGIN { printf "Velmora open and unchanged rescan %.4f s: %.3fx MPD update with nothing changed\n", v, v / (e - s) }'
echo "Load at the end: $(uptime)"
