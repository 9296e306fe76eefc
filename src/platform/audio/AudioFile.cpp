/*
 * Turns a path into an opened audio file: checks it, sniffs its container, then reads properties
 * and tags by one of two routes. Containers that TagLib handles keep their TagLib file in file_,
 * and pictures are collected from it on request. The others are read once through AvFormatReader,
 * pictures included, and leave file_ null.
 */
#include "platform/audio/AudioFile.h"

#include "platform/audio/AvFormatReader.h"
#include "platform/audio/TagLibFileFactory.h"
#include "platform/audio/TagLibTagCollector.h"

#include <QFileInfo>

#include <taglib/tfile.h>

AudioFile::AudioFile(QString path, AudioContainer container)
    : path_(std::move(path)), container_(container) {}

AudioFile::~AudioFile() = default;

Result<std::unique_ptr<AudioFile>> AudioFile::open(const QString& path) {
    using Opened = Result<std::unique_ptr<AudioFile>>;
    const QFileInfo info(path);
    if (!info.isFile()) {
        return Opened::failure(QStringLiteral("Not a file: %1").arg(path));
    }
    // Tested before the sniffing so that emptiness is reported as such.
    if (info.size() == 0) {
        return Opened::failure(QStringLiteral("The file is empty: %1").arg(path));
    }
    const AudioContainer container = AudioFileSniffer::detect(path);
    if (container == AudioContainer::Unknown) {
        return Opened::failure(QStringLiteral("Not an audio file of a known format: %1").arg(path));
    }
    std::unique_ptr<AudioFile> file(new AudioFile(path, container));
    if (TagLibFileFactory::handles(container)) {
        file->file_ = TagLibFileFactory::open(container, path);
        if (!file->file_) {
            // The half-built object is dropped here, so callers never see an AudioFile without a
            // readable source.
            return Opened::failure(
                QStringLiteral("Not a readable %1 file: %2").arg(AudioFileSniffer::name(container), path));
        }
        file->properties_ = TagLibFileFactory::properties(*file->file_, container);
        file->tags_ = TagLibTagCollector::tags(*file->file_);
        return Opened(std::move(file));
    }
    auto contents = AvFormatReader::read(path, container);
    if (!contents) {
        return Opened::failure(contents.errorMessage() + QStringLiteral(": ") + path);
    }
    file->properties_ = contents->properties;
    file->tags_ = contents->tags;
    file->avformatPictures_ = contents->pictures;
    return Opened(std::move(file));
}

QList<AttachedPicture> AudioFile::pictures() const {
    // Null only on the AvFormatReader route, whose pictures open has already stored.
    if (!file_) {
        return avformatPictures_;
    }
    return TagLibTagCollector::pictures(*file_);
}
