#pragma once

#include "shared/FieldChange.h"

#include <QString>

#include <cstdint>

// The edit a tag writer applies to one file: each of the nine editable tags left alone, set or removed.
// Every tag type the file carries gets the same edit, so no older tag of another type shows through.
struct TagChanges {
    FieldChange<QString> title;
    FieldChange<QString> artist;
    FieldChange<QString> albumArtist;
    FieldChange<QString> album;
    FieldChange<std::int64_t> trackNumber; // an existing "n/total" keeps its total
    FieldChange<std::int64_t> discNumber;  // likewise
    FieldChange<QString> releaseDate;      // the text as typed: "1987", "2004-03-17"
    FieldChange<QString> genre;
    FieldChange<QString> composer;

    bool isEmpty() const { return *this == TagChanges{}; }
    bool operator==(const TagChanges&) const = default;
};

// Why a tag write failed; `message` is the text a user is shown.
struct TagWriteError {
    enum class Kind {
        unsupportedFormat,
        notWritable,
        cannotRead,
        writeFailed,
        changedElsewhere, // not the file the edit was made for
        incompleteTag,    // the tag holds what could not be read, and would be lost
    };
    Kind kind;
    QString message;
};
