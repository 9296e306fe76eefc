#pragma once

#include "shared/Result.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// The packets of the first logical stream of an Ogg file, in order, through libogg.
// For codecs that have no Ogg layer of their own (Speex).
class OggPacketReader {
public:
    struct Packet {
        const unsigned char* data = nullptr;
        long bytes = 0;
        std::int64_t granule = -1; // granule position of the page the packet ends, -1 if none
        bool endOfStream = false;
    };

    OggPacketReader();
    ~OggPacketReader();
    OggPacketReader(const OggPacketReader&) = delete;
    OggPacketReader& operator=(const OggPacketReader&) = delete;

    Status open(const QString& path);
    // The next packet; false at the end of the stream. A damaged page is skipped, as libogg does.
    Result<bool> next(Packet& packet);
    // Back to the first packet.
    Status rewind();
    // The granule position of the stream's last page (its length for most codecs), -1 when none.
    std::int64_t lastGranule();

private:
    struct State;
    bool readPage();

    std::unique_ptr<State> state_;
    QFile file_;
    QString path_;
};
