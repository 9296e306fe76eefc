#include "views/library/PlaylistSearch.h"

#include <QHash>

PlaylistSearch::PlaylistSearch(const QList<Track>& tracks) {
    keys_.reserve(tracks.size());
    // Artists and albums repeat down a list: each lower-cased name is made once and shared.
    QHash<QString, QString> lowered;
    const auto sharedLower = [&lowered](const std::optional<QString>& name) {
        if (!name || name->isEmpty())
            return QString();
        auto found = lowered.constFind(*name);
        if (found == lowered.constEnd())
            found = lowered.insert(*name, name->toLower());
        return *found;
    };
    for (const Track& t : tracks) {
        keys_.append({t.title.toLower(), sharedLower(t.artistName), sharedLower(t.albumTitle)});
    }
}

QList<Track> PlaylistSearch::filter(const QList<Track>& tracks, const QString& text) const {
    if (text.isEmpty()) {
        return tracks;
    }
    const QString lowered = text.toLower();
    QList<Track> shown;
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const bool hit = i < keys_.size()
                             ? keys_[i].title.contains(lowered) || keys_[i].artist.contains(lowered) ||
                                   keys_[i].album.contains(lowered)
                             : matches(tracks[i], lowered);
        if (hit) {
            shown.append(tracks[i]);
        }
    }
    return shown;
}

bool PlaylistSearch::matches(const Track& track, const QString& loweredText) {
    return track.title.toLower().contains(loweredText) ||
           track.artistName.value_or(QString()).toLower().contains(loweredText) ||
           track.albumTitle.value_or(QString()).toLower().contains(loweredText);
}
