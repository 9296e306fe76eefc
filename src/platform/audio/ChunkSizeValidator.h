#pragma once

#include "platform/audio/AudioFileSniffer.h"
#include "shared/Result.h"

class QIODevice;

// Checks the declared sizes of a DSF, DFF, CAF or raw AAC file against the file's real length
// before FFmpeg reads it. FFmpeg's demuxers allocate what a chunk header claims (a 4 KB DFF file can
// ask for gigabytes), so a file whose metadata chunks, ID3v2 tag or APE tag claim more bytes than
// it holds is refused here as damaged. A sound-data chunk may run past the end: that is a truncated
// file, still readable up to where it stops.
class ChunkSizeValidator {
public:
    static Status check(QIODevice& file, AudioContainer container);

private:
    static Status checkDff(QIODevice& file);
    static Status checkDffChunks(QIODevice& file, qint64 begin, qint64 end, int depth);
    static Status checkDsf(QIODevice& file);
    static Status checkCaf(QIODevice& file);
    static Status checkId3v2At(QIODevice& file, qint64 offset);
    static Status checkTrailingApe(QIODevice& file);
};
