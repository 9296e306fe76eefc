#pragma once

#include "database/DatabaseValue.h"
#include "models/Track.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class DatabaseManager;

// The column browser's choices; none stands for the All row.
struct ColumnSelection {
    std::optional<QString> genre;
    std::optional<QString> artist;
    std::optional<QString> album;
};

// The column browser's statements over the tracks table's own text columns. Values are matched
// exactly and listed in byte order (the columns declare no collation), each bound as a parameter.
class ColumnBrowserQueries {
public:
    struct Statement {
        QString sql;
        DatabaseParams params;
    };

    static Statement genres();
    // Narrowed by the genre.
    static Statement artists(const ColumnSelection& selection);
    // Narrowed by the genre and the artist.
    static Statement albums(const ColumnSelection& selection);
    // Narrowed by all three, by sort title.
    static Statement tracks(const ColumnSelection& selection);

    // The text values of the column, in the order read; other values are skipped. Any thread but the
    // database queue's.
    static QStringList readValues(DatabaseManager& db, const Statement& statement, const QString& column);
    static QList<Track> readTracks(DatabaseManager& db, const Statement& statement);
};
