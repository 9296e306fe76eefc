/*
 * Builds the SELECT statements behind the browser's columns and track table, and runs them. Each
 * builder that takes a selection starts from a text that already has a WHERE clause, lets narrow()
 * append one condition per choice made, and adds the ORDER BY last. Building needs no database, so
 * a statement can be put together on one thread and read on another.
 */
#include "views/library/ColumnBrowserQueries.h"

#include "database/DatabaseManager.h"
#include "database/TrackDAO.h"

namespace {

// Adds the placeholder and its parameter together, so the two stay in the same order. The column
// name goes into the SQL as it is and must therefore be a fixed name from the code, not user text.
// Without a value the statement is left unchanged.
void narrow(ColumnBrowserQueries::Statement& statement, const char* column,
            const std::optional<QString>& value) {
    if (value) {
        statement.sql += QStringLiteral(" AND ") + QLatin1String(column) + QStringLiteral(" = ?");
        statement.params << *value;
    }
}

} // namespace

ColumnBrowserQueries::Statement ColumnBrowserQueries::genres() {
    return {QStringLiteral(
                "SELECT DISTINCT genre_name FROM tracks WHERE genre_name IS NOT NULL ORDER BY genre_name"),
            {}};
}

ColumnBrowserQueries::Statement ColumnBrowserQueries::artists(const ColumnSelection& selection) {
    Statement statement{
        QStringLiteral("SELECT DISTINCT artist_name FROM tracks WHERE artist_name IS NOT NULL"), {}};
    narrow(statement, "genre_name", selection.genre);
    statement.sql += QStringLiteral(" ORDER BY artist_name");
    return statement;
}

ColumnBrowserQueries::Statement ColumnBrowserQueries::albums(const ColumnSelection& selection) {
    Statement statement{
        QStringLiteral("SELECT DISTINCT album_title FROM tracks WHERE album_title IS NOT NULL"), {}};
    narrow(statement, "genre_name", selection.genre);
    narrow(statement, "artist_name", selection.artist);
    statement.sql += QStringLiteral(" ORDER BY album_title");
    return statement;
}

ColumnBrowserQueries::Statement ColumnBrowserQueries::tracks(const ColumnSelection& selection) {
    // The condition that always holds gives narrow() a WHERE to extend. With a genre and an album
    // chosen, the text becomes "... WHERE 1=1 AND genre_name = ? AND album_title = ? ORDER BY
    // title_sort" with two parameters.
    Statement statement{QStringLiteral("SELECT * FROM tracks WHERE 1=1"), {}};
    narrow(statement, "genre_name", selection.genre);
    narrow(statement, "artist_name", selection.artist);
    narrow(statement, "album_title", selection.album);
    statement.sql += QStringLiteral(" ORDER BY title_sort");
    return statement;
}

QStringList ColumnBrowserQueries::readValues(DatabaseManager& db, const Statement& statement,
                                             const QString& column) {
    QStringList values;
    for (const DatabaseRow& row : db.query(statement.sql, statement.params)) {
        if (std::optional<QString> text = row.value(column).text()) {
            values << *text;
        }
    }
    return values;
}

QList<Track> ColumnBrowserQueries::readTracks(DatabaseManager& db, const Statement& statement) {
    return TrackDAO::tracksFromRows(db.query(statement.sql, statement.params));
}
