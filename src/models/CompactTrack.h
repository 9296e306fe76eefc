#pragma once

#include "models/Track.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// A Track as a long list keeps it: the fields a track table draws and sorts by as they are, everything
// else packed into one run of bytes (numbers as variable-length integers, texts as UTF-8). About a
// fifth of a Track's size, and it gives the same Track back. The drawn fields carry Track's names and
// types, so code that reads only those takes either.
struct CompactTrack {
    CompactTrack() = default;
    explicit CompactTrack(const Track& track);
    Track track() const;
    // Lists longer than one block are packed on several threads.
    static QList<CompactTrack> list(const QList<Track>& tracks);
    static constexpr qsizetype kParallelBlock = 2048;

    std::int64_t id = 0;
    QString title;
    std::optional<QString> artistName;
    std::optional<QString> albumArtistName;
    std::optional<QString> albumTitle;
    std::optional<std::int64_t> trackNumber;
    std::optional<std::int64_t> year;
    std::optional<std::int64_t> rating;
    double duration = 0;
    bool hiRes = false;

private:
    QByteArray rest_;
};

// Its members are Qt's implicitly shared values, optionals of them and numbers.
Q_DECLARE_TYPEINFO(CompactTrack, Q_RELOCATABLE_TYPE);
