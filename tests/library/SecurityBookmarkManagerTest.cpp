/*
 * Checks how folder bookmarks are recorded, restored, moved out of the preferences and renewed,
 * using a JSON store file in a temporary home. Building a manager already runs a restore, so its
 * lists of active and failed folders can be read straight away. A test plays a new launch by
 * making another manager over the same preferences and store file, often after moving or deleting
 * folders in between. What was saved is checked by decoding the file itself, apart from what the
 * manager reports.
 */
#include "library/SecurityBookmarkManager.h"

#include "platform/FolderBookmark.h"
#include "shared/Preferences.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

namespace {

using Store = SecurityBookmarkManager::BookmarkStore;

// Each test gets its own home, preferences and store. The helpers read the store file afresh at
// each call, so they show what is on disk at that moment and not what a manager holds in memory.
class SecurityBookmarkManagerTest : public ::testing::Test {
protected:
    QString folder(const QString& name) {
        const QString path = home_.workDir() + "/" + name;
        QDir().mkpath(path);
        return path;
    }
    QString storePath() const { return home_.dataHome() + "/Velmora/FolderBookmarks.json"; }
    // Can be called several times in a test; each manager shares prefs_ and the store path, so the
    // later one sees what the earlier one left behind.
    std::unique_ptr<SecurityBookmarkManager> makeManager() {
        return std::make_unique<SecurityBookmarkManager>(prefs_, storePath());
    }
    QByteArray storeFileText() const {
        QFile f(storePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A store file that is absent or cannot be decoded gives an empty map here, so a test that
    // must tell those cases apart has to look at the file itself.
    Store storedMap() const {
        return SecurityBookmarkManager::decodeStore(storeFileText()).value_or(Store{});
    }

    TempHome home_;
    // Must stay below home_, because members are initialised in order of declaration and this path
    // comes from home_.
    Preferences prefs_{home_.configHome() + "/prefs.json"};
};

// Same path, another inode: the new folder is made before the old one goes, so the number differs.
void replaceFolder(const QString& path) {
    ASSERT_TRUE(QDir().mkpath(path + ".new"));
    ASSERT_TRUE(QDir(path).removeRecursively());
    ASSERT_TRUE(QDir().rename(path + ".new", path));
}

} // namespace

TEST_F(SecurityBookmarkManagerTest, NothingStoredRestoresNothing) {
    auto manager = makeManager();
    EXPECT_TRUE(manager->loadBookmarkStore().isEmpty());
    EXPECT_TRUE(manager->failedBookmarkPaths().isEmpty());
    EXPECT_TRUE(manager->activeBookmarks().isEmpty());
    // The migration flag is set even when there was nothing to move.
    EXPECT_TRUE(prefs_.boolForKey(SecurityBookmarkManager::keychainMigrationKey));
}

TEST_F(SecurityBookmarkManagerTest, RestoreReportsMissingFoldersAndKeepsThem) {
    const QString present = folder("Present");
    const QString missing = folder("Missing");
    const QString replaced = folder("Replaced");
    {
        // This manager is gone before the folders change, so the next one has to work from the
        // stored file alone.
        auto manager = makeManager();
        for (const QString& path : {present, missing, replaced}) {
            ASSERT_TRUE(manager->recordBookmark(path).ok());
        }
        EXPECT_EQ(manager->activeBookmarks().size(), 3);
    }
    // Taken before the folder is replaced, to prove below that the stored bytes really changed.
    const QByteArray oldReplacedBookmark = storedMap().value(replaced);
    ASSERT_TRUE(QDir(missing).removeRecursively());
    replaceFolder(replaced);
    // Confirms the setup: the old bookmark still resolves by its path, but is marked stale because
    // another folder now stands there.
    ASSERT_TRUE(FolderBookmark::resolve(oldReplacedBookmark)->stale);

    auto manager = makeManager();
    EXPECT_EQ(manager->failedBookmarkPaths(), QStringList{missing});
    EXPECT_TRUE(manager->activeBookmarks().contains(present));
    EXPECT_TRUE(manager->activeBookmarks().contains(replaced));
    EXPECT_FALSE(manager->activeBookmarks().contains(missing));

    const Store stored = storedMap();
    // The missing folder is reported as failed yet keeps its entry, so it can be restored if it
    // returns.
    EXPECT_EQ(stored.keys(), (QStringList{missing, present, replaced}));
    // The stale entry was made afresh for the folder now at that path.
    EXPECT_NE(stored.value(replaced), oldReplacedBookmark);
    EXPECT_FALSE(FolderBookmark::resolve(stored.value(replaced))->stale);
}

TEST_F(SecurityBookmarkManagerTest, AFolderThatComesBackIsRestoredAtTheNextLaunch) {
    const QString disk = folder("Disk");
    makeManager()->recordBookmark(disk);
    // Renaming stands in for unmounting: the path disappears, but the folder itself survives and
    // can come back under its old name.
    ASSERT_TRUE(QDir().rename(disk, disk + ".unmounted"));
    EXPECT_EQ(makeManager()->failedBookmarkPaths(), QStringList{disk});

    ASSERT_TRUE(QDir().rename(disk + ".unmounted", disk));
    auto manager = makeManager();
    EXPECT_TRUE(manager->failedBookmarkPaths().isEmpty());
    EXPECT_EQ(manager->activeBookmarks(), QStringList{disk});
}

// Follows the failure list through four restores: {first} from the constructor, {first, second}
// after a pass with keep, the same after a pass over a deleted store, and empty after a plain
// restore.
TEST_F(SecurityBookmarkManagerTest, ASecondPassCanKeepTheFailuresOfTheFirst) {
    const QString first = folder("GoneBeforeLaunch");
    const QString second = folder("GoneBetweenPasses");
    {
        auto manager = makeManager();
        ASSERT_TRUE(manager->recordBookmark(first).ok());
        ASSERT_TRUE(manager->recordBookmark(second).ok());
    }
    ASSERT_TRUE(QDir(first).removeRecursively());
    auto manager = makeManager();
    // The second folder still exists at this point, so any later mention of it must come from the
    // second pass.
    ASSERT_EQ(manager->failedBookmarkPaths(), QStringList{first});

    // Start-up's second pass adds what it finds to the first pass's list, each folder once.
    ASSERT_TRUE(QDir(second).removeRecursively());
    manager->restoreAllBookmarks(SecurityBookmarkManager::EarlierFailures::keep);
    EXPECT_EQ(manager->failedBookmarkPaths(), (QStringList{first, second}));

    // Even a pass that finds nothing stored keeps what the earlier one found missing.
    ASSERT_TRUE(QFile::remove(storePath()));
    manager->restoreAllBookmarks(SecurityBookmarkManager::EarlierFailures::keep);
    EXPECT_EQ(manager->failedBookmarkPaths(), (QStringList{first, second}));

    // A plain restore starts over.
    manager->restoreAllBookmarks();
    EXPECT_TRUE(manager->failedBookmarkPaths().isEmpty());
}

TEST_F(SecurityBookmarkManagerTest, AFolderBackByTheSecondPassIsNoLongerReportedLost) {
    const QString late = folder("MountedLate");
    {
        auto manager = makeManager();
        ASSERT_TRUE(manager->recordBookmark(late).ok());
    }
    const QString aside = late + "-unmounted";
    ASSERT_TRUE(QDir().rename(late, aside));
    auto manager = makeManager();
    ASSERT_EQ(manager->failedBookmarkPaths(), QStringList{late});

    ASSERT_TRUE(QDir().rename(aside, late));
    // Keep does not mean that an old failure stays whatever happens: a folder that resolves in
    // this pass leaves the failed list and becomes active.
    manager->restoreAllBookmarks(SecurityBookmarkManager::EarlierFailures::keep);
    EXPECT_TRUE(manager->failedBookmarkPaths().isEmpty());
    EXPECT_EQ(manager->activeBookmarks(), QStringList{late});
}

// The path exists again but is no folder, which counts as a failure just like a missing path. The
// entry stays in the store here too.
TEST_F(SecurityBookmarkManagerTest, AFileInPlaceOfTheFolderFailsToResolve) {
    const QString path = folder("Music");
    makeManager()->recordBookmark(path);
    ASSERT_TRUE(QDir(path).removeRecursively());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    auto manager = makeManager();
    EXPECT_EQ(manager->failedBookmarkPaths(), QStringList{path});
    EXPECT_TRUE(storedMap().contains(path));
}

TEST_F(SecurityBookmarkManagerTest, StoreFileIsOwnerOnly) {
    makeManager()->recordBookmark(folder("Music"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(storePath()).constData(), &st), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions: read and write
    // for the owner, nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SecurityBookmarkManagerTest, PreferencesCopyMovesIntoTheStoreOnce) {
    const QString music = folder("Music");
    Store old;
    // The folder must exist before this line, since the result of create is dereferenced without a
    // check.
    old.insert(music, *FolderBookmark::create(music));
    prefs_.setBytes(SecurityBookmarkManager::bookmarksKey, SecurityBookmarkManager::encodeStore(old));

    auto manager = makeManager();
    // The move has three effects: the preferences copy is gone, the flag is set, and the store
    // file holds the same map. The moved bookmark is also active in this same launch.
    EXPECT_FALSE(prefs_.contains(SecurityBookmarkManager::bookmarksKey));
    EXPECT_TRUE(prefs_.boolForKey(SecurityBookmarkManager::keychainMigrationKey));
    EXPECT_EQ(storedMap(), old);
    EXPECT_EQ(manager->activeBookmarks(), QStringList{music});
}

// Bytes that cannot be decoded are left where they were and no store file is written, but the flag
// is set all the same.
TEST_F(SecurityBookmarkManagerTest, UndecodablePreferencesCopyStaysAndStillSetsTheFlag) {
    prefs_.setBytes(SecurityBookmarkManager::bookmarksKey, "not json");
    auto manager = makeManager();
    EXPECT_EQ(prefs_.bytesValue(SecurityBookmarkManager::bookmarksKey), QByteArray("not json"));
    EXPECT_TRUE(prefs_.boolForKey(SecurityBookmarkManager::keychainMigrationKey));
    EXPECT_TRUE(manager->loadBookmarkStore().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(storePath()));
}

TEST_F(SecurityBookmarkManagerTest, AnEmptyStoreFileHidesThePreferencesCopy) {
    const QString music = folder("Music");
    Store old;
    old.insert(music, *FolderBookmark::create(music));
    // With the flag already set, the copy written next is not moved into the store at launch, so
    // the test can see it being read in place.
    prefs_.setBool(SecurityBookmarkManager::keychainMigrationKey, true);
    prefs_.setBytes(SecurityBookmarkManager::bookmarksKey, SecurityBookmarkManager::encodeStore(old));
    // Until the file exists, the preferences copy is the store.
    EXPECT_EQ(makeManager()->loadBookmarkStore(), old);

    QDir().mkpath(QFileInfo(storePath()).path());
    QFile file(storePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // An empty object is a valid store with no entries. Its presence alone decides which source is
    // read, so the bookmark in the preferences no longer shows.
    file.write("{}");
    file.close();
    auto manager = makeManager();
    EXPECT_TRUE(manager->loadBookmarkStore().isEmpty());
    EXPECT_TRUE(manager->activeBookmarks().isEmpty());
}

TEST_F(SecurityBookmarkManagerTest, RemoveStopsAccessAndRewritesTheStore) {
    const QString a = folder("A");
    const QString b = folder("B");
    auto manager = makeManager();
    manager->recordBookmark(a);
    manager->recordBookmark(b);
    manager->removeBookmark(a);
    EXPECT_EQ(manager->activeBookmarks(), QStringList{b});
    EXPECT_EQ(storedMap().keys(), QStringList{b});

    // Unknown paths still rewrite the store, unchanged: a hand-spaced file comes back compact.
    const QByteArray compact = storeFileText();
    QFile file(storePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The copy is needed because replace changes the array it is called on, and compact must stay
    // as it was for the comparison below.
    file.write(QByteArray(compact).replace(":", " : "));
    file.close();
    manager->removeBookmark("/not/known");
    // Equal bytes prove that the file was written again: had the call done nothing, the added
    // spaces would still be there.
    EXPECT_EQ(storeFileText(), compact);
}

TEST_F(SecurityBookmarkManagerTest, StoreTextEscapesSolidusAndDecodesBack) {
    Store store;
    // The length is given because the bytes are not text. In standard Base64 they read //4v, so
    // the value contains solidi as well as the key.
    store.insert("/music/a", QByteArray("\xff\xfe/", 3));
    const QByteArray json = SecurityBookmarkManager::encodeStore(store);
    EXPECT_FALSE(json.contains("\"/music")) << json.constData();
    EXPECT_TRUE(json.contains("\\/music\\/a")) << json.constData();
    EXPECT_EQ(SecurityBookmarkManager::decodeStore(json), store);
    EXPECT_EQ(SecurityBookmarkManager::encodeStore({}), QByteArray("{}"));
}

TEST_F(SecurityBookmarkManagerTest, DecodingPassesOverDamagedMembersOnly) {
    // The bookmark under /b is a number and the one under /c is not Base64; both are dropped
    // without spooling the rest. YWJj is Base64 for abc.
    const auto decoded = SecurityBookmarkManager::decodeStore(R"({"/a":"YWJj","/b":3,"/c":"###","/d":""})");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->keys(), (QStringList{"/a", "/d"}));
    EXPECT_EQ(decoded->value("/a"), QByteArray("abc"));
    // An array at the top level or text that breaks off gives no map at all, which callers can
    // tell apart from an empty one.
    EXPECT_FALSE(SecurityBookmarkManager::decodeStore("[]"));
    EXPECT_FALSE(SecurityBookmarkManager::decodeStore("{"));
}

TEST_F(SecurityBookmarkManagerTest, LaterLeavesEverythingAsItWas) {
    auto manager = makeManager();
    QString shownTitle;
    bool called = false;
    manager->promptReadWriteReauthorization(
        {folder("Music")},
        [&](const SecurityBookmarkManager::Alert& alert) {
            shownTitle = alert.title;
            EXPECT_EQ(alert.buttons, (QStringList{"Update Now", "Later"}));
            // The answer is an index into alert.buttons, so 1 is "Later".
            return 1;
        },
        [&](bool updated, const QStringList&) {
            called = true;
            EXPECT_FALSE(updated);
        });
    EXPECT_TRUE(called);
    EXPECT_EQ(shownTitle, "Update Folder Access");
    // The flag stays unset after "Later", and the folder offered was not recorded.
    EXPECT_FALSE(prefs_.contains(SecurityBookmarkManager::bookmarkMigrationKey));
    EXPECT_TRUE(manager->activeBookmarks().isEmpty());
}

TEST_F(SecurityBookmarkManagerTest, UpdateNowChecksEachFolderForWriting) {
    const QString writable = folder("Writable");
    // Never created, so the check for writing has to fail for it.
    const QString gone = home_.workDir() + "/Gone";
    auto manager = makeManager();
    QStringList readOnly;
    bool updated = false;
    manager->promptReadWriteReauthorization(
        {writable, gone}, [](const SecurityBookmarkManager::Alert&) { return 0; },
        [&](bool ok, const QStringList& paths) {
            updated = ok;
            readOnly = paths;
        });
    // One failing folder does not make the whole update fail: the callback still gets true, with
    // that folder in the list. Only the writable one is recorded, and the flag is set.
    EXPECT_TRUE(updated);
    EXPECT_EQ(readOnly, QStringList{gone});
    EXPECT_EQ(manager->activeBookmarks(), QStringList{writable});
    EXPECT_EQ(storedMap().keys(), QStringList{writable});
    EXPECT_TRUE(prefs_.boolForKey(SecurityBookmarkManager::bookmarkMigrationKey));
}
