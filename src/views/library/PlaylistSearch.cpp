/*
 * Prepares lower-cased search texts from a track list and answers a query with the places of the
 * matching tracks. The constructor fills titles_ by track and names_ by distinct name, with
 * artist_ and album_ linking each track to its names. A query marks the matching entries in both
 * texts and then walks the tracks to combine the marks, so the list passed in must have the order
 * the keys were built from.
 */
#include "views/library/PlaylistSearch.h"

#include <QHash>
#include <QStringMatcher>

#include <algorithm>
#include <numeric>

void PlaylistSearch::Joined::append(const QString& entry) {
    text += entry;
    text += separator;
    starts.push_back(text.size());
}

// For the entries "abc" and "bcd" the starts are 0, 4 and 8. Searching "bc" hits at 1, marks entry
// 0 and goes on from 4; it hits at 4, marks entry 1, goes on from 8 and finds no more.
std::vector<bool> PlaylistSearch::Joined::hits(const QString& needle) const {
    std::vector<bool> hit(starts.size() - 1, false);
    const QStringMatcher matcher(needle);
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = matcher.indexIn(text, from);
        if (at < 0) {
            return hit;
        }
        // The entry holding `at`; the search goes on from the next one.
        const auto next = std::upper_bound(starts.begin(), starts.end(), at);
        hit[static_cast<size_t>(next - starts.begin() - 1)] = true;
        if (next == starts.end()) {
            return hit;
        }
        from = *next;
    }
}

PlaylistSearch::PlaylistSearch(const QList<Track>& tracks) {
    artist_.reserve(static_cast<size_t>(tracks.size()));
    album_.reserve(static_cast<size_t>(tracks.size()));
    QHash<QString, int> nameIndex;
    const auto indexOf = [&](const std::optional<QString>& name) {
        if (!name || name->isEmpty())
            return -1;
        // Names are looked up in their original spelling, so two spellings that differ in case
        // become two entries; each still matches through its own lower-cased text.
        auto found = nameIndex.constFind(*name);
        if (found == nameIndex.constEnd()) {
            found = nameIndex.insert(*name, static_cast<int>(names_.starts.size() - 1));
            names_.append(name->toLower());
        }
        return *found;
    };
    for (const Track& t : tracks) {
        titles_.append(t.title.toLower());
        artist_.push_back(indexOf(t.artistName));
        album_.push_back(indexOf(t.albumTitle));
    }
}

QList<Track> PlaylistSearch::filter(const QList<Track>& tracks, const QString& text) const {
    if (text.isEmpty()) {
        return tracks;
    }
    QList<Track> shown;
    for (const qsizetype place : places(tracks, text)) {
        shown.append(tracks[place]);
    }
    return shown;
}

std::vector<qsizetype> PlaylistSearch::places(const QList<Track>& tracks, const QString& text) const {
    std::vector<qsizetype> found;
    if (text.isEmpty()) {
        found.resize(static_cast<size_t>(tracks.size()));
        std::iota(found.begin(), found.end(), 0);
        return found;
    }
    const QString lowered = text.toLower();
    if (lowered.contains(separator)) {
        // Only a pasted control character gets here; the joined texts cannot answer it.
        for (qsizetype i = 0; i < tracks.size(); ++i) {
            if (matches(tracks[i], lowered))
                found.push_back(i);
        }
        return found;
    }
    // Tracks beyond the keyed ones, as with a default-constructed search that has no keys, are
    // compared field by field instead of reading past the marks.
    const auto keyed = static_cast<qsizetype>(artist_.size());
    const std::vector<bool> title = titles_.hits(lowered);
    const std::vector<bool> name = names_.hits(lowered);
    const auto named = [&](int index) { return index >= 0 && name[static_cast<size_t>(index)]; };
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const auto k = static_cast<size_t>(i);
        const bool hit = i < keyed ? title[k] || named(artist_[k]) || named(album_[k]) : matches(tracks[i], lowered);
        if (hit) {
            found.push_back(i);
        }
    }
    return found;
}

// The caller lower-cases the text beforehand; only the track's own fields are lowered here.
bool PlaylistSearch::matches(const Track& track, const QString& loweredText) {
    return track.title.toLower().contains(loweredText) ||
           track.artistName.value_or(QString()).toLower().contains(loweredText) ||
           track.albumTitle.value_or(QString()).toLower().contains(loweredText);
}
