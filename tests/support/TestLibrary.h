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
    // Single value of a query on the queue (text form), empty when there is no row.
    QString scalar(const QString& sql, const DatabaseParams& params = {});

    // Metadata of a plain file at /music/<name>.flac with the given title.
    static AudioMetadata metadata(const QString& name, const QString& title);

private:
    QTemporaryDir dir_;
    std::unique_ptr<DatabaseManager> db_;
};

// Runs the sqlite3 program on any file.
QString runSqlite3(const QString& file, const QString& sql);
