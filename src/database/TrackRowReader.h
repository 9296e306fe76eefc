#pragma once

#include "database/DatabaseValue.h"
#include "models/Track.h"

#include <QString>

#include <array>
#include <optional>

class SqliteStatement;

// The one mapping of a tracks row to a Track, from a DatabaseRow or straight from the current row of
// a statement. Nothing when a required column is missing or holds another kind of value; optional
// columns of another kind read as absent.
class TrackRowReader {
public:
    static std::optional<Track> fromRow(const DatabaseRow& row);

    // Reads the rows of one statement: the column positions are found at the first row.
    class StatementReader {
    public:
        std::optional<Track> read(const SqliteStatement& statement);

    private:
        std::array<int, 35> positions_{};
        bool located_ = false;
    };
};
