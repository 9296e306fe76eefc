#pragma once

#include "audio/tags/AttachedPicture.h"
#include "audio/tags/AudioFileSniffer.h"
#include "audio/tags/AudioProperties.h"
#include "audio/tags/AudioTags.h"
#include "shared/Result.h"

#include <QList>

// Properties, tags and pictures through libavformat, for the containers TagLib has no reader for
// (DSF, DFF, CAF, raw AAC). Only the demuxer of the named container is used, never a probe, so a
// file cannot make FFmpeg open a playlist or another protocol.
class AvFormatReader {
public:
    struct Contents {
        AudioProperties properties;
        AudioTags tags;
        QList<AttachedPicture> pictures;
    };

    static bool handles(AudioContainer container);
    static Result<Contents> read(const QString& path, AudioContainer container);
};
