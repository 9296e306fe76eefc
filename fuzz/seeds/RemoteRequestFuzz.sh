#!/usr/bin/env bash
# Seeds for RemoteRequestFuzz: the first byte is the delivery size (0: all in one delivery).
set -euo pipefail
out=${1:?corpus folder}
printf '\x07GET /api/status HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer 0123456789abcdef0123456789abcdef\r\n\r\n' > "$out/seed-status"
printf '\xffPOST /api/playback/seek?t=1.5e1&t=%%2012 HTTP/1.1\r\nauthorization:bearer abc\r\n\r\nbody' > "$out/seed-seek"
printf '\x02POST /api/queue/skip?index=%%32&index&x=%%zz?y HTTP/1.1\r\n\r\n' > "$out/seed-skip"
printf '\x00\r\n' > "$out/seed-bare"
# Heads just over the cap: the end in the same delivery as the rest, and cut into small deliveries.
over_cap() { printf "$1"'GET / HTTP/1.1\r\nX: '; head -c 65520 /dev/zero | tr '\0' a; printf '\r\n\r\n'; }
over_cap '\x00' > "$out/seed-over-cap"
over_cap '\x3f' > "$out/seed-over-cap-pieces"
