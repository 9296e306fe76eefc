/*
 * Holds the field texts behind the editor sheet and records which fields count as changed. The
 * constructor fills the texts from the tracks; typing, an identification result or number
 * detection then overwrites texts and marks fields in dirty_. snapshot() copies the outcome for
 * the save, which goes by the marks and not by comparing texts.
 */
#include "metadata/TrackEditorState.h"

namespace {

// A field's value on one track, as the sheet shows it; nothing when the track has none.
std::optional<QString> valueOf(const Track& track, TagField field) {
    auto text = [](const std::optional<std::int64_t>& n) {
        return n ? std::optional(QString::number(*n)) : std::nullopt;
    };
    switch (field) {
    case TagField::title:
        return track.title;
    case TagField::artist:
        return track.artistName;
    case TagField::albumArtist:
        return track.albumArtistName;
    case TagField::album:
        return track.albumTitle;
    case TagField::trackNumber:
        return text(track.trackNumber);
    case TagField::discNumber:
        return text(track.discNumber);
    case TagField::year:
        return text(track.year);
    case TagField::genre:
        return track.genreName;
    case TagField::composer:
        return track.composerName;
    }
    return std::nullopt;
}

} // namespace

// An empty list loads nothing: the texts stay empty and canSave() is false.
TrackEditorState::TrackEditorState(QList<Track> tracks) : tracks_(std::move(tracks)) {
    if (tracks_.size() == 1) {
        loadSingleTrackValues();
    } else if (severalTracks()) {
        loadMultipleTrackValues();
    }
}

QList<TagField> TrackEditorState::shownFields() const {
    QList<TagField> fields(kTagFields.begin(), kTagFields.end());
    if (severalTracks()) {
        fields.removeOne(TagField::title);
    }
    return fields;
}

void TrackEditorState::loadSingleTrackValues() {
    for (TagField field : kTagFields) {
        texts_.insert(field, valueOf(tracks_.first(), field).value_or(QString()));
    }
}

// Tracks without a value are left out of the comparison: if two tracks say "Jazz" and a third has
// no genre, the field shows "Jazz".
void TrackEditorState::loadMultipleTrackValues() {
    for (TagField field : shownFields()) {
        QSet<QString> distinct;
        for (const Track& track : tracks_) {
            if (const auto value = valueOf(track, field))
                distinct.insert(*value);
        }
        // A field no track has is simply empty: the tracks agree on it.
        if (distinct.size() > 1) {
            // No text is stored here, so text() gives an empty string and the sheet can show the
            // placeholder instead.
            placeholders_.insert(field, QStringLiteral("Multiple Values"));
        } else {
            texts_.insert(field, distinct.isEmpty() ? QString() : *distinct.begin());
        }
    }
}

void TrackEditorState::setText(TagField field, const QString& text) {
    texts_.insert(field, text);
    dirty_.insert(field);
}

// Title, artist and album are replaced even by an empty value, while the other fields keep their
// text when the candidate has nothing for them.
void TrackEditorState::applyIdentifyResult(const IdentifyResult& r) {
    texts_.insert(TagField::title, r.title);
    texts_.insert(TagField::artist, r.artist);
    texts_.insert(TagField::album, r.album);
    for (const auto& [field, value] :
         {std::pair{TagField::albumArtist, r.albumArtist}, std::pair{TagField::year, r.year},
          std::pair{TagField::genre, r.genre}}) {
        if (!value.isEmpty())
            texts_.insert(field, value);
    }
    if (r.trackNumber)
        texts_.insert(TagField::trackNumber, QString::number(*r.trackNumber));
    if (r.discNumber)
        texts_.insert(TagField::discNumber, QString::number(*r.discNumber));
    dirty_ = QSet<TagField>(kTagFields.begin(), kTagFields.end());
}

TrackNumberDetector::Detection TrackEditorState::detectTrackNumbers() {
    const TrackNumberDetector::Detection detection = TrackNumberDetector::detect(tracks_);
    // Without a marker no number was found, and the texts, marks and earlier numbers stay as they
    // were.
    if (detection.marker) {
        autoTrackNumbers_ = detection.numbers;
        dirty_.insert(TagField::trackNumber);
        // The field shows the marker, not a number; the numbers themselves travel by track id in
        // autoTrackNumbers_.
        texts_.insert(TagField::trackNumber, *detection.marker);
    }
    return detection;
}

TrackEditSnapshot TrackEditorState::snapshot() const {
    // A copy by value, so edits made after this do not reach a running save.
    TrackEditSnapshot snapshot;
    snapshot.tracks = tracks_;
    snapshot.fields = dirty_;
    snapshot.texts = texts_;
    snapshot.autoTrackNumbers = autoTrackNumbers_;
    return snapshot;
}
