#include "audio/tags/AudioFile.h"

#include "audio/tags/TagLibPictureWriter.h"

#include "audio/decoders/AudioDecoder.h"
#include "audio/tags/AiffTextChunks.h"
#include "audio/tags/AsfContentDescription.h"
#include "audio/tags/AvFormatReader.h"
#include "audio/tags/ChunkSizeValidator.h"
#include "audio/tags/FileRangeCopy.h"
#include "audio/tags/FlacCopyWithRoom.h"
#include "audio/tags/LenientTagReader.h"
#include "audio/tags/MpegInfoFrame.h"
#include "audio/tags/SafeFileReplacement.h"
#include "audio/tags/TagLibFileFactory.h"
#include "audio/tags/TagLibTagCollector.h"
#include "audio/tags/TagLibTagWriter.h"
#include "shared/FilePathCodec.h"

#include <QFile>

#include <taglib/mpegfile.h>
#include <taglib/tfile.h>
#include <taglib/tfilestream.h>

#include <algorithm>
#include <exception>

namespace {

// Only ASF needs a look before TagLib reads it; the check costs one more open, for WMA files alone.
Status checkSizes(const QString& path, AudioContainer container) {
    if (container != AudioContainer::Asf) {
        return Status::success();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return Status::failure(QStringLiteral("Cannot open the file"));
    }
    return ChunkSizeValidator::check(file, container);
}

// A file whose first bytes show no format's signature is taken for what its extension says, and a
// tag reader that trusts a header without a magic number (the oldest Musepack streams have none)
// accepts noise with whatever length it spells. Such a file counts as audio only once the decoder
// finds a stream in it; files that carry a signature, nearly all of them, cost nothing more.
Status confirmStream(const QString& path) {
    const Result<std::unique_ptr<AudioDecoder>> decoder = AudioDecoder::open(path);
    if (!decoder) {
        return Status::failure(QStringLiteral("The file is damaged: no valid audio stream was found (%1)")
                                   .arg(decoder.errorMessage()));
    }
    return Status::success();
}

// TagLib estimates an MPEG file's length from its first frame (and an Xing count that may be wrong).
// The length that plays is the one LAME's Info frame states, read from the bytes already fetched;
// for a file without one, the decoder counts the frames' headers without decoding them.
void usePlayedMpegLength(const QString& path, TagLib::File& file, const PrefetchedFileStream& stream,
                         AudioProperties& properties) {
    auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(&file);
    if (const long first = mpeg ? mpeg->firstFrameOffset() : -1; first >= 0 && first < stream.size()) {
        const qint64 count = std::min<qint64>(MpegInfoFrame::kBytesNeeded, stream.size() - first);
        const std::optional<QByteArray> bytes = stream.readAt(first, count);
        if (const auto length = bytes ? MpegInfoFrame::parse(*bytes) : std::nullopt) {
            properties.duration = double(length->samples) / length->sampleRate;
            return;
        }
    }
    const Result<std::unique_ptr<AudioDecoder>> decoder = AudioDecoder::open(path);
    if (!decoder)
        return;
    const AudioStreamInfo& info = decoder.value()->info();
    if (info.totalFrames > 0 && info.sampleRate > 0)
        properties.duration = double(info.totalFrames) / info.sampleRate;
}

} // namespace

AudioFile::AudioFile(QString path, AudioContainer container)
    : path_(std::move(path)), container_(container) {}

AudioFile::~AudioFile() = default;

Result<std::unique_ptr<AudioFile>> AudioFile::open(const QString& path) {
    // TagLib and Qt report failure by value, but an allocation a damaged file provokes can still
    // throw; a scan thread must see that as one unreadable file.
    try {
        return openFile(path);
    } catch (const std::exception& error) {
        return Result<std::unique_ptr<AudioFile>>::failure(
            QStringLiteral("Could not read the file (%1): %2")
                .arg(QString::fromLocal8Bit(error.what()), path));
    }
}

Result<std::unique_ptr<AudioFile>> AudioFile::openFile(const QString& path) {
    using Opened = Result<std::unique_ptr<AudioFile>>;
    auto openedStream = PrefetchedFileStream::open(path);
    if (!openedStream) {
        return Opened::failure(openedStream.errorMessage() + QStringLiteral(": ") + path);
    }
    std::unique_ptr<PrefetchedFileStream> stream = std::move(openedStream).value();
    const QByteArray head = TagLibFileFactory::headAfterId3v2(*stream);
    const bool hasSignature = AudioFileSniffer::fromContent(head) != AudioContainer::Unknown;
    const AudioContainer container = AudioFileSniffer::resolve(path, head);
    if (container == AudioContainer::Unknown) {
        return Opened::failure(QStringLiteral("Not an audio file of a known format: %1").arg(path));
    }
    std::unique_ptr<AudioFile> file(new AudioFile(path, container));
    file->fileSize_ = stream->size();
    file->modifiedMs_ = stream->modifiedMs();
    if (TagLibFileFactory::handles(container)) {
        if (const Status sizes = checkSizes(path, container); !sizes) {
            return Opened::failure(sizes.errorMessage() + QStringLiteral(": ") + path);
        }
        file->file_ = TagLibFileFactory::open(container, stream.get());
        if (!file->file_) {
            // A file the player plays gets its row even where TagLib cannot read it; only one that
            // no decoder opens either is refused.
            stream.reset();
            if (auto contents = AvFormatReader::read(path, container); contents && confirmStream(path)) {
                file->properties_ = contents->properties;
                file->tags_ = contents->tags;
                file->avformatPictures_ = contents->pictures;
                return Opened(std::move(file));
            }
            return Opened::failure(
                QStringLiteral("Not a readable %1 file: %2").arg(AudioFileSniffer::name(container), path));
        }
        if (const Status found = hasSignature ? Status::success() : confirmStream(path); !found) {
            return Opened::failure(found.errorMessage() + QStringLiteral(": ") + path);
        }
        file->properties_ = TagLibFileFactory::properties(*file->file_, container);
        if (container == AudioContainer::Mpeg)
            usePlayedMpegLength(path, *file->file_, *stream, file->properties_);
        file->tags_ = TagLibTagCollector::tags(*file->file_);
        if (!LenientTagReader::readsWhole(*stream, container, *file->file_)) {
            file->tagsReadWhole_ = false;
            LenientTagReader::fillMissing(*stream, container, file->tags_);
        }
        file->stream_ = std::move(stream);
        return Opened(std::move(file));
    }
    stream.reset();
    auto contents = AvFormatReader::read(path, container);
    if (!contents) {
        return Opened::failure(contents.errorMessage() + QStringLiteral(": ") + path);
    }
    if (const Status found = hasSignature ? Status::success() : confirmStream(path); !found) {
        return Opened::failure(found.errorMessage() + QStringLiteral(": ") + path);
    }
    file->properties_ = contents->properties;
    file->tags_ = contents->tags;
    file->avformatPictures_ = contents->pictures;
    return Opened(std::move(file));
}

QList<AttachedPicture> AudioFile::pictures() const {
    if (!file_) {
        return avformatPictures_;
    }
    try {
        return TagLibTagCollector::pictures(*file_);
    } catch (const std::exception&) {
        return {};
    }
}

namespace {

template <class T> bool readsBack(const std::optional<T>& read, const FieldChange<T>& change) {
    return change.isUnchanged() || read == change.newValue();
}

// TagLib writes through stdio and does not report a short write, so a full disk could leave a copy
// that parses but lost the edit: the copy must read back the edit before it replaces anything.
bool holdsEdit(const AudioTags& tags, const TagChanges& c) {
    auto number = [](const std::optional<std::int64_t>& read, const FieldChange<std::int64_t>& change) {
        // Numbers below 1 are not stored alike by every tag type; only their presence is checked.
        return change.isSet() && change.value() < 1 ? true : readsBack(read, change);
    };
    return readsBack(tags.title, c.title) && readsBack(tags.artist, c.artist) &&
           readsBack(tags.albumArtist, c.albumArtist) && readsBack(tags.album, c.album) &&
           number(tags.trackNumber, c.trackNumber) && number(tags.discNumber, c.discNumber) &&
           readsBack(tags.releaseDate, c.releaseDate) && readsBack(tags.genre, c.genre) &&
           readsBack(tags.composer, c.composer);
}

} // namespace

std::optional<TagWriteError> AudioFile::writeTags(const QString& path, const TagChanges& changes) {
    return writeTags(QList<TagWrite>{TagWrite{path, changes, {}}}).first();
}

QList<std::optional<TagWriteError>> AudioFile::writeTags(const QList<TagWrite>& writes) {
    QList<std::optional<TagWriteError>> results(writes.size());
    QList<SafeFileReplacement::Job> jobs;
    QList<qsizetype> jobRows;
    for (qsizetype i = 0; i < writes.size(); ++i) {
        const TagWrite& write = writes[i];
        const AudioContainer container = AudioFileSniffer::detect(write.path);
        if (container == AudioContainer::Unknown || !TagLibFileFactory::handles(container)) {
            results[i] = TagWriteError{TagWriteError::Kind::unsupportedFormat, unsupportedFormatMessage()};
            continue;
        }
        jobs << SafeFileReplacement::Job{
            write.path,
            [container, &write](const QString& copy) { return guardedTagWrite(copy, container, write); },
            {}};
        jobRows << i;
    }
    const QList<std::optional<TagWriteError>> written = SafeFileReplacement::replaceAll(jobs);
    for (qsizetype j = 0; j < written.size(); ++j) {
        results[jobRows[j]] = written[j];
    }
    return results;
}

std::optional<TagWriteError> AudioFile::guardedTagWrite(const QString& copyPath, AudioContainer container,
                                                        const TagWrite& write) {
    if (write.check) {
        if (auto refused = write.check()) {
            return refused;
        }
    }
    try {
        return writeCopy(copyPath, container, write.changes);
    } catch (const std::exception& error) {
        return TagWriteError{
            TagWriteError::Kind::writeFailed,
            QStringLiteral("Could not write the tags (%1)").arg(QString::fromLocal8Bit(error.what()))};
    }
}

std::optional<TagWriteError> AudioFile::replaceFrontCover(const QString& path, const QByteArray& jpeg) {
    return replaceFrontCover(QStringList{path}, jpeg).first();
}

namespace {

// A FLAC copy made with room for the picture, so that TagLib writes it over padding instead of
// rewriting the whole audio stream once more; other formats are copied as they are.
SafeFileReplacement::Copy coverCopy(AudioContainer container, const QByteArray& jpeg) {
    if (container != AudioContainer::Flac) {
        return {};
    }
    // The picture block: type, MIME type, description, four numbers, length and the picture.
    const qint64 growth = 64 + jpeg.size();
    return [growth](int from, int to) {
        constexpr quint32 frontCover = 3;
        switch (FlacCopyWithRoom::copy(from, to, growth, frontCover)) {
        case FlacCopyWithRoom::Outcome::copied: return true;
        case FlacCopyWithRoom::Outcome::failed: return false;
        case FlacCopyWithRoom::Outcome::notPlainFlac: break;
        }
        return FileRangeCopy::appendAll(from, to);
    };
}

} // namespace

QList<std::optional<TagWriteError>> AudioFile::replaceFrontCover(const QStringList& paths, const QByteArray& jpeg) {
    QList<std::optional<TagWriteError>> results(paths.size());
    QList<SafeFileReplacement::Job> jobs;
    QList<qsizetype> jobRows;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const AudioContainer container = AudioFileSniffer::detect(paths[i]);
        if (container == AudioContainer::Unknown || !TagLibFileFactory::handles(container)) {
            results[i] = TagWriteError{TagWriteError::Kind::unsupportedFormat, unsupportedFormatMessage()};
            continue;
        }
        jobs << SafeFileReplacement::Job{paths[i], [container, &jpeg](const QString& copy) {
                                             return guardedCoverWrite(copy, container, jpeg);
                                         },
                                         coverCopy(container, jpeg)};
        jobRows << i;
    }
    const QList<std::optional<TagWriteError>> written = SafeFileReplacement::replaceAll(jobs);
    for (qsizetype j = 0; j < written.size(); ++j) {
        results[jobRows[j]] = written[j];
    }
    return results;
}

std::optional<TagWriteError> AudioFile::guardedCoverWrite(const QString& copyPath, AudioContainer container,
                                                          const QByteArray& jpeg) {
    try {
        return writeCoverCopy(copyPath, container, jpeg);
    } catch (const std::exception& error) {
        return TagWriteError{
            TagWriteError::Kind::writeFailed,
            QStringLiteral("Could not write the picture (%1)").arg(QString::fromLocal8Bit(error.what()))};
    }
}

std::optional<TagWriteError> AudioFile::writeCoverCopy(const QString& copyPath, AudioContainer container,
                                                       const QByteArray& jpeg) {
    using Kind = TagWriteError::Kind;
    {
        TagLib::FileStream stream(FilePathCodec::encode(copyPath).constData(), false);
        if (!stream.isOpen() || stream.readOnly()) {
            return TagWriteError{Kind::writeFailed, QStringLiteral("Cannot open the copy of the file for writing")};
        }
        const std::unique_ptr<TagLib::File> file = TagLibFileFactory::open(container, &stream);
        if (!file) {
            return TagWriteError{Kind::cannotRead,
                                 QStringLiteral("Not a readable %1 file").arg(AudioFileSniffer::name(container))};
        }
        if (!TagLibPictureWriter::replaceFrontCover(*file, jpeg)) {
            return TagWriteError{Kind::writeFailed, QStringLiteral("The picture could not be saved")};
        }
    }
    // As with tags, a short write must not replace the file: the copy has to read back the picture.
    const auto written = AudioFile::open(copyPath);
    const QList<AttachedPicture> pictures = written ? (*written)->pictures() : QList<AttachedPicture>();
    if (pictures.isEmpty() || pictures.first().data != jpeg) {
        return TagWriteError{Kind::writeFailed, QStringLiteral("The picture could not be saved completely")};
    }
    return std::nullopt;
}

std::optional<TagWriteError> AudioFile::writeCopy(const QString& copyPath, AudioContainer container,
                                                  const TagChanges& changes) {
    using Kind = TagWriteError::Kind;
    const AsfContentDescription::Layout asfDescription = container == AudioContainer::Asf
                                                             ? AsfContentDescription::layout(copyPath)
                                                             : AsfContentDescription::Layout{};
    {
        TagLib::FileStream stream(FilePathCodec::encode(copyPath).constData(), false);
        if (!stream.isOpen() || stream.readOnly()) {
            return TagWriteError{Kind::writeFailed,
                                 QStringLiteral("Cannot open the copy of the file for writing")};
        }
        const std::unique_ptr<TagLib::File> file = TagLibFileFactory::open(container, &stream);
        if (!file) {
            return TagWriteError{
                Kind::cannotRead,
                QStringLiteral("Not a readable %1 file").arg(AudioFileSniffer::name(container))};
        }
        // A rewrite holds only what was read: the frames TagLib could not read would be gone.
        if (!LenientTagReader::readsWhole(copyPath, container, *file)) {
            return TagWriteError{Kind::incompleteTag, incompleteTagMessage()};
        }
        if (!TagLibTagWriter::write(*file, changes)) {
            return TagWriteError{Kind::writeFailed, QStringLiteral("The tags could not be saved")};
        }
    }
    QByteArrayList staleChunks;
    if (!changes.title.isUnchanged())
        staleChunks << "NAME";
    if (!changes.artist.isUnchanged())
        staleChunks << "AUTH";
    if (container == AudioContainer::Aiff && !AiffTextChunks::drop(copyPath, staleChunks)) {
        return TagWriteError{Kind::writeFailed, QStringLiteral("The tags could not be saved")};
    }
    if (container == AudioContainer::Asf && !AsfContentDescription::tidy(copyPath, asfDescription)) {
        return TagWriteError{Kind::writeFailed, QStringLiteral("The tags could not be saved")};
    }
    const auto written = AudioFile::open(copyPath);
    if (!written || !holdsEdit((*written)->tags(), changes)) {
        return TagWriteError{Kind::writeFailed, QStringLiteral("The tags could not be saved completely")};
    }
    return std::nullopt;
}
