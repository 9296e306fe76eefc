#pragma once

#include "metadata/IdentifyResult.h"
#include "metadata/TrackEditSnapshot.h"
#include "metadata/TrackNumberDetector.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// What the track editor sheet shows and edits, without the widgets: the field texts filled from the
// tracks, the placeholders of fields whose tracks differ, the fields the user changed, and the numbers
// read from file names.
class TrackEditorState {
public:
    explicit TrackEditorState(QList<Track> tracks);

    const QList<Track>& tracks() const { return tracks_; }
    bool severalTracks() const { return tracks_.size() >= 2; }
    // The fields the sheet shows: all nine for one track, all but the title for several.
    QList<TagField> shownFields() const;

    QString text(TagField field) const { return texts_.value(field); }
    // Every edit marks the field, even one that ends with the text it started with.
    void setText(TagField field, const QString& text);
    QString placeholder(TagField field) const { return placeholders_.value(field, tagFieldLabel(field)); }
    const QSet<TagField>& dirtyFields() const { return dirty_; }
    bool isDirty(TagField field) const { return dirty_.contains(field); }
    // Whether Save may be pressed (while no save runs): several tracks need a changed field.
    bool canSave() const { return !tracks_.isEmpty() && (!severalTracks() || !dirty_.isEmpty()); }

    // Fills the fields from a candidate and marks all nine.
    void applyIdentifyResult(const IdentifyResult& result);
    // Reads the numbers from the file names; gives the outcome, whose status is the status line's text.
    TrackNumberDetector::Detection detectTrackNumbers();
    const QHash<std::int64_t, int>& autoTrackNumbers() const { return autoTrackNumbers_; }

    // What Save works on: only the fields the user changed, in both modes. The fields were filled from
    // the library, whose artist is the album artist where a file has one and whose title may be the
    // file's name: writing untouched fields back would put those over the file's own tags.
    TrackEditSnapshot snapshot() const;

private:
    void loadSingleTrackValues();
    void loadMultipleTrackValues();

    QList<Track> tracks_;
    QHash<TagField, QString> texts_;
    QHash<TagField, QString> placeholders_;
    QSet<TagField> dirty_;
    QHash<std::int64_t, int> autoTrackNumbers_;
};
