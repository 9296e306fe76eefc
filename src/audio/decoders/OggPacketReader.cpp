/*
 * Turns an Ogg file into packets in stages: blocks read from the file go into libogg's sync state,
 * which cuts them into pages, and the pages go into its stream state, which joins their contents
 * into packets. next() drives this from the far end, taking packets until none is ready and then
 * asking readPage() for one more page. The first page read decides which logical stream is
 * followed. lastGranule() compares against that same serial number, so it needs a page to have
 * been read before.
 */
#include "audio/decoders/OggPacketReader.h"

#include "shared/FilePathCodec.h"

#include <ogg/ogg.h>

namespace {

constexpr qint64 kReadBytes = 8192;
// The last page of a stream sits within this distance of the end: pages are at most 65 307 bytes.
constexpr qint64 kTailBytes = 65536 * 2;

} // namespace

struct OggPacketReader::State {
    ogg_sync_state sync{};
    ogg_stream_state stream{};
    bool streamReady = false;
    int serial = 0;
    ogg_packet packet{};
    ogg_int64_t pageGranule = -1;

    State() { ogg_sync_init(&sync); }
    ~State() {
        if (streamReady)
            ogg_stream_clear(&stream);
        ogg_sync_clear(&sync);
    }
    void reset() {
        if (streamReady)
            ogg_stream_clear(&stream);
        // With the stream forgotten, readPage() takes the serial number from the next page it
        // meets; the sync reset drops bytes still buffered from the old file position.
        streamReady = false;
        ogg_sync_reset(&sync);
    }
};

OggPacketReader::OggPacketReader() : state_(std::make_unique<State>()) {}
OggPacketReader::~OggPacketReader() = default;

Status OggPacketReader::open(const QString& path) {
    path_ = path;
    if (!FilePathCodec::openForReading(file_, path))
        return Status::failure(QStringLiteral("The file could not be read."));
    return {};
}

bool OggPacketReader::readPage() {
    ogg_page page;
    for (;;) {
        const int result = ogg_sync_pageout(&state_->sync, &page);
        if (result == 1)
            break;
        if (result < 0)
            continue; // bytes skipped to resynchronise
        char* buffer = ogg_sync_buffer(&state_->sync, long(kReadBytes));
        if (!buffer)
            return false;
        const qint64 got = file_.read(buffer, kReadBytes);
        if (got <= 0)
            return false;
        ogg_sync_wrote(&state_->sync, long(got));
    }
    if (!state_->streamReady) {
        state_->serial = ogg_page_serialno(&page);
        ogg_stream_init(&state_->stream, state_->serial);
        state_->streamReady = true;
    }
    // Pages of other logical streams (a multiplexed file) are not ours.
    if (ogg_page_serialno(&page) != state_->serial)
        return true;
    ogg_stream_pagein(&state_->stream, &page);
    state_->pageGranule = ogg_page_granulepos(&page);
    return true;
}

Result<bool> OggPacketReader::next(Packet& packet) {
    for (;;) {
        if (state_->streamReady) {
            const int result = ogg_stream_packetout(&state_->stream, &state_->packet);
            if (result == 1) {
                // This points into libogg's own memory and holds only until the stream state is
                // next used, so a caller must finish with one packet before asking for another.
                packet.data = state_->packet.packet;
                packet.bytes = state_->packet.bytes;
                packet.granule = state_->packet.granulepos;
                packet.endOfStream = state_->packet.e_o_s != 0;
                return true;
            }
            // result < 0: a gap in the stream; the next packet follows it.
        }
        if (!readPage())
            return false;
    }
}

Status OggPacketReader::rewind() {
    state_->reset();
    if (!file_.seek(0))
        return Status::failure(QStringLiteral("The file could not be read."));
    return {};
}

std::int64_t OggPacketReader::lastGranule() {
    const qint64 size = file_.size();
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    QFile tail;
    std::int64_t granule = -1;
    // A file of 200 000 bytes is read from 68 928, usually in the middle of a page; the negative
    // results while libogg looks for the next page start are passed over below. The separate file
    // and sync state leave next() where it was.
    if (FilePathCodec::openForReading(tail, path_) && tail.seek(std::max<qint64>(0, size - kTailBytes))) {
        for (;;) {
            char* buffer = ogg_sync_buffer(&sync, long(kReadBytes));
            const qint64 got = buffer ? tail.read(buffer, kReadBytes) : 0;
            if (got <= 0)
                break;
            ogg_sync_wrote(&sync, long(got));
            ogg_page page;
            int result;
            while ((result = ogg_sync_pageout(&sync, &page)) != 0) {
                // A granule position of -1 marks a page on which no packet ends, so such a page
                // does not replace the value found before it.
                if (result == 1 && ogg_page_serialno(&page) == state_->serial &&
                    ogg_page_granulepos(&page) >= 0)
                    granule = ogg_page_granulepos(&page);
            }
        }
    }
    ogg_sync_clear(&sync);
    return granule;
}
