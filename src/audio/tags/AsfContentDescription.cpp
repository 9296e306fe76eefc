/*
 * Undoes what a TagLib save adds to the content description of an ASF file. AudioFile::writeCopy
 * calls layout() before the save and passes the result to tidy() after it, so that tidy() can tell
 * added texts from those the file already had. Both load the whole file and find the object
 * through children(); tidy() changes the bytes in memory, keeps the enclosing sizes and counts in
 * step, and writes the file back in one go.
 */
#include "audio/tags/AsfContentDescription.h"

#include <QFile>

#include <algorithm>
#include <optional>

namespace {

constexpr qsizetype kObjectHeader = 24; // GUID and 64-bit size
const QByteArray kHeaderGuid = QByteArray::fromHex("3026b2758e66cf11a6d900aa0062ce6c");
const QByteArray kDescriptionGuid = QByteArray::fromHex("3326b2758e66cf11a6d900aa0062ce6c");
const QByteArray kFilePropertiesGuid = QByteArray::fromHex("a1dcab8c47a9cf118ee400c00c205365");

// Reads a little-endian number from its last byte down: 22 01 gives 0x0122. There is no range
// check, so callers make sure the bytes exist.
quint64 little(const QByteArray& bytes, qsizetype at, int width) {
    quint64 value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | quint8(bytes[at + i]);
    return value;
}

void putLittle(QByteArray& bytes, qsizetype at, int width, quint64 value) {
    for (int i = 0; i < width; ++i, value >>= 8)
        bytes[at + i] = char(value & 0xFF);
}

// Offset from the start of the file, and size including the 24-byte object header.
struct Child {
    qsizetype at = 0;
    qsizetype size = 0;
};

// The header object's children, or nothing when the header is not sound.
std::optional<std::vector<Child>> children(const QByteArray& file, const QByteArray& guid) {
    // The header object's own fields take 30 bytes: GUID and size (24), the child count (4) and 2
    // more; the children follow.
    if (file.size() < 30 || file.left(16) != kHeaderGuid) {
        return std::nullopt;
    }
    const quint64 headerSize = little(file, 16, 8);
    if (headerSize > quint64(file.size())) {
        return std::nullopt;
    }
    std::vector<Child> found;
    qsizetype at = 30;
    for (quint64 n = little(file, 24, 4); n > 0; --n) {
        if (at + kObjectHeader > qsizetype(headerSize)) {
            return std::nullopt;
        }
        const quint64 size = little(file, at + 16, 8);
        // A size below 24 could not even hold the object's header, and a size of 0 would keep the
        // walk in place.
        if (size < quint64(kObjectHeader) || at + qsizetype(size) > qsizetype(headerSize)) {
            return std::nullopt;
        }
        if (file.mid(at, 16) == guid) {
            found.push_back({at, qsizetype(size)});
        }
        at += qsizetype(size);
    }
    // An empty list means a sound header without such an object, which tidy() counts as success,
    // unlike nothing at all.
    return found;
}

std::optional<QByteArray> readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

} // namespace

AsfContentDescription::Layout AsfContentDescription::layout(const QString& path) {
    Layout result;
    const auto file = readAll(path);
    const auto found = file ? children(*file, kDescriptionGuid) : std::nullopt;
    // The 10 bytes are the five 16-bit text lengths that precede the texts.
    if (!found || found->size() != 1 || found->front().size < kObjectHeader + 10) {
        return result;
    }
    result.present = true;
    for (int i = 0; i < 5; ++i) {
        result.texts[i] = little(*file, found->front().at + kObjectHeader + 2 * i, 2) > 0;
    }
    return result;
}

bool AsfContentDescription::tidy(const QString& path, const Layout& before) {
    auto file = readAll(path);
    const auto found = file ? children(*file, kDescriptionGuid) : std::nullopt;
    if (!found || found->size() != 1) {
        return found.has_value();
    }
    const Child description = found->front();
    if (description.size < kObjectHeader + 10) {
        return true;
    }
    // The five texts, each empty when it holds nothing but its terminator.
    QByteArray lengths, texts;
    qsizetype at = description.at + kObjectHeader + 10;
    for (int i = 0; i < 5; ++i) {
        const qsizetype length = qsizetype(little(*file, description.at + kObjectHeader + 2 * i, 2));
        if (at + length > description.at + description.size) {
            return true; // not as it should be: left to TagLib
        }
        QByteArray text = file->mid(at, length);
        at += length;
        // Only texts that had no bytes before the save are emptied; a lone terminator the file
        // already had stays.
        if (!before.texts[i] && std::all_of(text.begin(), text.end(), [](char c) { return c == '\0'; })) {
            text.clear();
        }
        lengths += QByteArray(2, '\0');
        putLittle(lengths, 2 * i, 2, quint64(text.size()));
        texts += text;
    }
    const bool drop = texts.isEmpty() && !before.present;
    QByteArray replacement = drop ? QByteArray() : file->mid(description.at, kObjectHeader) + lengths + texts;
    // With five added terminators of 2 bytes each, the object shrinks from 44 to 34 bytes, or by
    // all 44 when it is dropped.
    const qsizetype shrink = description.size - replacement.size();
    if (shrink == 0) {
        return true;
    }
    // The file's recorded length, when it matches, shrinks with it.
    const quint64 length = quint64(file->size());
    if (const auto properties = children(*file, kFilePropertiesGuid); properties && properties->size() == 1) {
        // The file size field comes after the 16-byte file ID. It is patched before the
        // replacement below, which can shift this offset.
        const qsizetype sizeField = properties->front().at + kObjectHeader + 16;
        if (properties->front().size >= kObjectHeader + 24 && little(*file, sizeField, 8) == length) {
            putLittle(*file, sizeField, 8, length - quint64(shrink));
        }
    }
    putLittle(*file, 16, 8, little(*file, 16, 8) - quint64(shrink));
    if (drop) {
        putLittle(*file, 24, 4, little(*file, 24, 4) - 1);
    } else {
        // The copied object header still holds the old size.
        putLittle(replacement, 16, 8, quint64(replacement.size()));
    }
    file->replace(description.at, description.size, replacement);
    QFile out(path);
    // The new content is shorter, so the resize cuts off the old tail.
    return out.open(QIODevice::ReadWrite) && out.write(*file) == file->size() && out.resize(file->size()) &&
           out.flush();
}
