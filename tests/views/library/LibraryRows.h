#pragma once

#include "database/TrackDAO.h"
#include "support/TestLibrary.h"

#include <QList>

#include <cstdint>

// Test rows for the library pages, written in one transaction.
namespace LibraryRows {

// `count` tracks "/music/<artist>/<album>/<n>.flac", ten to an album, fifty albums to an artist.
inline void addNumbered(TestLibrary& lib, int count, int firstNumber = 0) {
    TrackDAO dao(lib.db());
    lib.db().dbQueue().sync([&] {
        lib.db().beginTransaction();
        for (int i = firstNumber; i < firstNumber + count; ++i) {
            const QString artist = QStringLiteral("Artist %1").arg(i / 500, 3, 10, QLatin1Char('0'));
            const QString album = QStringLiteral("Album %1").arg(i / 10, 4, 10, QLatin1Char('0'));
            AudioMetadata m = TestLibrary::metadata(QString::number(i), QStringLiteral("Song %1").arg(i));
            m.filePath = QStringLiteral("/music/%1/%2/%3.flac").arg(artist, album).arg(i);
            m.artist = artist;
            m.album = album;
            m.trackNumber = i % 10 + 1;
            (void)dao.insertTrack(m);
        }
        lib.db().commitTransaction();
    });
}

inline QList<std::int64_t> ids(const QList<Track>& tracks) {
    QList<std::int64_t> result;
    for (const Track& t : tracks) {
        result << t.id;
    }
    return result;
}

} // namespace LibraryRows
