#!/usr/bin/env bash
# Makes a target's seeds in a fresh folder and runs its replay program over them:
#   fuzz/seeds/replay.sh PROGRAM NAME      NAME: a fuzz/*Fuzz.cpp program or a decoder target
set -euo pipefail
program=${1:?replay program}
name=${2:?target name}
here=$(cd "$(dirname "$0")" && pwd)
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
if [ -x "$here/$name.sh" ]; then
  "$here/$name.sh" "$corpus"
else
  "$here/decoders.sh" "$name" "$corpus"
fi
# A target without seeds of its own still gets a few bytes to start from.
[ -n "$(ls -A "$corpus")" ] || printf 'IMPM\0\0\0\0' > "$corpus/seed-bytes"
cd "$corpus"
exec "$program" "$corpus"
