#pragma once

#include "models/Track.h"

#include <QList>
#include <QString>

// The playlist page's search: the text and each track's title, artist and album fully lower-cased,
// a substring match on any of the three (accents count). The lower-cased fields are made once per
// load, off the main thread, so a keystroke only compares.
class PlaylistSearch {
public:
    PlaylistSearch() = default;
    explicit PlaylistSearch(const QList<Track>& tracks);

    // All tracks for the empty text (blanks are a real search), else the matches in list order.
    QList<Track> filter(const QList<Track>& tracks, const QString& text) const;
    static bool matches(const Track& track, const QString& loweredText);

private:
    struct Keys {
        QString title;
        QString artist;
        QString album;
    };
    QList<Keys> keys_;
};
