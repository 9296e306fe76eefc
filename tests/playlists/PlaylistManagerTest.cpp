/*
 * Runs the playlist manager against a test library database and compares stored rows, logged
 * change events and the undo stack with what each operation should leave. Writes run on a playlist
 * queue and report back later, so a test first waits for a callback, an undo count or a drained
 * queue, and only then reads the results. Each test gets its own library, undo stack, manager and
 * event log from the fixture. Failures are forced with SQLite triggers that refuse a statement,
 * and busy periods by blocking the database queue with a semaphore or a held transaction.
 */
#include "playlists/PlaylistManager.h"
#include "PlaylistEvents.h"
#include "playlists/UndoRedoManager.h"
#include "shared/DispatchQueue.h"
#include "support/HeldWriteTransaction.h"
#include "support/QtPrinters.h"
#include "support/TestLibrary.h"

#include <QSemaphore>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace {

class PlaylistManagerTest : public ::testing::Test {
protected:
    // Leaves tracks[i] holding the id of the track titled "t" plus i, so "t2@1" in an expected
    // string means tracks[2] at position 1.
    void SetUp() override {
        for (int i = 0; i < 5; ++i) {
            tracks << lib.addTrack(QString::number(i), QString("t%1").arg(i));
        }
    }
    // Waits for a queued operation's callback.
    template <class R> R await(std::optional<R>& slot) {
        // qWaitFor keeps the event loop running while it polls, so callbacks delivered on the main
        // thread can arrive. The slot is a local of the caller that the callback captured by
        // reference, so the caller has to stay here until it is filled.
        EXPECT_TRUE(QTest::qWaitFor([&] { return slot.has_value(); }, 10000));
        return *slot;
    }
    PlaylistResult<Playlist> create(const QString& name, bool smart = false,
                                    std::optional<QString> criteria = std::nullopt) {
        std::optional<PlaylistResult<Playlist>> result;
        manager.createPlaylist(name, smart, criteria, [&](const PlaylistResult<Playlist>& r) {
            // Goes into the same log as the manager's events, which lets a test check whether the
            // announcement came before or after the callback.
            events.log << QStringLiteral("callback");
            result = r;
        });
        return await(result);
    }
    PlaylistResult<> addTracks(const QList<std::int64_t>& ids, std::int64_t playlist) {
        std::optional<PlaylistResult<>> result;
        manager.addTracks(ids, playlist, [&](const PlaylistResult<>& r) { result = r; });
        return await(result);
    }
    PlaylistResult<> deletePlaylist(std::int64_t playlist) {
        std::optional<PlaylistResult<>> result;
        manager.deletePlaylist(playlist, [&](const PlaylistResult<>& r) { result = r; });
        return await(result);
    }
    // Undo and Redo return at once: their writes land on the playlist queue, their notices after.
    void undoAndWait() {
        undo.undoStack().undo();
        settle();
    }
    void redoAndWait() {
        undo.undoStack().redo();
        settle();
    }
    // The empty sync returns once the writes queued before it have run; only then can their
    // notices be waited for. In the opposite order a notice from a write still in the queue would
    // be missed.
    void settle() {
        manager.playlistQueue().sync([] {});
        PlaylistEvents::settle();
    }
    // "title@position" in playlist order, and the stored count.
    QString entries(std::int64_t playlist) {
        // The inner ORDER BY fixes the order in which group_concat sees the rows. Positions are
        // printed as stored, so gaps stay visible, as in "t0@0 t3@3 #2". The number after # comes
        // from the playlist's own column, not from counting rows, so a count that drifted from its
        // rows shows up.
        return lib.scalar("SELECT group_concat(t.title || '@' || pt.position, ' ') FROM (SELECT * FROM "
                          "playlist_tracks WHERE playlist_id = ? ORDER BY position) pt "
                          "JOIN tracks t ON t.id = pt.track_id",
                          {playlist}) +
               " #" + lib.scalar("SELECT track_count FROM playlists WHERE id = ?", {playlist});
    }
    // Makes a playlist holding all five tracks at positions 0 to 4 and returns its id.
    std::int64_t filledPlaylist(const QString& name, bool smart = false,
                                std::optional<QString> criteria = std::nullopt) {
        const PlaylistResult<Playlist> made = create(name, smart, criteria);
        EXPECT_TRUE(made.ok());
        EXPECT_TRUE(addTracks(tracks, made.value().id).ok());
        // Drops the events of the setup itself, so a test that starts from here sees only what its
        // own calls announce.
        events.log.clear();
        return made.value().id;
    }

    // The order of these members matters: the manager is built from the library's database and the
    // undo manager, so both must be constructed before it and destroyed after it.
    TestLibrary lib;
    UndoRedoManager undo;
    PlaylistManager manager{lib.db(), undo};
    PlaylistEvents events;
    QList<std::int64_t> tracks;
};

TEST_F(PlaylistManagerTest, CreateChecksBlankAndDuplicateNames) {
    const QString cafeNfc = QString::fromUtf8("Caf\u00e9");
    const QString cafeNfd = QString::fromUtf8("Cafe\u0301");
    // An empty existing name means the table starts empty; no error means the creation has to
    // succeed.
    struct Case {
        QString existing;
        QString name;
        std::optional<PlaylistError> error;
    };
    // Blank covers more than ASCII spaces: the third name is made of a tab, a no-break space,
    // Unicode line separators and line ends. Names clash regardless of case and of composed or
    // decomposed accents, but blanks still count, so " Rock" may stand beside "Rock".
    const Case cases[] = {
        {"", "   ", PlaylistError::invalidName},
        {"", "", PlaylistError::invalidName},
        {"", QString::fromUtf8("\t\u00a0\u2028\u0085\r\n"), PlaylistError::invalidName},
        {"Rock", "rock", PlaylistError::duplicateName},
        {"Rock", " Rock", std::nullopt},
        {cafeNfc, cafeNfd, PlaylistError::duplicateName},
        {QString::fromUtf8("STRASSE"), QString::fromUtf8("strasse"), PlaylistError::duplicateName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        (void)lib.db().execute("DELETE FROM playlists");
        if (!c.existing.isEmpty()) {
            ASSERT_TRUE(create(c.existing).ok());
        }
        const QString before = lib.sqlite3("SELECT name FROM playlists ORDER BY id");
        // Creating the existing playlist logged an event and a callback of its own, which must not
        // be counted for the name under test.
        events.log.clear();
        const PlaylistResult<Playlist> result = create(c.name);
        PlaylistEvents::settle();
        if (c.error) {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error(), *c.error);
            // A refused name still gets its callback, but no playlistsChanged event.
            EXPECT_EQ(events.log, QStringList{"callback"});
            EXPECT_EQ(lib.sqlite3("SELECT name FROM playlists ORDER BY id"), before);
            continue;
        }
        ASSERT_TRUE(result.ok());
        const Playlist& p = result.value();
        EXPECT_EQ(p.name, c.name) << "stored as passed, blanks included";
        EXPECT_EQ(lib.scalar("SELECT name FROM playlists WHERE id = ?", {p.id}), c.name);
        // The announcement comes first, so by the time a caller's callback runs, listeners have
        // already heard of the new playlist.
        EXPECT_EQ(events.log, QStringList({QString("playlistsChanged created %1").arg(p.id), "callback"}));
        // A new playlist has not been modified yet, so both dates must be the same instant and not
        // two separate readings of the clock.
        EXPECT_EQ(p.dateCreated, p.dateModified);
        EXPECT_LT(qAbs(p.dateCreated.secsTo(QDateTime::currentDateTimeUtc())), 60);
    }
}

// Plain and smart playlists share one set of names, so the smart "Faves" blocks a plain "faves".
TEST_F(PlaylistManagerTest, AnySmartPlaylistNameCountsAsTaken) {
    ASSERT_TRUE(create("Faves", true, QString("{}")).ok());
    const PlaylistResult<Playlist> again = create("faves");
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(playlistErrorDescription(again.error()), "A playlist with this name already exists");
}

TEST_F(PlaylistManagerTest, AddTracksSkipsMissingIdsAndKeepsExistingEntries) {
    const std::int64_t id = create("Mix").value().id;
    ASSERT_TRUE(addTracks({tracks[1]}, id).ok());
    events.log.clear();
    // Of the four ids, 99999 has no track and tracks[1] already sits at 0. The other two are
    // appended in the order given, at 1 and 2, and the call still succeeds.
    const PlaylistResult<> added = addTracks({tracks[0], 99999, tracks[1], tracks[2]}, id);
    ASSERT_TRUE(added.ok());
    EXPECT_EQ(entries(id), "t1@0 t0@1 t2@2 #3");
    // The event repeats the ids as requested, including the missing and the already present one,
    // so a listener cannot take it as the list of rows added.
    EXPECT_EQ(events.log, QStringList(QString("playlistContentChanged tracks_added %1 [%2,99999,%3,%4]")
                                          .arg(id)
                                          .arg(tracks[0])
                                          .arg(tracks[1])
                                          .arg(tracks[2])));
}

TEST_F(PlaylistManagerTest, QuittingWaitsForTheQueuedWrites) {
    const std::int64_t id = create("Mix").value().id;
    QSemaphore release;
    // Occupies the database queue, so the write requested next cannot finish before the semaphore
    // is released.
    lib.db().dbQueue().async([&] { release.acquire(); });
    manager.addTracks(tracks, id);
    // The release has to come from another thread, because the main thread is blocked inside
    // finishWrites by then.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        release.release();
    });
    manager.finishWrites();
    releaser.join();
    EXPECT_EQ(entries(id), "t0@0 t1@1 t2@2 t3@3 t4@4 #5") << "written before finishWrites returned";
    PlaylistEvents::settle(); // its announcement is delivered here, not in the next test
}

TEST_F(PlaylistManagerTest, MissingPlaylistsAreNotFoundAndNothingIsPosted) {
    const QString before = lib.libraryDump();
    const PlaylistResult<> added = addTracks({tracks[0]}, 4242);
    const PlaylistResult<> deleted = deletePlaylist(4242);
    // This call hands back no result, so its failure is judged only by the empty log, the empty
    // undo stack and the unchanged dump.
    manager.deletePlaylistWithUndo(4242);
    // Without a callback to wait for, draining the queue is what makes the checks below
    // meaningful; otherwise they could pass before the deletion was even tried.
    manager.playlistQueue().sync([] {});
    PlaylistEvents::settle();
    ASSERT_FALSE(added.ok());
    ASSERT_FALSE(deleted.ok());
    EXPECT_EQ(added.error(), PlaylistError::notFound);
    EXPECT_EQ(deleted.error(), PlaylistError::notFound);
    EXPECT_EQ(events.log, QStringList());
    EXPECT_EQ(undo.undoStack().count(), 0);
    EXPECT_EQ(lib.libraryDump(), before);
}

TEST_F(PlaylistManagerTest, RemoveTrackUndoPutsItBackAndRedoRemovesItAgain) {
    const std::int64_t id = filledPlaylist("Five");
    manager.removeTrack(tracks[2], id);
    // The undo entry is pushed only after the removal has been written, so waiting for it also
    // waits for the write.
    ASSERT_TRUE(QTest::qWaitFor([&] { return undo.undoStack().count() == 1; }, 5000));
    // Removing an entry leaves a hole at its position; the later entries are not renumbered.
    EXPECT_EQ(entries(id), "t0@0 t1@1 t3@3 t4@4 #4");
    EXPECT_EQ(undo.undoStack().undoText(), "Remove Track");
    const QString removed = QString("playlistContentChanged track_removed %1 %2").arg(id).arg(tracks[2]);
    EXPECT_EQ(events.log, QStringList(removed));

    undoAndWait();
    // The track returns to its old position 2 and the entries after it move up by one, t3 from 3
    // to 4 and t4 from 4 to 5. The old hole is not reused, so the order is restored but not the
    // exact numbers.
    EXPECT_EQ(entries(id), "t0@0 t1@1 t2@2 t3@4 t4@5 #5");
    EXPECT_EQ(events.log.last(), QString("playlistContentChanged track_added %1 %2").arg(id).arg(tracks[2]));
    EXPECT_EQ(undo.undoStack().redoText(), "Remove Track");

    redoAndWait();
    EXPECT_EQ(entries(id), "t0@0 t1@1 t3@4 t4@5 #4");
    EXPECT_EQ(events.log.last(), removed);
    // The redo ran the existing entry again and did not push a second one.
    EXPECT_EQ(undo.undoStack().count(), 1);
}

TEST_F(PlaylistManagerTest, RemovingATrackThatIsNotThereDoesNothing) {
    const std::int64_t id = create("Two").value().id;
    ASSERT_TRUE(addTracks({tracks[0], tracks[1]}, id).ok());
    events.log.clear();
    const QString before = lib.libraryDump();
    manager.removeTrack(tracks[3], id);
    // A removal that finds nothing gives no callback, event or undo entry, so the drained queue is
    // the only sign that it has run.
    manager.playlistQueue().sync([] {});
    PlaylistEvents::settle();
    EXPECT_EQ(events.log, QStringList());
    EXPECT_EQ(undo.undoStack().count(), 0);
    EXPECT_EQ(lib.libraryDump(), before);
}

TEST_F(PlaylistManagerTest, DeleteWithUndoRecreatesUnderANewIdAndRedoDeletesThatOne) {
    const QString criteria = R"({"matchAll":true,"orderBy":"title_asc","rules":[]})";
    const std::int64_t id = filledPlaylist("Smart", true, criteria);
    (void)lib.db().execute("UPDATE playlists SET date_created = 1000.5 WHERE id = ?", {id});
    // Leaves a hole at position 1 before the deletion, which shows below whether the re-created
    // playlist keeps its gaps.
    manager.removeTrack(tracks[1], id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return undo.undoStack().count() == 1; }, 5000));
    events.log.clear();

    manager.deletePlaylistWithUndo(id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return undo.undoStack().count() == 2; }, 5000));
    EXPECT_EQ(lib.scalar("SELECT COUNT(*) FROM playlist_tracks WHERE playlist_id = ?", {id}), "0");
    EXPECT_EQ(undo.undoStack().undoText(), "Delete Playlist");
    EXPECT_EQ(events.log, QStringList(QString("playlistsChanged deleted %1").arg(id)));

    // A playlist of the same name made meanwhile does not stop the undo.
    ASSERT_TRUE(create("Smart").ok());
    undoAndWait();
    // The playlist made meanwhile has a newer id than the deleted one too. The highest id belongs
    // to the re-created playlist because it was inserted last.
    const std::int64_t second = lib.scalar("SELECT MAX(id) FROM playlists").toLongLong();
    EXPECT_GT(second, id);
    EXPECT_EQ(events.log.last(), QString("playlistsChanged created %1").arg(second));
    // The creation date, with its fraction, and the smart criteria come back from the deleted
    // playlist and are not set anew.
    EXPECT_EQ(lib.sqlite3(QString("SELECT name, date_created, is_smart_playlist, smart_criteria, track_count "
                                  "FROM playlists WHERE id = %1")
                              .arg(second)),
              "Smart|1000.5|1|" + criteria + "|4");
    // Re-creation numbers the entries from 0 without gaps: t2, t3 and t4 were at 2, 3 and 4 before
    // the deletion and are now at 1, 2 and 3.
    EXPECT_EQ(entries(second), "t0@0 t2@1 t3@2 t4@3 #4");

    // The redo has to follow the playlist to its second id, since the id it first deleted no
    // longer exists.
    redoAndWait();
    EXPECT_EQ(lib.scalar("SELECT COUNT(*) FROM playlists WHERE id = ?", {second}), "0");
    EXPECT_EQ(events.log.last(), QString("playlistsChanged deleted %1").arg(second));
    undoAndWait();
    const std::int64_t third = lib.scalar("SELECT MAX(id) FROM playlists").toLongLong();
    EXPECT_GT(third, second);
    EXPECT_EQ(entries(third), "t0@0 t2@1 t3@2 t4@3 #4");
}

// The removal was recorded against the playlist's first id; undoing the deletion gave it another.
TEST_F(PlaylistManagerTest, AnEditRecordedBeforeAnUndoneDeletionReachesTheRecreatedPlaylist) {
    const std::int64_t id = filledPlaylist("Five");
    manager.removeTrack(tracks[2], id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return undo.undoStack().count() == 1; }, 5000));
    manager.deletePlaylistWithUndo(id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return undo.undoStack().count() == 2; }, 5000));

    undoAndWait(); // the deletion
    const std::int64_t again = lib.scalar("SELECT MAX(id) FROM playlists").toLongLong();
    ASSERT_NE(again, id);
    undoAndWait(); // the removal
    // The re-created playlist had t3 and t4 closed up at 2 and 3. Putting t2 back at 2 moves them
    // to 3 and 4, which happens to give the original numbering.
    EXPECT_EQ(entries(again), "t0@0 t1@1 t2@2 t3@3 t4@4 #5");
    EXPECT_EQ(undo.undoStack().index(), 0) << "neither entry was dropped as failed";

    redoAndWait();
    EXPECT_EQ(entries(again), "t0@0 t1@1 t3@3 t4@4 #4");
    redoAndWait(); // deletes it again; a second undo re-creates it under a third id
    // The first undo brings the playlist back under the third id and the second restores the track
    // there, so the removal has to follow two changes of id.
    undoAndWait();
    undoAndWait();
    const std::int64_t third = lib.scalar("SELECT MAX(id) FROM playlists").toLongLong();
    EXPECT_EQ(entries(third), "t0@0 t1@1 t2@2 t3@3 t4@4 #5");
}

// A main-thread edit made while an import's transaction holds the database queue: the window goes on
// (the main queue runs), nothing is announced before it is written, and the edits land in order after.
TEST_F(PlaylistManagerTest, MainThreadEditsDoNotWaitForABusyDatabaseAndLandInOrderAfter) {
    const std::int64_t id = filledPlaylist("Five");
    const std::int64_t other = filledPlaylist("Other");
    QSemaphore release;
    // Atomic because the block on the database queue writes it while the main thread reads it.
    std::atomic<bool> heldUntilTimeOut{false};
    // The time limit keeps a manager that blocks the main thread from hanging the test: after 20
    // seconds the queue frees itself and the flag records that nobody released it.
    lib.db().dbQueue().async([&] { heldUntilTimeOut = !release.tryAcquire(1, 20000); });
    manager.removeTrack(tracks[2], id);
    manager.removeTrack(tracks[0], id);
    manager.deletePlaylistWithUndo(other);
    bool mainQueueRan = false;
    // This block can run only when the main thread gets back to its event loop, so it shows that
    // none of the three edits above is holding that thread.
    DispatchQueue::main().async([&] { mainQueueRan = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return mainQueueRan; }, 5000));
    EXPECT_EQ(events.log, QStringList()) << "announced before it was written";
    EXPECT_EQ(undo.undoStack().count(), 0);
    release.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return undo.undoStack().count() == 3; }, 10000));
    EXPECT_FALSE(heldUntilTimeOut) << "an edit waited for the database on the main thread";
    // Both removals leave their holes, at 2 and at 0, so the remaining tracks keep positions 1, 3
    // and 4.
    EXPECT_EQ(entries(id), "t1@1 t3@3 t4@4 #3");
    EXPECT_EQ(lib.scalar("SELECT COUNT(*) FROM playlists WHERE id = ?", {other}), "0");
    EXPECT_EQ(events.log,
              (QStringList{QString("playlistContentChanged track_removed %1 %2").arg(id).arg(tracks[2]),
                           QString("playlistContentChanged track_removed %1 %2").arg(id).arg(tracks[0]),
                           QString("playlistsChanged deleted %1").arg(other)}));
    EXPECT_EQ(undo.undoStack().undoText(), "Delete Playlist");

    // Undo, too, returns at once while an import's transaction holds the queue.
    events.log.clear();
    {
        HeldWriteTransaction held(lib.db());
        undo.undoStack().undo();
        undo.undoStack().undo();
        undo.undoStack().undo();
        mainQueueRan = false;
        DispatchQueue::main().async([&] { mainQueueRan = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return mainQueueRan; }, 5000));
        EXPECT_EQ(events.log, QStringList()) << "announced before it was written";
        // The stack index moves at once, while the writes behind the three undos are still
        // waiting.
        EXPECT_EQ(undo.undoStack().index(), 0);
        EXPECT_TRUE(held.releaseAndCommit()) << "an undo waited for the database on the main thread";
    }
    settle();
    const std::int64_t again = lib.scalar("SELECT MAX(id) FROM playlists").toLongLong();
    // Undo runs backwards through the edits: the deleted playlist first, then the track removed
    // last, then the one removed first.
    EXPECT_EQ(events.log,
              (QStringList{QString("playlistsChanged created %1").arg(again),
                           QString("playlistContentChanged track_added %1 %2").arg(id).arg(tracks[0]),
                           QString("playlistContentChanged track_added %1 %2").arg(id).arg(tracks[2])}));
    // Sorted by title, so this checks which tracks are in the playlist, not where they sit.
    EXPECT_EQ(lib.scalar("SELECT group_concat(title, ' ') FROM (SELECT t.title FROM playlist_tracks pt "
                         "JOIN tracks t ON t.id = pt.track_id WHERE pt.playlist_id = ? ORDER BY t.title)",
                         {id}),
              "t0 t1 t2 t3 t4");
    // "Uncommitted" is the held transaction's playlist. Its place before "Other" in id order shows
    // that the re-creation was written after that transaction.
    EXPECT_EQ(lib.scalar("SELECT group_concat(name) FROM (SELECT name FROM playlists ORDER BY id)"),
              "Five,Uncommitted,Other");
    EXPECT_EQ(undo.undoStack().index(), 0) << "no entry was dropped as failed";
}

// The write behind an undo fails after undo() returned: the entry is dropped when the stack next
// reaches it, and the redo that reaches it writes nothing.
TEST_F(PlaylistManagerTest, AnUndoWhoseWriteFailsIsDroppedFromTheStack) {
    const std::int64_t id = filledPlaylist("Five");
    manager.removeTrack(tracks[1], id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return undo.undoStack().count() == 1; }, 5000));
    // Undoing a removal has to insert a row, so refusing inserts makes exactly that write fail.
    ASSERT_TRUE(lib.db().execute(
        "CREATE TRIGGER refuse BEFORE INSERT ON playlist_tracks BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    events.log.clear();
    const QString before = lib.libraryDump();
    undoAndWait();
    EXPECT_EQ(events.log, QStringList());
    EXPECT_EQ(lib.libraryDump(), before);
    // With the trigger gone the database would accept writes again, so an unchanged playlist after
    // the redo is due to the dropped entry alone.
    ASSERT_TRUE(lib.db().execute("DROP TRIGGER refuse"));
    redoAndWait();
    EXPECT_EQ(undo.undoStack().count(), 0);
    EXPECT_EQ(events.log, QStringList());
    EXPECT_EQ(entries(id), "t0@0 t2@2 t3@3 t4@4 #4");
}

TEST_F(PlaylistManagerTest, FailedWritesAreReportedAndNothingIsPosted) {
    const std::int64_t id = filledPlaylist("Kept");
    // A track that "Kept" does not hold yet: adding one it has would insert no row, and the
    // trigger would never fire.
    const std::int64_t outside = lib.addTrack("5", "t5");
    struct Case {
        // The timing, action and table part of the trigger statement, which abortOn completes.
        const char* trigger;
        std::function<void()> act;
        std::optional<PlaylistError> expected; // none: a main-thread call without result
    };
    const auto abortOn = [](const char* when) {
        return QString("CREATE TRIGGER refuse %1 BEGIN SELECT RAISE(ABORT, 'refused'); END").arg(when);
    };
    std::optional<PlaylistError> got;
    const Case cases[] = {
        {"BEFORE INSERT ON playlists",
         [&] {
             const PlaylistResult<Playlist> made = create("New");
             // An unexpected success becomes an empty value, which then differs from the expected
             // error.
             got = made.ok() ? std::nullopt : std::optional(made.error());
         },
         PlaylistError::creationFailed},
        {"BEFORE DELETE ON playlists", [&] { got = deletePlaylist(id).error(); }, PlaylistError::unknown},
        {"BEFORE INSERT ON playlist_tracks", [&] { got = addTracks({outside}, id).error(); },
         PlaylistError::unknown},
        {"BEFORE DELETE ON playlists", [&] { manager.deletePlaylistWithUndo(id); }, std::nullopt},
        {"BEFORE DELETE ON playlist_tracks", [&] { manager.removeTrack(tracks[0], id); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trigger);
        ASSERT_TRUE(lib.db().execute(abortOn(c.trigger)));
        const QString before = lib.libraryDump();
        events.log.clear();
        got.reset();
        c.act();
        manager.playlistQueue().sync([] {});
        PlaylistEvents::settle();
        EXPECT_EQ(got, c.expected);
        // create also logs "callback", so only entries with "Changed" in their name count as
        // announcements.
        EXPECT_EQ(events.log.filter("Changed"), QStringList());
        EXPECT_EQ(undo.undoStack().count(), 0);
        EXPECT_EQ(lib.libraryDump(), before);
        // The next case creates a trigger of the same name, which would fail while this one
        // exists.
        ASSERT_TRUE(lib.db().execute("DROP TRIGGER refuse"));
    }
}

TEST_F(PlaylistManagerTest, APlaylistThatCannotBeReadBackIsTakenOutAgain) {
    // The insert itself succeeds, but the trigger puts text in the date column, so the new row
    // cannot be turned into a playlist. The creation then has to remove the row and report
    // failure, or a playlist the caller never heard of would remain.
    ASSERT_TRUE(lib.db().execute("CREATE TRIGGER spoil AFTER INSERT ON playlists BEGIN "
                                 "UPDATE playlists SET date_created = 'not a date' WHERE id = NEW.id; END"));
    const PlaylistResult<Playlist> result = create("Spoilt");
    PlaylistEvents::settle();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), PlaylistError::creationFailed);
    EXPECT_EQ(events.log, QStringList("callback"));
    EXPECT_EQ(lib.scalar("SELECT COUNT(*) FROM playlists"), "0");
}

} // namespace
