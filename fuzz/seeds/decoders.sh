#!/usr/bin/env bash
# Seeds for a decoder target (open flac vorbis opus mpg123 wavpack musepack speex dumb sndfile ffmpeg):
# a fifth of a second of a tone in each format it reads, made by the real encoders.
#   fuzz/seeds/decoders.sh NAME CORPUS-FOLDER
set -uo pipefail
name=${1:?decoder name}
out=${2:?corpus folder}
seed() { # extension, encoder command (with IN and OUT)
  local target="$out/seed.$1"
  [ -s "$target" ] && return 0
  local wav; wav=$(mktemp --suffix=.wav)
  sox -D -r 44100 -c 2 -n -b 16 "$wav" synth 8820s sine 440 vol 0.5
  (IN="$wav" OUT="$target"; eval "$2") >/dev/null 2>&1 || echo "fuzz: no seed for $1" >&2
  rm -f "$wav"
}
seeds_for() {
  case "$1" in
    flac) seed flac 'flac -s -f -o "$OUT" "$IN"'; seed oga 'flac -s -f --ogg -o "$OUT" "$IN"' ;;
    vorbis) seed ogg 'oggenc -Q -o "$OUT" "$IN"' ;;
    opus) seed opus 'opusenc --quiet "$IN" "$OUT"' ;;
    mpg123) seed mp3 'lame --quiet "$IN" "$OUT"' ;;
    wavpack) seed wv 'wavpack -q -y "$IN" -o "$OUT"' ;;
    musepack) seed mpc 'mpcenc --silent --overwrite "$IN" "$OUT"' ;;
    speex) seed spx 'speexenc "$IN" "$OUT"' ;;
    dumb) ;; # no encoder makes modules: libFuzzer starts from nothing
    sndfile) seed wav 'cp "$IN" "$OUT"'; seed aiff 'sox "$IN" "$OUT"' ;;
    ffmpeg) seed m4a 'ffmpeg -v error -y -i "$IN" -c:a aac -b:a 64k "$OUT"'
            seed tta 'ffmpeg -v error -y -i "$IN" "$OUT"'
            seed wma 'ffmpeg -v error -y -i "$IN" -c:a wmav2 "$OUT"' ;;
    open) for n in flac vorbis opus mpg123 wavpack musepack speex sndfile ffmpeg; do seeds_for "$n"; done ;;
  esac
}
seeds_for "$name"
exit 0
