#pragma once

#include "metadata/TagField.h"
#include "models/Track.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>

// The track editor's state at the moment Save is pressed: what the save works on from then on.
struct TrackEditSnapshot {
    QList<Track> tracks;                       // as the sheet was given them, in its order
    QSet<TagField> fields;                     // the fields to save
    QHash<TagField, QString> texts;            // the field texts
    QHash<std::int64_t, int> autoTrackNumbers; // track id -> number read from its file name

    bool severalTracks() const { return tracks.size() >= 2; }
    QString text(TagField field) const { return texts.value(field); }
};
