#pragma once

#include "models/Track.h"

#include <QList>
#include <QString>

#include <vector>

// The playlist page's search: the text and each track's title, artist and album fully lower-cased,
// a substring match on any of the three (accents count). The lower-cased fields are made once per
// load, off the main thread, so a keystroke only searches. They lie end to end in two long texts,
// the titles and the distinct names, so a keystroke is one pass over each rather than three small
// searches per row through scattered strings; an artist or album is matched once however many rows
// carry it.
class PlaylistSearch {
public:
    PlaylistSearch() = default;
    explicit PlaylistSearch(const QList<Track>& tracks);

    // All tracks for the empty text (blanks are a real search), else the matches in list order.
    QList<Track> filter(const QList<Track>& tracks, const QString& text) const;
    // The same as places in `tracks`, ascending: a keystroke copies no track.
    std::vector<qsizetype> places(const QList<Track>& tracks, const QString& text) const;
    static bool matches(const Track& track, const QString& loweredText);

private:
    // Entries joined with a separator no search text holds; starts has one offset per entry and the
    // end.
    struct Joined {
        QString text;
        std::vector<qsizetype> starts{0};
        void append(const QString& entry);
        // Which entries hold `needle`.
        std::vector<bool> hits(const QString& needle) const;
    };
    static constexpr QChar separator = QChar(0);

    Joined titles_;
    Joined names_;
    // Per track, the index of its artist and album among names_, or -1.
    std::vector<int> artist_;
    std::vector<int> album_;
};
