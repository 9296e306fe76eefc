#!/usr/bin/env bash
# Runs a command on a D-Bus session bus of its own with an unlocked Secret Service, both living
# exactly as long as the command. The test run starts one for everything; the test programs that
# claim a well-known name on the bus start one each, so they no longer wait for each other.
# The keyring keeps its socket and its files in a folder of its own: side by side, two keyrings
# must not share them.
set -uo pipefail

exec dbus-run-session -- sh -c '
  keyring_home=$(mktemp -d /tmp/velmora-keyring.XXXXXX)
  mkdir -m 700 "$keyring_home/runtime"
  # The keyring runs in the foreground as this shell'"'"'s own child, so the pid stopped afterwards
  # is its own and never another run'"'"'s daemon on the same machine.
  printf pw | XDG_RUNTIME_DIR="$keyring_home/runtime" XDG_DATA_HOME="$keyring_home/data" \
    gnome-keyring-daemon --foreground --unlock --components=secrets >"$keyring_home/env" 2>/dev/null &
  keyring_pid=$!
  for _ in $(seq 1 250); do
    busctl --user status org.freedesktop.secrets >/dev/null 2>&1 && break
    sleep 0.02
  done
  eval "$(cat "$keyring_home/env")"
  export GNOME_KEYRING_CONTROL
  "$@"
  status=$?
  kill "$keyring_pid" 2>/dev/null
  wait "$keyring_pid" 2>/dev/null
  rm -rf "$keyring_home"
  exit $status
' sh "$@"
