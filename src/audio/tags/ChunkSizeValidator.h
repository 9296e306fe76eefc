#pragma once

#include "audio/tags/AudioFileSniffer.h"
#include "shared/Result.h"

#include <QByteArray>

class QIODevice;

// Checks the declared sizes of a DSF, DFF, CAF, raw AAC or ASF file against the file's real length
// before a library reads it. FFmpeg's demuxers allocate what a chunk header claims (a 4 KB DFF file
// can ask for gigabytes), and TagLib's ASF reader loops over every attribute a header object counts
// even past the end of the file (a 1 KB file can keep it busy for seconds). A file whose metadata
// claims more than it holds is refused as damaged. A sound-data chunk may run past the end: that is a
// truncated file, still readable up to where it stops.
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
    static Status checkApeItems(const QByteArray& items, quint32 count);
    static Status checkAsf(QIODevice& file);
    static Status checkAsfObjects(QIODevice& file, qint64 begin, qint64 end, int depth);
};
