#!/usr/bin/env bash
# Seeds for ReadMetadataFuzz: one tiny tagged file per encoder found here. The first byte of each
# seed picks the extension in the target (index into its list), the rest is the file.
set -euo pipefail
out=${1:?corpus folder}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
sox -r 44100 -c 1 -n -b 16 "$tmp/s.wav" synth 2000s sine 440 vol 0.5
seed() { # index file
  [ -s "$2" ] && { printf "\\x$(printf %02x "$1")"; cat "$2"; } > "$out/seed-$(basename "$2")"
}
flac -s -f -T TITLE=t -T ARTIST=a -o "$tmp/a.flac" "$tmp/s.wav" && seed 3 "$tmp/a.flac" || true
lame --quiet -b 32 --tt t --ta a "$tmp/s.wav" "$tmp/a.mp3" && seed 0 "$tmp/a.mp3" || true
oggenc -Q -c TITLE=t -o "$tmp/a.ogg" "$tmp/s.wav" && seed 8 "$tmp/a.ogg" || true
opusenc --quiet --comment TITLE=t "$tmp/s.wav" "$tmp/a.opus" && seed 9 "$tmp/a.opus" || true
wavpack -q -y -w Title=t "$tmp/s.wav" -o "$tmp/a.wv" && seed 14 "$tmp/a.wv" || true
ffmpeg -v error -y -i "$tmp/s.wav" -c:a alac -metadata title=t "$tmp/a.m4a" && seed 1 "$tmp/a.m4a" || true
ffmpeg -v error -y -i "$tmp/s.wav" -c:a wmav2 -metadata title=t "$tmp/a.wma" && seed 10 "$tmp/a.wma" || true
ffmpeg -v error -y -i "$tmp/s.wav" -metadata title=t "$tmp/a.tta" && seed 17 "$tmp/a.tta" || true
ffmpeg -v error -y -i "$tmp/s.wav" -c:a aac -f adts "$tmp/a.aac" && seed 2 "$tmp/a.aac" || true
ffmpeg -v error -y -i "$tmp/s.wav" "$tmp/a.caf" && seed 16 "$tmp/a.caf" || true
ffmpeg -v error -y -i "$tmp/s.wav" -metadata title=t "$tmp/b.wav" && seed 5 "$tmp/b.wav" || true
ffmpeg -v error -y -i "$tmp/s.wav" -c:a pcm_s16be -write_id3v2 1 -metadata title=t "$tmp/a.aiff" && seed 6 "$tmp/a.aiff" || true
