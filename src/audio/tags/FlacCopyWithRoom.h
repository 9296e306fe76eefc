#pragma once

#include <QtGlobal>

#include <optional>

// Copies a FLAC file with room in its metadata for a tag that is about to grow, so that TagLib can
// save the bigger tag over the padding instead of moving the whole audio stream behind it.
//
// The copy holds the original's metadata blocks, less their padding and less the pictures of
// `droppedPictureType` (those the edit replaces), then one padding block of `growth` bytes and a
// little slack, then the audio frames, copied in the kernel. TagLib keeps padding only up to 1% of
// the file (at least 4 KiB, at most 1 MiB), so the room must fit closely: a picture the edit would
// remove anyway is left out rather than counted as room.
class FlacCopyWithRoom {
public:
    static constexpr qint64 kSlack = 2048;

    enum class Outcome { copied, notPlainFlac, failed };
    // `from` and `to` are open file descriptors, `to` empty. notPlainFlac leaves `to` untouched (a
    // stream behind an ID3v2 tag, or blocks that do not add up): copy it another way.
    static Outcome copy(int from, int to, qint64 growth, std::optional<quint32> droppedPictureType);
};
