#pragma once

#include <QByteArrayList>
#include <QString>

// The plain text chunks of an AIFF file ("NAME", "AUTH"), which TagLib leaves alone and other readers
// take before the ID3 chunk: an edited title or artist must not be contradicted by an old one there.
class AiffTextChunks {
public:
    // Removes the named chunks from the file at `path`; false when it could not be rewritten.
    static bool drop(const QString& path, const QByteArrayList& names);
};
