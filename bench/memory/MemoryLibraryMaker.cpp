// The library of bench/program-memory.sh: `count` generated tracks (BenchLibrary's spread of artists
// and albums) whose files exist, each a hard link to a copy of one small audio file, in a library file as the
// scan leaves it: the folder listed and stamped as scanned after its tree was made, each row carrying
// the file's size and time. So the program's start-up scan and file check find nothing to do, as in an
// ordinary start of a library that has not changed.
// Usage: MemoryLibraryMaker <library file> <music folder> <count> <audio file>
#include "database/DatabaseManager.h"
#include "support/BenchLibrary.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include <unistd.h>

namespace {

// A file system limits the links of one file (65,000 on ext4): each source serves this many.
constexpr int kLinksPerSource = 50'000;

// The n-th copy of the audio file beside the music folder, all with one modification time.
std::optional<QString> source(const QString& audio, const QString& music, int n) {
    const QString copy = QStringLiteral("%1.sources/%2.%3").arg(music).arg(n).arg(QFileInfo(audio).suffix());
    QFile file(copy);
    if (!QDir().mkpath(QFileInfo(copy).path()) || !(file.exists() || QFile::copy(audio, copy)) ||
        !file.open(QIODevice::ReadWrite) ||
        !file.setFileTime(QDateTime::fromSecsSinceEpoch(1'600'000'000, Qt::UTC),
                          QFileDevice::FileModificationTime)) {
        return std::nullopt;
    }
    return copy;
}

bool placeFiles(QList<AudioMetadata>& tracks, const QString& music, const QString& audio) {
    QSet<QString> folders;
    QByteArray from;
    qint64 size = 0;
    QDateTime modified;
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        if (i % kLinksPerSource == 0) {
            const std::optional<QString> copy = source(audio, music, int(i / kLinksPerSource));
            if (!copy) {
                return false;
            }
            from = QFile::encodeName(*copy);
            const QFileInfo info(*copy);
            size = info.size();
            modified = info.lastModified().toUTC();
        }
        AudioMetadata& track = tracks[i];
        track.filePath = music + track.filePath.mid(QStringLiteral("/music").size());
        track.fileSize = size;
        track.dateModified = modified;
        const QString folder = QFileInfo(track.filePath).path();
        if (!folders.contains(folder)) {
            if (!QDir().mkpath(folder)) {
                return false;
            }
            folders.insert(folder);
        }
        // A link costs no space and keeps the time of its source.
        if (::link(from.constData(), QFile::encodeName(track.filePath).constData()) != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <library file> <music folder> <count> <audio file>\n", argv[0]);
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    const QString music = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
    QList<AudioMetadata> tracks = BenchLibrary::generateTracks(std::atoi(argv[3]));
    if (!placeFiles(tracks, music, QString::fromLocal8Bit(argv[4]))) {
        std::fprintf(stderr, "the music folder could not be made\n");
        return 1;
    }
    QDir().mkpath(QFileInfo(file).path());
    DatabaseManager db(file);
    if (db.openError()) {
        std::fprintf(stderr, "%s\n", qPrintable(*db.openError()));
        return 1;
    }
    BenchLibrary::importLikeScan(db, tracks);
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 + 1.0;
    const bool listed =
        db.execute(
              QStringLiteral("INSERT INTO library_paths (path, date_added, last_scanned) VALUES (?, ?, ?)"),
              {music, now, now})
            .ok();
    return listed && !db.damage() ? 0 : 1;
}
