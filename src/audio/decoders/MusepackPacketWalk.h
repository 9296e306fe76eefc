#pragma once

#include <QString>

#include <cstdint>

// How much of a Musepack SV8 stream a file really holds, from its packet headers alone (nothing is
// decoded). A download cut short lacks its last audio packets, a bare header has none; libmpcdec's
// seek would search past the end of the file for them for good.
class MusepackPacketWalk {
public:
    struct Extent {
        std::int64_t audioPackets = 0; // whole "AP" packets before the stream's end or the cut
        bool readable = false;         // the file starts an SV8 stream at the given offset
    };

    // Walks the packets of the stream whose "MPCK" magic lies at `streamStart`.
    static Extent measure(const QString& path, std::int64_t streamStart);
};
