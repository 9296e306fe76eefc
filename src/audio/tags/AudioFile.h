#pragma once

#include "audio/tags/AttachedPicture.h"
#include "audio/tags/AudioFileSniffer.h"
#include "audio/tags/AudioProperties.h"
#include "audio/tags/AudioTags.h"
#include "shared/Result.h"

#include <QList>
#include <QString>

#include <memory>

namespace TagLib {
class File;
class IOStream;
} // namespace TagLib

// One audio file as the tag layer sees it: its audio properties, its tags and its pictures, read
// without decoding audio. TagLib reads every container it knows; libavformat the rest.
//
// The file is parsed once, in open(). The TagLib file object stays open so that pictures are only
// copied out when asked for, and so that a writer can later edit this object's tags in place: tag
// writes are meant to go to a temporary copy that replaces the file only when the whole write worked.
// Not thread-safe; separate objects may be used on separate threads.
class AudioFile {
public:
    static Result<std::unique_ptr<AudioFile>> open(const QString& path);
    ~AudioFile();
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;

    const QString& path() const { return path_; }
    AudioContainer container() const { return container_; }
    const AudioProperties& properties() const { return properties_; }
    const AudioTags& tags() const { return tags_; }
    // In the order the tags keep them; the front cover is usually first but need not be.
    QList<AttachedPicture> pictures() const;

private:
    AudioFile(QString path, AudioContainer container);
    static Result<std::unique_ptr<AudioFile>> openFile(const QString& path);

    QString path_;
    AudioContainer container_;
    AudioProperties properties_;
    AudioTags tags_;
    // The stream is declared first so that it outlives the TagLib file reading from it.
    std::unique_ptr<TagLib::IOStream> stream_; // null for files read through libavformat
    std::unique_ptr<TagLib::File> file_;
    QList<AttachedPicture> avformatPictures_; // FFmpeg hands pictures over with the rest
};
