#include "audio/tags/AsfContentDescription.h"

#include <QFile>

#include <algorithm>
#include <optional>

namespace {

constexpr qsizetype kObjectHeader = 24; // GUID and 64-bit size
const QByteArray kHeaderGuid = QByteArray::fromHex("3026b2758e66cf11a6d900aa0062ce6c");
const QByteArray kDescriptionGuid = QByteArray::fromHex("3326b2758e66cf11a6d900aa0062ce6c");
const QByteArray kFilePropertiesGuid = QByteArray::fromHex("a1dcab8c47a9cf118ee400c00c205365");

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

struct Child {
    qsizetype at = 0;
    qsizetype size = 0;
};

// The header object's children, or nothing when the header is not sound.
std::optional<std::vector<Child>> children(const QByteArray& file, const QByteArray& guid) {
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
        if (size < quint64(kObjectHeader) || at + qsizetype(size) > qsizetype(headerSize)) {
            return std::nullopt;
        }
        if (file.mid(at, 16) == guid) {
            found.push_back({at, qsizetype(size)});
        }
        at += qsizetype(size);
    }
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

bool AsfContentDescription::present(const QString& path) {
    const auto file = readAll(path);
    const auto found = file ? children(*file, kDescriptionGuid) : std::nullopt;
    return found && !found->empty();
}

bool AsfContentDescription::dropIfEmpty(const QString& path) {
    auto file = readAll(path);
    const auto found = file ? children(*file, kDescriptionGuid) : std::nullopt;
    if (!found || found->size() != 1) {
        return found.has_value();
    }
    const Child description = found->front();
    const QByteArray texts = file->mid(description.at + kObjectHeader + 10, description.size - kObjectHeader - 10);
    if (!std::all_of(texts.begin(), texts.end(), [](char c) { return c == '\0'; })) {
        return true;
    }
    // The file's recorded length, when it matches, shrinks with it.
    const quint64 length = quint64(file->size());
    if (const auto properties = children(*file, kFilePropertiesGuid); properties && properties->size() == 1) {
        const qsizetype sizeField = properties->front().at + kObjectHeader + 16;
        if (properties->front().size >= kObjectHeader + 24 && little(*file, sizeField, 8) == length) {
            putLittle(*file, sizeField, 8, length - quint64(description.size));
        }
    }
    putLittle(*file, 16, 8, little(*file, 16, 8) - quint64(description.size));
    putLittle(*file, 24, 4, little(*file, 24, 4) - 1);
    file->remove(description.at, description.size);
    QFile out(path);
    return out.open(QIODevice::ReadWrite) && out.write(*file) == file->size() && out.resize(file->size()) &&
           out.flush();
}
