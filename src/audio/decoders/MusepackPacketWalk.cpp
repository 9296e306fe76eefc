#include "audio/decoders/MusepackPacketWalk.h"

#include "shared/FilePathCodec.h"

#include <QFile>

namespace {

// A packet starts with a key of two capital letters, then its size (key and size field included)
// in big-endian groups of seven bits, each but the last with its top bit set.
constexpr int kMaxSizeBytes = 9;

bool isKeyByte(char c) {
    return c >= 'A' && c <= 'Z';
}

struct PacketHeader {
    QByteArray key;
    std::int64_t size = 0; // of the whole packet; 0 when the header is not one
};

PacketHeader readHeader(QFile& file, qint64 at) {
    if (!file.seek(at))
        return {};
    const QByteArray head = file.read(2 + kMaxSizeBytes);
    if (head.size() < 3 || !isKeyByte(head[0]) || !isKeyByte(head[1]))
        return {};
    std::int64_t size = 0;
    for (int i = 2; i < head.size(); ++i) {
        const auto byte = static_cast<unsigned char>(head[i]);
        size = (size << 7) | (byte & 0x7f);
        if (!(byte & 0x80))
            return size >= i + 1 ? PacketHeader{head.left(2), size} : PacketHeader{};
    }
    return {};
}

} // namespace

MusepackPacketWalk::Extent MusepackPacketWalk::measure(const QString& path, std::int64_t streamStart) {
    Extent extent;
    QFile file;
    if (!FilePathCodec::openForReading(file, path) || !file.seek(streamStart) || file.read(4) != "MPCK")
        return extent;
    extent.readable = true;
    const qint64 end = file.size();
    for (qint64 at = streamStart + 4; at < end;) {
        const PacketHeader packet = readHeader(file, at);
        // Damage, or a packet cut short: what follows is not there to be found.
        if (packet.size == 0 || packet.size > end - at)
            break;
        if (packet.key == "SE")
            break;
        if (packet.key == "AP")
            ++extent.audioPackets;
        at += packet.size;
    }
    return extent;
}
