/*
 * Runs the new-playlist prompt, the trimming of names and the playlist submenu against a test
 * library, and checks both the stored rows and the notifications posted. The prompt is modal, so
 * answerPrompt must be called before promptNewPlaylist: it queues a callback that runs once the
 * prompt's event loop is turning. What the callback sees is copied into the fixture, to be checked
 * after the prompt has closed.
 */
#include "playlists/views/PlaylistMenuHelper.h"

#include "database/PlaylistDAO.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "support/QtPrinters.h"
#include "support/TestLibrary.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

class PlaylistMenuHelperGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The ids are kept in this order, so tracks[0] is A and tracks[2] is C.
        for (const char* title : {"A", "B", "C"}) {
            tracks << lib.addTrack(title, title);
        }
        NotificationCenter::defaultCenter().addObserver(&owner, {}, [this](const Notification& n) {
            if (n.name == Notifications::playlistsChanged ||
                n.name == Notifications::playlistContentChanged) {
                const QVariant id = n.userInfo.value("playlistId");
                // Kept in order of arrival as the bare name, or as name and id, such as
                // "playlistContentChanged:1".
                posted << n.name + (id.isValid() ? ":" + id.toString() : QString());
            }
        });
    }

    // Answers the prompt once it is up: types the text and presses the button.
    void answerPrompt(const QString& text, const QString& button) {
        // The arguments are captured by copy because the callback runs after this method has
        // returned.
        QTimer::singleShot(0, [=, this] {
            auto* prompt = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // A failed ASSERT leaves only this callback, not the test; sawPrompt tells the test
            // that the prompt was there.
            ASSERT_TRUE(prompt);
            sawPrompt = true;
            auto* field = prompt->findChild<QLineEdit*>("PlaylistNameField");
            ASSERT_TRUE(field);
            fieldSize = field->size();
            placeholder = field->placeholderText();
            field->setText(text);
            for (QPushButton* b : prompt->findChildren<QPushButton*>()) {
                if (b->text() == button) {
                    // Changes only when the pressed button is the default one.
                    defaultButton = b->isDefault() ? b->text() : defaultButton;
                    b->click();
                    // The click may close the prompt, so the remaining buttons are not looked at.
                    return;
                }
            }
            // Without a matching button the prompt is still closed, or the test would wait in it
            // forever.
            prompt->reject();
        });
    }

    // Gives "name:count" for each playlist in order of creation, such as "Mix:1 Mix:0". The inner
    // query sorts the rows before they are joined.
    QString playlists() {
        return lib.scalar("SELECT group_concat(name || ':' || track_count, ' ') FROM (SELECT * FROM "
                          "playlists ORDER BY id)");
    }
    QString entries(std::int64_t playlist) {
        return lib.scalar(
            "SELECT group_concat(t.title, ' ') FROM (SELECT * FROM playlist_tracks WHERE playlist_id = ? "
            "ORDER BY position) pt JOIN tracks t ON t.id = pt.track_id",
            {playlist});
    }

    TestLibrary lib;
    QList<qint64> tracks;
    QObject owner;
    QStringList posted;
    bool sawPrompt = false;
    QSize fieldSize;
    QString placeholder;
    QString defaultButton;
};

TEST_F(PlaylistMenuHelperGuiTest, ThePromptCreatesATrimmedPlaylistWithTheTracksInOrder) {
    answerPrompt("  Mix\t", "Create");
    // C is handed over twice and kept at its first place: C, A, B, C becomes "C A B" with a count
    // of 3.
    PlaylistMenuHelper::promptNewPlaylist(nullptr, lib.db(), {tracks[2], tracks[0], tracks[1], tracks[2]});
    ASSERT_TRUE(sawPrompt);
    EXPECT_EQ(fieldSize, QSize(300, 24));
    EXPECT_EQ(placeholder, "Playlist name");
    EXPECT_EQ(defaultButton, "Create");
    EXPECT_EQ(playlists(), "Mix:3");
    const std::int64_t id = lib.scalar("SELECT id FROM playlists").toLongLong();
    EXPECT_EQ(entries(id), "C A B");
    // The order matters here: the list of playlists is announced before the content of the new
    // one.
    EXPECT_EQ(posted, (QStringList{"playlistsChanged", "playlistContentChanged:" + QString::number(id)}));
}

TEST_F(PlaylistMenuHelperGuiTest, BlankNamesAndCancelCreateNothing) {
    struct Case {
        QString text;
        QString button;
    };
    const Case cases[] = {
        {"", "Create"},
        {QString::fromUtf8("  \t\u00a0\u3000"), "Create"}, // Unicode spaces count as blanks
        {"Kept", "Cancel"},
    };
    for (const Case& c : cases) {
        // Reset for each case, or the first prompt would vouch for the later ones.
        sawPrompt = false;
        answerPrompt(c.text, c.button);
        PlaylistMenuHelper::promptNewPlaylist(nullptr, lib.db(), tracks);
        EXPECT_TRUE(sawPrompt);
    }
    EXPECT_EQ(lib.scalar("SELECT COUNT(*) FROM playlists"), "0");
    EXPECT_TRUE(posted.isEmpty());
}

TEST_F(PlaylistMenuHelperGuiTest, NamesLoseOnlySpacesAndTabsAtTheEnds) {
    // Line breaks stay, unlike with QString::trimmed, while the wide U+2003 spaces go. A name of
    // blanks alone becomes empty.
    const std::pair<QString, QString> cases[] = {
        {"  Mix\t", "Mix"},
        {"Rock & Roll", "Rock & Roll"},
        {"\nLines\n", "\nLines\n"},
        {"\t \t", ""},
        {QString::fromUtf8("\u2003Wide\u2003"), "Wide"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(PlaylistMenuHelper::trimmedName(text), expected);
    }
}

TEST_F(PlaylistMenuHelperGuiTest, ASecondPlaylistOfTheSameNameIsMade) {
    EXPECT_GT(PlaylistMenuHelper::createPlaylist(lib.db(), "Mix", {tracks[0]}), 0);
    // A playlist may also start without tracks.
    EXPECT_GT(PlaylistMenuHelper::createPlaylist(lib.db(), "Mix", {}), 0);
    EXPECT_EQ(playlists(), "Mix:1 Mix:0");
}

TEST_F(PlaylistMenuHelperGuiTest, TheSubmenuListsManualPlaylistsAndAddsToThem) {
    Playlist p;
    p.dateCreated = p.dateModified = QDateTime::currentDateTime();
    p.name = "Rock & Roll";
    const std::int64_t rock = PlaylistDAO(lib.db()).createPlaylist(p);
    p.name = "Smart";
    p.isSmartPlaylist = true;
    PlaylistDAO(lib.db()).createPlaylist(p);

    QMenu menu;
    // B comes twice and -3 is the id of no track; only B and A may be added, in that order.
    PlaylistMenuHelper::addManualPlaylistItems(&menu, lib.db(), {tracks[1], -3, tracks[1], tracks[0]});
    QStringList titles;
    for (QAction* action : menu.actions()) {
        titles << (action->isSeparator() ? "-" : action->text());
    }
    // The smart playlist is left out. The ampersand is doubled because a single one in an action's
    // text marks a shortcut key.
    EXPECT_EQ(titles, (QStringList{"Create New Playlist...", "-", "Rock && Roll"}));
    menu.actions().at(2)->trigger();
    EXPECT_EQ(entries(rock), "B A");
    // Only the content is announced: no playlist was made through the helper.
    EXPECT_EQ(posted, (QStringList{"playlistContentChanged:" + QString::number(rock)}));

    QMenu empty;
    TestLibrary other;
    PlaylistMenuHelper::addManualPlaylistItems(&empty, other.db(), {});
    EXPECT_EQ(empty.actions().size(), 1) << "no playlists, no separator";
}

} // namespace
