/*
 * Gives tests two ways into one library file: through DatabaseManager, and through the separate
 * sqlite3 program, which sees only what was committed. addTrack() writes through TrackDAO and
 * finds the id with scalar(). Both need an open database, so after close() reopen() has to come
 * first, while sqlite3() and libraryDump() need only the path.
 */
#include "support/TestLibrary.h"

#include "database/TrackDAO.h"
#include "shared/ThreadCheck.h"
#include "support/SpawnedProgram.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>

QString runSqlite3(const QString& file, const QString& sql) {
#if defined(VELMORA_THREAD_CHECK)
    // Both branches wait up to 30 seconds and return standard output alone, so an SQL error is not
    // told apart from an empty result.
    return QString::fromUtf8(spawnProgram(QStringLiteral("sqlite3"), {file, sql}, false, 30000).output)
        .trimmed();
#else
    QProcess process;
    process.start(QStringLiteral("sqlite3"), {file, sql});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
#endif
}

TestLibrary::TestLibrary() {
    db_ = std::make_unique<DatabaseManager>(path());
}

void TestLibrary::reopen() {
    // The old manager goes first; assigning directly would construct the new one while the old
    // still had the file open.
    db_.reset();
    db_ = std::make_unique<DatabaseManager>(path());
}

QString TestLibrary::sqlite3(const QString& sql) const {
    return runSqlite3(path(), sql);
}

QString TestLibrary::scalar(const QString& sql, const DatabaseParams& params) {
    const DatabaseRows rows = db_->query(sql, params);
    if (rows.isEmpty() || rows.first().isEmpty()) {
        return {};
    }
    const DatabaseValue value = rows.first().begin().value();
    if (auto i = value.integer()) {
        return QString::number(*i);
    }
    if (auto d = value.real()) {
        return QString::number(*d);
    }
    // A value with no integer, real or text form gives the word NULL, which keeps it distinct from
    // the empty string for no row.
    return value.text().value_or(QStringLiteral("NULL"));
}

AudioMetadata TestLibrary::metadata(const QString& name, const QString& title) {
    AudioMetadata m;
    m.filePath = QStringLiteral("/music/") + name + QStringLiteral(".flac");
    m.fileSize = 1000;
    m.duration = 180.5;
    m.dateModified = QDateTime::fromSecsSinceEpoch(1'600'000'000, Qt::UTC);
    m.title = title;
    return m;
}

std::int64_t TestLibrary::addTrack(const AudioMetadata& m) {
    if (!TrackDAO(*db_).insertTrack(m)) {
        return 0;
    }
    return scalar(QStringLiteral("SELECT id FROM tracks WHERE file_path = ?"), {m.filePath}).toLongLong();
}

QString TestLibrary::libraryDump() const {
    QString dump;
    for (const char* table :
         {"tracks", "albums", "artists", "genres", "composers", "playlists", "playlist_tracks",
          "play_history", "external_tracks", "external_playlist_tracks"}) {
        // The fixed row order lets two dumps be compared as plain strings.
        dump += sqlite3(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(QLatin1String(table))) + "\n";
    }
    return dump;
}

bool overwriteAPage(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        return false;
    }
    const qint64 pageSize = 4096;
    const qint64 pages = file.size() / pageSize;
    // At least five pages are needed. In a file of 10 pages, page index 5 is overwritten, at
    // offset 20480.
    if (pages <= 4) {
        return false;
    }
    return file.seek(pageSize * (pages / 2)) && file.write(QByteArray(pageSize, '\x5a')) == pageSize;
}
