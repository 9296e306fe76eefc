#!/usr/bin/env bash
# Seeds for PlaylistFileReaderFuzz: the first byte picks the format (0 M3U8, 2 plain M3U, 1 PLS).
set -euo pipefail
out=${1:?corpus folder}
printf '\x00#EXTM3U\n#EXTINF:12,Artist - Title\n/music/a.flac\r\nrel/b.mp3\n' > "$out/seed-m3u8"
printf '\x02\xef\xbb\xbf..\\Music\\a.flac\nfile:///music/b%%20c.flac\n\xdc.flac\n' > "$out/seed-m3u"
printf '\x01[playlist]\nFile1=/music/a.flac\nTitle1=A\nFile2=b=c.flac\nNumberOfEntries=2\n' > "$out/seed-pls"
