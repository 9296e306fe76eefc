#pragma once

#include "models/Track.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// A Track as a long list keeps it: the fields a track table draws and sorts by as they are, everything
// else packed into one run of bytes (numbers as variable-length integers, texts as UTF-8). About a
// fifth of a Track's size, and it gives the same Track back. The drawn fields that every track has
// carry Track's names and types; those a track may lack are read through accessors (DrawnFields reads
// either type alike), their presence held in one byte instead of an optional's padded flag each.
struct CompactTrack {
    CompactTrack() = default;
    explicit CompactTrack(const Track& track);
    Track track() const;
    // Lists longer than one block are packed on several threads.
    static QList<CompactTrack> list(const QList<Track>& tracks);
    static constexpr qsizetype kParallelBlock = 2048;

    std::int64_t id = 0;
    QString title;
    double duration = 0;

    // Null when the track has no such text; an empty text is still one.
    const QString* artistName() const { return textIf(hasArtistName, artistName_); }
    const QString* albumArtistName() const { return textIf(hasAlbumArtistName, albumArtistName_); }
    const QString* albumTitle() const { return textIf(hasAlbumTitle, albumTitle_); }
    std::optional<std::int64_t> trackNumber() const { return numberIf(hasTrackNumber, trackNumber_); }
    std::optional<std::int64_t> year() const { return numberIf(hasYear, year_); }
    std::optional<std::int64_t> rating() const { return numberIf(hasRating, rating_); }
    bool hiRes() const { return flags_ & isHiRes; }

private:
    enum Flag : std::uint8_t {
        hasArtistName = 1u << 0,
        hasAlbumArtistName = 1u << 1,
        hasAlbumTitle = 1u << 2,
        hasTrackNumber = 1u << 3,
        hasYear = 1u << 4,
        hasRating = 1u << 5,
        isHiRes = 1u << 6,
    };
    const QString* textIf(Flag flag, const QString& text) const { return flags_ & flag ? &text : nullptr; }
    std::optional<std::int64_t> numberIf(Flag flag, std::int64_t number) const {
        return flags_ & flag ? std::optional(number) : std::nullopt;
    }

    // An absent text is null and an absent number 0 here; the flags tell them from present ones.
    QString artistName_;
    QString albumArtistName_;
    QString albumTitle_;
    QByteArray rest_;
    // The numbers sit next to their flags: a sort by one reads a single stretch of each row.
    std::int64_t trackNumber_ = 0;
    std::int64_t year_ = 0;
    std::int64_t rating_ = 0;
    std::uint8_t flags_ = 0;
};

// Its members are Qt's implicitly shared values and numbers.
Q_DECLARE_TYPEINFO(CompactTrack, Q_RELOCATABLE_TYPE);

// A Songs page holds one per library track: a field added here costs its size for every one.
static_assert(sizeof(CompactTrack) <= 168, "CompactTrack grew");
