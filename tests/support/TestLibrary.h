#pragma once

#include "database/DatabaseManager.h"
#include "models/AudioMetadata.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A real library file in a fresh temporary folder, opened through DatabaseManager.
class TestLibrary {
public:
    TestLibrary();
    QString path() const { return dir_.filePath(QStringLiteral("Velmora.sqlite")); }
    QString dirPath() const { return dir_.path(); }
    DatabaseManager& db() { return *db_; }
    // Closes and opens the file again, as a second start of the program does.
    void reopen();
    void close() { db_.reset(); }

    // Runs the sqlite3 program on the file and returns its standard output, trimmed.
    QString sqlite3(const QString& sql) const;
    // Single value of a query (text form), empty when there is no row.
    QString scalar(const QString& sql, const DatabaseParams& params = {});

    // Stores the file through TrackDAO and returns its track id (0 when it was not stored).
    std::int64_t addTrack(const AudioMetadata& metadata);
    std::int64_t addTrack(const QString& name, const QString& title) {
        return addTrack(metadata(name, title));
    }
    // Every row of the library tables, as sqlite3 prints them: for "nothing changed" checks.
    QString libraryDump() const;

    // Metadata of a plain file at /music/<name>.flac with the given title.
    static AudioMetadata metadata(const QString& name, const QString& title);

private:
    QTemporaryDir dir_;
    std::unique_ptr<DatabaseManager> db_;
};

// Overwrites one page in the middle of a closed library file, as a failing disk does; the first page,
// with the schema, stays intact. False when the file is too small to have such a page.
bool overwriteAPage(const QString& file);

// Runs the sqlite3 program on any file.
QString runSqlite3(const QString& file, const QString& sql);
