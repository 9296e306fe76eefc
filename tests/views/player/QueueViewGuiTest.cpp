// The queue panel over the real queue, player (offline output) and now-playing mirror.
#include "PlayerViewsFixture.h"

#include "app/tables/QueueTableModel.h"
#include "app/tables/QueueTableView.h"
#include "views/player/QueueView.h"

#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace player_fixture;

namespace {

// Works the panel as a user would, through its clear button, table rows, drags and row menu, and
// then checks the queue itself as well as what the panel shows. Most checks compare track ids in
// order, so a move that hits the wrong row is noticed even when the count is right. settleViews()
// stands between an action and its checks, since the panel follows the queue through delivered
// notices.
class QueueViewGuiTest : public PlayerViewsFixture {
protected:
    // Showing the panel and processing events gives it real geometry, which the visibility checks
    // and the clicks on rows depend on.
    std::unique_ptr<QueueView> makePanel() {
        auto panel = std::make_unique<QueueView>(services());
        panel->resize(300, 600);
        panel->show();
        QApplication::processEvents();
        return panel;
    }

    // The names run from t0 upwards and also name the copied files, so a test calls this once and
    // slices the result; a second call would meet files that already exist.
    QList<Track> tracks(int count) {
        QList<Track> out;
        for (int i = 0; i < count; ++i) {
            out << libraryTrack(QString("t%1").arg(i));
        }
        return out;
    }

    // Reads the order from the queue and not from the table's model, so a change that stayed in
    // the view would be caught.
    QList<std::int64_t> queueIds() {
        QList<std::int64_t> ids;
        for (const Track& t : queue.queue()) {
            ids << t.id;
        }
        return ids;
    }

    // Finds a button by its exact text and gives null when none matches.
    static QPushButton* button(QMessageBox* box, const QString& text) {
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == text) {
                return qobject_cast<QPushButton*>(b);
            }
        }
        return nullptr;
    }
};

TEST_F(QueueViewGuiTest, TheHeaderCountsTracksAndClearComesWithThem) {
    auto panel = makePanel();
    EXPECT_EQ(panel->countLabel()->text(), "0 tracks");
    EXPECT_FALSE(panel->clearButton()->isVisible());
    EXPECT_FALSE(panel->showsTable());
    EXPECT_TRUE(panel->placeholder()->isVisible());
    EXPECT_GE(panel->minimumWidth(), 280);
    const QList<Track> all = tracks(12);
    struct Case {
        int count;
        const char* text;
    };
    // The label has no singular form: one track reads "1 tracks".
    for (const Case& c : {Case{1, "1 tracks"}, Case{12, "12 tracks"}}) {
        queue.setQueue(all.mid(0, c.count), 0);
        settleViews();
        EXPECT_EQ(panel->countLabel()->text(), c.text);
        EXPECT_TRUE(panel->clearButton()->isVisible());
        EXPECT_TRUE(panel->showsTable());
        EXPECT_EQ(panel->table()->model()->rowCount(), c.count);
    }
}

TEST_F(QueueViewGuiTest, ClearAsksFirstAndCancelKeepsTheQueue) {
    queue.setQueue(tracks(3), 0);
    auto panel = makePanel();
    settleViews();
    QTest::mouseClick(panel->clearButton(), Qt::LeftButton);
    // The click returns while the question is still open, so the test can press its buttons. The
    // pointer is fetched again after each click because an answered question is gone.
    QMessageBox* alert = panel->clearConfirmation();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), "Are you sure you want to clear the queue?");
    EXPECT_EQ(alert->windowTitle(), "Clear Queue");
    ASSERT_TRUE(button(alert, "Cancel"));
    button(alert, "Cancel")->click();
    settleViews();
    EXPECT_EQ(queue.queue().size(), 3);
    EXPECT_FALSE(panel->clearConfirmation());

    QTest::mouseClick(panel->clearButton(), Qt::LeftButton);
    alert = panel->clearConfirmation();
    ASSERT_TRUE(alert);
    button(alert, "Clear")->click();
    settleViews();
    EXPECT_TRUE(queue.queue().isEmpty());
    EXPECT_EQ(panel->countLabel()->text(), "0 tracks");
    EXPECT_FALSE(panel->showsTable());
    EXPECT_FALSE(panel->clearButton()->isVisible());
}

TEST_F(QueueViewGuiTest, APlayRequestOutsideTheQueueChangesNothing) {
    // The current entry is the middle one, so an index wrongly pulled to either end of the queue
    // would show: -1 to 0, or 3 and 7 to 2.
    queue.setQueue(tracks(3), 1);
    auto panel = makePanel();
    settleViews();
    for (const int index : {-1, 3, 7}) {
        panel->playTrack(index);
        settleViews();
        EXPECT_EQ(player().playbackState(), PlaybackState::stopped) << index;
        EXPECT_EQ(queue.currentIndex(), 1) << index;
    }
}

// The same track stands at 0 and 2, so looking it up by id would find the first entry. The row has
// to be carried through to the queue, the now-playing index and the table's current mark.
TEST_F(QueueViewGuiTest, DoubleClickingALaterDuplicatePlaysThatEntry) {
    const Track a = libraryTrack("A"), b = libraryTrack("B");
    queue.setQueue({a, b, a}, 0);
    auto panel = makePanel();
    settleViews();
    QueueTableView* table = panel->table();
    const QPoint row2 = table->visualRect(table->model()->index(2, 0)).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, row2);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, row2);
    settleViews();
    EXPECT_EQ(queue.currentIndex(), 2);
    EXPECT_EQ(player().playbackState(), PlaybackState::playing);
    EXPECT_EQ(player().currentTrack()->id, a.id);
    EXPECT_EQ(nowPlaying->currentTrackIndex(), 2);
    EXPECT_TRUE(table->queueModel()->isCurrent(2));
    EXPECT_FALSE(table->queueModel()->isCurrent(0));
}

TEST_F(QueueViewGuiTest, RowDragsAndMenuItemsMoveAndRemoveInTheQueue) {
    const QList<Track> all = tracks(4);
    queue.setQueue(all, 0);
    auto panel = makePanel();
    settleViews();
    QueueTableView* table = panel->table();
    std::unique_ptr<QMimeData> drag = table->beginRowDrag(0);
    // A drop row names the gap before that row, counted before the move: row 0 dropped at 2 lands
    // between the old rows 1 and 2 and ends up at index 1.
    EXPECT_TRUE(table->handleDrop(drag.get(), 2));
    table->endRowDrag();
    settleViews();
    EXPECT_EQ(queueIds(), (QList<std::int64_t>{all[1].id, all[0].id, all[2].id, all[3].id}));

    std::unique_ptr<QMenu> menu = table->buildRowMenu(3);
    // The item is found by its text; if it were absent, nothing would be triggered and the id
    // check below would fail.
    for (QAction* action : menu->actions()) {
        if (action->text() == "Remove from Queue") {
            action->trigger();
        }
    }
    settleViews();
    EXPECT_EQ(queueIds(), (QList<std::int64_t>{all[1].id, all[0].id, all[2].id}));
    EXPECT_EQ(panel->countLabel()->text(), "3 tracks");
}

// With track 0 current, the inserted track takes row 1 and pushes the dragged one to row 2. Acting
// on the remembered row number would move the wrong track, so the drop returns false and the order
// stays as the insertion left it.
TEST_F(QueueViewGuiTest, ADragWhoseRowWasTakenByAnInsertedTrackIsRefused) {
    const QList<Track> all = tracks(4);
    queue.setQueue(all, 0);
    auto panel = makePanel();
    settleViews();
    QueueTableView* table = panel->table();
    std::unique_ptr<QMimeData> drag = table->beginRowDrag(1);
    const Track inserted = libraryTrack("inserted");
    queue.playNext({inserted}); // "Play Next" in another view, while the row is dragged
    settleViews();
    EXPECT_EQ(table->queueModel()->rowCount(), 5);
    EXPECT_FALSE(table->handleDrop(drag.get(), 4));
    table->endRowDrag();
    settleViews();
    EXPECT_EQ(queueIds(), (QList<std::int64_t>{all[0].id, inserted.id, all[1].id, all[2].id, all[3].id}));
}

} // namespace
