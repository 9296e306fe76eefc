/*
 * Deletes chunks by copying all the others into a new buffer and writing that over the file in
 * place; AudioFile::writeCopy runs it on the copy TagLib has already saved.
 */
#include "audio/tags/AiffTextChunks.h"

#include <QFile>
#include <QtEndian>

bool AiffTextChunks::drop(const QString& path, const QByteArrayList& names) {
    QFile file(path);
    if (names.isEmpty() || !file.open(QIODevice::ReadWrite)) {
        return names.isEmpty();
    }
    const QByteArray data = file.readAll();
    if (data.size() < 12 || !data.startsWith("FORM")) {
        return false;
    }
    QByteArray kept = data.left(12);
    bool dropped = false;
    for (qsizetype at = 12; at + 8 <= data.size();) {
        const QByteArray id = data.mid(at, 4);
        const quint32 size = qFromBigEndian<quint32>(data.constData() + at + 4);
        // Chunks are padded to an even length that the size field leaves out: size 5 takes 8 + 5 +
        // 1 = 14 bytes.
        const qsizetype whole = 8 + static_cast<qsizetype>(size) + (size & 1);
        // The extra byte admits a last chunk without its padding.
        if (at + whole > data.size() + 1) {
            return false; // a damaged chunk list: leave the file to TagLib's judgement
        }
        if (names.contains(id)) {
            dropped = true;
        } else {
            kept += data.mid(at, whole);
        }
        at += whole;
    }
    if (!dropped) {
        return true;
    }
    // The FORM size excludes its own 8-byte header.
    qToBigEndian<quint32>(static_cast<quint32>(kept.size() - 8), kept.data() + 4);
    return file.seek(0) && file.write(kept) == kept.size() && file.resize(kept.size()) && file.flush();
}
