#!/usr/bin/env bash
# Runs a command inside a private runtime: a temporary HOME and XDG folders, a D-Bus session with an
# unlocked Secret Service, a PulseAudio server with the null sink "test", and the offscreen Qt
# platform. Every service is stopped by its own pid afterwards, whatever the command's outcome.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)

sandbox=$(mktemp -d /tmp/velmora-test.XXXXXX)
export HOME="$sandbox/home" XDG_CONFIG_HOME="$sandbox/home/.config" XDG_DATA_HOME="$sandbox/home/.local/share"
export XDG_CACHE_HOME="$sandbox/home/.cache" XDG_RUNTIME_DIR="$sandbox/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen
export VELMORA_TEST_SINK=test
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tools/lsan.supp:print_suppressions=0}

pulse_pid=""
cleanup() {
  if [ -n "$pulse_pid" ]; then kill "$pulse_pid" 2>/dev/null; fi
  rm -rf "$sandbox"
}
trap cleanup EXIT

# PulseAudio with a null sink; tests find it as $VELMORA_TEST_SINK.
pulseaudio -D --exit-idle-time=-1 -n --disallow-exit --system=false \
  --load="module-null-sink sink_name=test" --load=module-native-protocol-unix >/dev/null 2>&1
for _ in $(seq 1 100); do
  pactl info >/dev/null 2>&1 && break
  sleep 0.1
done
if pactl info >/dev/null 2>&1; then
  pulse_pid=$(cat "$XDG_RUNTIME_DIR/pulse/pid" 2>/dev/null || true)
  pactl set-default-sink test >/dev/null 2>&1 || true
else
  echo "with-services: PulseAudio did not start; sound tests will skip" >&2
fi

# The D-Bus session and the keyring live exactly as long as the command.
"$root/tools/lib/session-bus.sh" "$@"
