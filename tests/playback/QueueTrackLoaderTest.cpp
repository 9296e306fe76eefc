/*
 * Loads a list of saved track ids from a real test database and checks that order and repeats
 * survive while unknown ids drop out.
 */
#include "database/TrackDAO.h"
#include "playback/QueueTrackLoader.h"
#include "support/TestLibrary.h"

#include <gtest/gtest.h>

namespace {
QStringList titles(const QList<Track>& tracks) {
    QStringList out;
    for (const auto& t : tracks) out << t.title;
    return out;
}
} // namespace

TEST(QueueTrackLoaderTest, KeepsTheSavedOrderAcrossChunksAndSkipsVanishedIds) {
    TestLibrary library;
    TrackDAO dao(library.db());
    // Slightly more than one chunk, so results from separate lookups have to be joined in the
    // right order.
    const int count = QueueTrackLoader::kChunkSize + 20;
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(dao.insertTrack(TestLibrary::metadata(QString::number(i), QString("T%1").arg(i))));
    }
    QList<std::int64_t> ids;
    // Descending, the reverse of insertion order, so rows returned in database order would fail.
    // Ids count from 1 but titles from 0, so id i carries the title T(i - 1).
    for (int i = count; i >= 1; --i) ids << i;
    ids.insert(3, 999999);
    ids.insert(5, -4); // an outside file no store knows
    ids << 7;          // the same track twice stays twice
    const QList<Track> loaded = QueueTrackLoader::load(library.db(), ids);
    // Of count + 3 requested ids the two unknown ones disappear, while the second 7 stays.
    ASSERT_EQ(loaded.size(), count + 1);
    EXPECT_EQ(loaded.first().id, count);
    EXPECT_EQ(loaded[count - 1].id, 1);
    EXPECT_EQ(loaded.last().id, 7);
    EXPECT_EQ(titles(loaded.mid(0, 2)), (QStringList{QString("T%1").arg(count - 1), QString("T%1").arg(count - 2)}));
}
