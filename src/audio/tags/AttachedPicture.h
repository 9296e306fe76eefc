#pragma once

#include <QByteArray>
#include <QString>

// A picture stored in an audio file's tags.
struct AttachedPicture {
    // The picture-type codes shared by ID3v2 APIC, FLAC and ASF pictures; other tag types map onto them.
    enum Type { Other = 0, FileIcon = 1, FrontCover = 3, BackCover = 4, Media = 6, Artist = 8 };

    int type = FrontCover;
    QString mimeType; // "image/jpeg", "image/png"; empty when the tag does not say and the bytes don't tell
    QString description;
    QByteArray data;
};
