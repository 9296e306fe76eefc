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
# Read from the bytes as the decoded text reads: byte-order marks, a case-folded name, odd spacing,
# the word "Bearer" nested in itself and in any case, bytes that are not UTF-8, and a body announced.
printf '\x00\xef\xbb\xbf\xef\xbb\xbfGET  /api/status x y\r\nAUTHORIZATION: \t BeBearer arer bearer x\t \r\n\r\n' > "$out/seed-bom"
printf '\x00GET /api/status HTTP/1.1\r\nAuthorization: BEbEARER ARER bEaReR x\r\n\r\n' > "$out/seed-scheme-case"
printf '\x00GET /api/\xc3\xa9 HTTP/1.1\r\nauthorization:\xef\xbb\xbfBearer t\r\nAuthorization: second\r\n\r\n' > "$out/seed-utf8"
printf '\x00GET /api/status HTTP/1.1\r\nAuthorization: Bearer \xc0\x80\r\n\r\n' > "$out/seed-not-utf8"
printf '\x05POST /api/playback/play HTTP/1.1\r\nContent-Length:  0 \r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n' > "$out/seed-body"
