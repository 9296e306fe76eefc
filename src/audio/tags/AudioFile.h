#pragma once

#include "audio/tags/AttachedPicture.h"
#include "audio/tags/AudioFileSniffer.h"
#include "audio/tags/AudioProperties.h"
#include "audio/tags/AudioTags.h"
#include "audio/tags/TagChanges.h"
#include "shared/Result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace TagLib {
class File;
class IOStream;
} // namespace TagLib

// One audio file as the tag layer sees it: its audio properties, its tags and its pictures, read
// without decoding audio. TagLib reads every container it knows; libavformat the rest.
//
// The file is parsed once, in open(). The TagLib file object stays open so that pictures are only
// copied out when asked for. Tags are written by writeTags(), never through an open object: the write
// goes to a copy that replaces the file only when the whole write worked, so a reader (or a decoder
// playing the file) keeps the file it opened. Not thread-safe; separate objects may be used on
// separate threads.
class AudioFile {
public:
    static Result<std::unique_ptr<AudioFile>> open(const QString& path);
    // Writes the edit into every tag type of the file at `path`; nothing on success. Formats without a
    // tag writer (those read through libavformat, tracker modules) give unsupportedFormat.
    static std::optional<TagWriteError> writeTags(const QString& path, const TagChanges& changes);
    // One file of a batch write. `check`, when set, runs on the file just before its copy is edited
    // (on any thread): an error it gives leaves the file as it is.
    struct TagWrite {
        QString path;
        TagChanges changes;
        std::function<std::optional<TagWriteError>()> check;
    };
    // The same for many files, one result per write in order; the copies are made durable together
    // (see SafeFileReplacement::replaceAll), which costs far less than one by one.
    static QList<std::optional<TagWriteError>> writeTags(const QList<TagWrite>& writes);
    // Replaces the file's front covers with one JPEG picture, first, typed front cover, described
    // "Front Cover"; other pictures stay. Written through a copy as writeTags() is.
    static std::optional<TagWriteError> replaceFrontCover(const QString& path, const QByteArray& jpeg);
    // The same for many files at once, one result per path in order; the copies are made durable
    // together (see SafeFileReplacement::replaceAll), which costs far less than one by one.
    static QList<std::optional<TagWriteError>> replaceFrontCover(const QStringList& paths, const QByteArray& jpeg);
    static QString unsupportedFormatMessage() {
        return QStringLiteral("Tags cannot be written to this format");
    }
    static QString incompleteTagMessage() {
        return QStringLiteral("The tags of this file could not be read completely; it was not changed");
    }
    ~AudioFile();
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;

    const QString& path() const { return path_; }
    AudioContainer container() const { return container_; }
    const AudioProperties& properties() const { return properties_; }
    const AudioTags& tags() const { return tags_; }
    // The file's size and last modification (milliseconds since the epoch) as the open found them.
    qint64 fileSize() const { return fileSize_; }
    qint64 modifiedMs() const { return modifiedMs_; }
    // False when part of the tag could not be read (the tags then come from a forgiving second look):
    // such a file is never written, or the write would drop what was not read.
    bool tagsReadWhole() const { return tagsReadWhole_; }
    // In the order the tags keep them; the front cover is usually first but need not be.
    QList<AttachedPicture> pictures() const;

private:
    AudioFile(QString path, AudioContainer container);
    static Result<std::unique_ptr<AudioFile>> openFile(const QString& path);
    static std::optional<TagWriteError> guardedTagWrite(const QString& copyPath, AudioContainer container,
                                                        const TagWrite& write);
    static std::optional<TagWriteError> writeCopy(const QString& copyPath, AudioContainer container,
                                                  const TagChanges& changes);
    static std::optional<TagWriteError> guardedCoverWrite(const QString& copyPath, AudioContainer container,
                                                          const QByteArray& jpeg);
    static std::optional<TagWriteError> writeCoverCopy(const QString& copyPath, AudioContainer container,
                                                       const QByteArray& jpeg);

    QString path_;
    AudioContainer container_;
    AudioProperties properties_;
    AudioTags tags_;
    bool tagsReadWhole_ = true;
    qint64 fileSize_ = 0;
    qint64 modifiedMs_ = 0;
    // The stream is declared first so that it outlives the TagLib file reading from it.
    std::unique_ptr<TagLib::IOStream> stream_; // null for files read through libavformat
    std::unique_ptr<TagLib::File> file_;
    QList<AttachedPicture> avformatPictures_; // FFmpeg hands pictures over with the rest
};
