// The tile grid on the offscreen platform with a recording delegate: scrolling to a section, the
// artwork lifecycle of the visible range, clicks, keys and menus.
#include "ui/TileGridView.h"

#include "support/AccessibleTree.h"
#include "support/Polling.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

// Notes every call the grid makes and holds back the artwork callbacks until a test calls answer.
// That lets a test choose what happens between a request and its answer, such as a scroll or a new
// list.
class RecordingDelegate : public TileGridDelegate {
public:
    // key = keyBase + index, so a changed list shows other keys at the same places.
    std::int64_t keyBase = 1000;
    // Every request in order, repeats included, so that tests can count how often a key was asked
    // for.
    QList<std::int64_t> requested;
    // Callbacks still waiting for an answer; a new request for the same key replaces the older
    // one.
    QHash<std::int64_t, ArtworkAnswer> answers;
    QList<int> activated;
    QList<int> played;
    QList<int> settled;

    std::int64_t tileKey(int index) const override { return keyBase + index; }
    // The 50 pixels below the square picture are for the texts; the click test aims there.
    int tileHeight(int width) const override { return width + 50; }
    void paintTile(QPainter& painter, int, const TileState& state, const QPalette&) const override {
        painter.fillRect(pictureRect(state.rect), state.artwork ? Qt::darkGreen : Qt::gray);
    }
    QString accessibleText(int index) const override { return QStringLiteral("Tile %1").arg(index); }
    void activate(int index) override { activated.append(index); }
    void play(int index) override { played.append(index); }
    void fillContextMenu(QMenu& menu, int index) override {
        menu.addAction(QStringLiteral("Play Now %1").arg(index));
        menu.addAction(QStringLiteral("Add to Queue"));
    }
    // Stores the callback under the key the tile has now. A later change of keyBase therefore
    // leaves old requests reachable by their old keys.
    void requestArtwork(int index, ArtworkAnswer answer) override {
        requested.append(tileKey(index));
        answers.insert(tileKey(index), std::move(answer));
    }
    void tileSettled(int index) override { settled.append(index); }

    // Takes the callback out, so each request can be answered once; a key without a waiting
    // request fails the test. Not found is reported as an empty optional.
    void answer(std::int64_t key, bool found) {
        ArtworkAnswer a = answers.take(key);
        ASSERT_TRUE(a) << "no request for " << key;
        if (found) {
            QImage image(40, 40, QImage::Format_RGB32);
            image.fill(Qt::red);
            a(image);
        } else {
            a(std::nullopt);
        }
    }
};

// The delegate is declared before the grid and so is destroyed after it, because the grid is only
// handed a pointer to it.
class TileGridViewGuiTest : public ::testing::Test {
protected:
    RecordingDelegate delegate;
    TileGridView grid;

    void SetUp() override {
        grid.setDelegate(&delegate);
        grid.resize(800, 600);
    }
    // Waits until the window is exposed and then lets events run briefly, so that the layout and
    // the visible range are settled before a test reads them.
    void showWith(const QList<TileGridView::Section>& sections) {
        grid.setSections(sections);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
        Polling::runFor(20);
    }
    // Keys and not indices, to compare directly with the recorded requests, and a set because
    // their order does not matter.
    std::set<std::int64_t> visibleKeys() {
        std::set<std::int64_t> keys;
        for (int i : grid.visibleIndices()) {
            keys.insert(delegate.tileKey(i));
        }
        return keys;
    }
};

TEST_F(TileGridViewGuiTest, ScrollToSectionLandsTheHeadingAtTheTopAfterAShortEaseOut) {
    QList<TileGridView::Section> sections;
    // The last section has a single tile, so too little content follows its heading for it to
    // reach the top.
    for (const QString& letter : QStringList{"#", "A", "B", "C", "D", "E", "F", "G", "H"}) {
        sections.append({letter, letter == "H" ? 1 : 7});
    }
    showWith(sections);
    // The time is measured because runFor may overrun on a busy machine. The check for a scroll
    // still under way is made only if less than two thirds of the animation time has passed.
    QElapsedTimer started;
    started.start();
    grid.scrollToSection(4);
    EXPECT_TRUE(grid.isScrollAnimating());
    Polling::runFor(TileGridView::scrollAnimationMs / 3);
    if (started.elapsed() < TileGridView::scrollAnimationMs * 2 / 3) { // a loaded machine may be later
        EXPECT_LT(grid.verticalScrollBar()->value(), grid.gridLayout().sectionTop(4)); // still on its way
    }
    Polling::runFor(TileGridView::scrollAnimationMs + 100);
    EXPECT_FALSE(grid.isScrollAnimating());
    // headerRect is relative to the viewport, while sectionTop counts from the top of the content;
    // a heading that has arrived is therefore at 0.
    EXPECT_EQ(grid.headerRect(4).top(), 0);

    // Back up to the first section, and to the last, which can only come as far as the end allows.
    grid.scrollToSection(0, false);
    // Without animation the jump is complete on return, so no wait is needed.
    EXPECT_EQ(grid.headerRect(0).top(), 0);
    grid.scrollToSection(8);
    Polling::runFor(TileGridView::scrollAnimationMs + 100);
    EXPECT_EQ(grid.verticalScrollBar()->value(), grid.verticalScrollBar()->maximum());
    EXPECT_GT(grid.headerRect(8).top(), 0);
    grid.scrollToSection(42); // no such section: nothing moves
    EXPECT_FALSE(grid.isScrollAnimating());
}

TEST_F(TileGridViewGuiTest, OnlyTilesThatStayInViewForTheSettleTimeAskForArtwork) {
    // Started before the grid is shown, so the measured time is never shorter than the time the
    // tiles have been in view.
    QElapsedTimer shown;
    shown.start();
    showWith({{QString(), 10'000}});
    const std::set<std::int64_t> first = visibleKeys();
    ASSERT_FALSE(first.empty());
    if (shown.elapsed() < TileGridView::artworkSettleMs - 20) { // a loaded machine may take longer
        EXPECT_TRUE(delegate.requested.isEmpty());
    }
    Polling::runFor(TileGridView::artworkSettleMs + 60);
    EXPECT_EQ(std::set<std::int64_t>(delegate.requested.begin(), delegate.requested.end()), first);
    // The set above would hide a tile that was asked for twice; equal counts rule that out.
    EXPECT_EQ(delegate.requested.size(), qsizetype(first.size()));
    EXPECT_EQ(delegate.settled.size(), qsizetype(first.size()));

    // A fling to the end: each step is on screen only while its events are handled.
    delegate.requested.clear();
    // Collects every tile seen during the fling, as the widest set that may have been asked for.
    std::set<std::int64_t> passed;
    QScrollBar* bar = grid.verticalScrollBar();
    QElapsedTimer step;
    qint64 longestStep = 0;
    // A step of 3000 pixels is several times the grid's height of 600, so no tile stays in view
    // from one step to the next.
    for (int value = 0; value < bar->maximum(); value += 3000) {
        step.start();
        bar->setValue(value);
        QCoreApplication::processEvents();
        const std::set<std::int64_t> now = visibleKeys();
        passed.insert(now.begin(), now.end());
        // If one step took long, its tiles may rightly have settled and asked. The strict check
        // further down is therefore made only if all steps were quick.
        longestStep = std::max(longestStep, step.elapsed());
    }
    bar->setValue(bar->maximum());
    Polling::runFor(TileGridView::artworkSettleMs + 60);
    const std::set<std::int64_t> last = visibleKeys();
    // The key of the last tile: base 1000 plus index 9999.
    EXPECT_TRUE(last.count(1000 + 9'999));
    const std::set<std::int64_t> asked(delegate.requested.begin(), delegate.requested.end());
    // Every request is for a tile that was on screen, the last screen asks for all of its tiles.
    passed.insert(last.begin(), last.end());
    // std::includes needs sorted ranges, which the sets provide.
    EXPECT_TRUE(std::includes(passed.begin(), passed.end(), asked.begin(), asked.end()));
    EXPECT_TRUE(std::includes(asked.begin(), asked.end(), last.begin(), last.end()));
    if (longestStep < TileGridView::artworkSettleMs / 2) {
        EXPECT_EQ(asked, last); // nothing passed on the way asked
    }
    // The recorded list was cleared before the fling, while the grid's own count covers both
    // rounds.
    EXPECT_EQ(grid.artworkRequestCount(), qsizetype(first.size() + delegate.requested.size()));
}

TEST_F(TileGridViewGuiTest, AnAnswerCountsOnlyWhileTheTileStillShowsWhatItAskedFor) {
    showWith({{QString(), 200}});
    Polling::runFor(TileGridView::artworkSettleMs + 60);
    ASSERT_TRUE(delegate.answers.contains(1000));
    ASSERT_TRUE(delegate.answers.contains(1001));

    delegate.answer(1000, true);
    EXPECT_TRUE(grid.hasArtwork(1000));

    // The list changes under tile 1: its old answer comes late and is dropped.
    delegate.keyBase = 5000;
    grid.setSections({{QString(), 200}});
    delegate.answer(1001, true);
    EXPECT_FALSE(grid.hasArtwork(1001));

    // A tile scrolled out of view before its answer never takes it.
    Polling::runFor(TileGridView::artworkSettleMs + 60);
    ASSERT_TRUE(delegate.answers.contains(5002));
    // Jumping to the end takes tile 2 out of view while its request is still waiting.
    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
    Polling::runFor(20);
    delegate.answer(5002, true);
    EXPECT_FALSE(grid.hasArtwork(5002));
}

TEST_F(TileGridViewGuiTest, ACoverThatWasNotFoundIsNotAskedForAgainUntilToldSo) {
    showWith({{QString(), 200}});
    Polling::runFor(TileGridView::artworkSettleMs + 60);
    // One cover is missing and one is found, to compare how each is treated after scrolling away
    // and back.
    delegate.answer(1000, false);
    delegate.answer(1001, true);
    EXPECT_TRUE(grid.isArtworkMissing(1000));

    const auto requestsOf = [this](std::int64_t key) { return delegate.requested.count(key); };
    QScrollBar* bar = grid.verticalScrollBar();
    // Both stops last longer than the settle time, so tiles at either end have the chance to ask.
    bar->setValue(bar->maximum());
    Polling::runFor(TileGridView::artworkSettleMs + 60);
    bar->setValue(0);
    Polling::runFor(TileGridView::artworkSettleMs + 60);
    EXPECT_EQ(requestsOf(1000), 1); // found nothing: not asked again on coming back
    EXPECT_EQ(requestsOf(1001), 2); // a found cover is asked again, from the manager's caches

    // The tile is in view, so the new request comes without any scrolling.
    grid.reloadArtwork(1000); // its artwork changed
    Polling::runFor(20);
    EXPECT_EQ(requestsOf(1000), 2);
    // Answers the renewed request as not found again, so that there is a missing mark for the next
    // call to forget.
    delegate.answer(1000, false);
    grid.forgetMissingArtwork(); // the library changed
    Polling::runFor(20);
    EXPECT_EQ(requestsOf(1000), 3);
}

TEST_F(TileGridViewGuiTest, ClicksKeysAndMenusReachTheDelegate) {
    showWith({{QString(), 20}});
    QWidget* viewport = grid.viewport();
    // In viewport coordinates, as the mouse events below need them.
    const QRect tile = grid.tileRect(2);
    const QRect picture = delegate.pictureRect(tile);

    QTest::mouseMove(viewport, picture.center());
    // Waits out the hover animation, so that its progress has reached exactly 1.
    Polling::runFor(TileGridView::hoverAnimationMs + 50);
    EXPECT_EQ(grid.hoveredIndex(), 2);
    EXPECT_DOUBLE_EQ(grid.hoverProgress(), 1.0);

    // A click on the play button plays the tile and must not open it as well.
    QTest::mouseClick(viewport, Qt::LeftButton, {},
                      picture.bottomRight() - QPoint(20, 20)); // the play button
    EXPECT_EQ(delegate.played, QList<int>{2});
    EXPECT_TRUE(delegate.activated.isEmpty());
    QTest::mouseClick(viewport, Qt::LeftButton, {},
                      QPoint(tile.left() + 10, tile.bottom() - 10)); // the texts
    EXPECT_EQ(delegate.activated, QList<int>{2});
    QTest::mouseClick(viewport, Qt::LeftButton, {}, tile.topLeft() - QPoint(8, 0)); // between tiles
    EXPECT_EQ(delegate.activated, QList<int>{2});

    // Only the picture counts for hovering, so the text area of the same tile ends it.
    QTest::mouseMove(viewport, QPoint(tile.left() + 10, tile.bottom() - 10)); // off the picture
    EXPECT_EQ(grid.hoveredIndex(), -1);

    grid.setFocus();
    // The earlier click made tile 2 current, and taking the focus keeps it.
    EXPECT_EQ(grid.currentIndex(), 2);
    QTest::keyClick(&grid, Qt::Key_Right);
    QTest::keyClick(&grid, Qt::Key_Down);
    // Right goes from 2 to 3, and Down adds one full row, as all 20 tiles are in one section.
    const int expected = 3 + grid.gridLayout().columns();
    EXPECT_EQ(grid.currentIndex(), expected);
    EXPECT_EQ(viewport->accessibleName(), QStringLiteral("Tile %1").arg(expected));
    QTest::keyClick(&grid, Qt::Key_Return);
    EXPECT_EQ(delegate.activated.last(), expected);
    QTest::keyClick(&grid, Qt::Key_End);
    EXPECT_EQ(grid.currentIndex(), 19);

    // The menu is built but not opened, so the test does not block, and the caller owns it. Index
    // 20 is one past the last tile and gives no menu.
    const std::unique_ptr<QMenu> menu = grid.makeContextMenu(4);
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions().first()->text(), "Play Now 4");
    EXPECT_FALSE(grid.makeContextMenu(20));
}

// The rows are 0 1 2, then 3 4, then 5 6 under the second heading. Down from 2 has no tile
// straight below and goes to 4; Down from 4 crosses the heading to 6. In the first and last rows
// the key leaves the current tile as it is.
TEST_F(TileGridViewGuiTest, UpAndDownGoToTheNearestTileOfTheNextRowAcrossHeadings) {
    grid.resize(700, 600); // three columns
    showWith({{"A", 5}, {"B", 2}});
    ASSERT_EQ(grid.gridLayout().columns(), 3);
    grid.setFocus();
    struct Case {
        int from;
        Qt::Key key;
        int to;
    };
    for (const Case& c : {Case{1, Qt::Key_Down, 4}, Case{4, Qt::Key_Down, 6}, Case{3, Qt::Key_Down, 5},
                          Case{2, Qt::Key_Down, 4}, Case{6, Qt::Key_Up, 4}, Case{5, Qt::Key_Up, 3},
                          Case{6, Qt::Key_Down, 6}, Case{1, Qt::Key_Up, 1}}) {
        // Set anew for each case, so that no case depends on where the one before ended.
        grid.setCurrentIndex(c.from);
        QTest::keyClick(&grid, c.key);
        EXPECT_EQ(grid.currentIndex(), c.to) << c.from << (c.key == Qt::Key_Down ? " down" : " up");
    }
}

TEST(TileGridViewFitGuiTest, AGridAsTallAsItsContentAsksForWhatTheScrollAreaAroundItShows) {
    RecordingDelegate delegate; // outlives the grid
    QScrollArea area;
    area.resize(800, 500);
    area.setWidgetResizable(true);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* heading = new QLabel(QStringLiteral("Albums"));
    heading->setFixedHeight(100);
    layout->addWidget(heading);
    // The layout hands the grid to the content widget, which the scroll area takes over, so
    // nothing is deleted by hand.
    auto* grid = new TileGridView;
    // In this mode the grid grows to its full content height and the area around it scrolls. The
    // visible range must then come from what the area shows, since the grid's own size covers all
    // 40 tiles.
    grid->setMode(TileGridView::Mode::fitContent);
    grid->setDelegate(&delegate);
    grid->setItemCount(40);
    layout->addWidget(grid);
    area.setWidget(content);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    Polling::runFor(TileGridView::artworkSettleMs + 60);

    EXPECT_EQ(grid->height(), grid->heightForWidth(grid->width()));
    // Far taller than the area's 500, or the checks for tiles out of view would prove nothing.
    EXPECT_GT(grid->height(), 2000);
    ASSERT_FALSE(delegate.requested.isEmpty());
    EXPECT_EQ(delegate.requested.first(), 1000);
    EXPECT_FALSE(delegate.requested.contains(1039)); // far below the area's bottom

    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    Polling::runFor(TileGridView::artworkSettleMs + 60);
    // Scrolling the outer area alone has to make the grid ask for the last tile, key 1000 + 39.
    EXPECT_TRUE(delegate.requested.contains(1039));
    EXPECT_EQ(delegate.requested.count(1000), 1);
}

TEST_F(TileGridViewGuiTest, AScreenReaderReadsEachTileInViewItsHeadingsAndCanPressOrPlayATile) {
    showWith({{"A", 3}, {"B", 30}});
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&grid);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->role(), QAccessible::List);
    const QList<QAccessibleInterface*> items = AccessibleTree::children(list);
    const QList<int> shown = grid.visibleIndices();
    // Three tiles of the first section and at least three of the second, so both headings belong
    // to the visible part.
    ASSERT_GE(shown.size(), 6);
    QStringList expected;
    for (const int index : shown) {
        expected << QStringLiteral("Tile %1").arg(index);
    }
    EXPECT_EQ(AccessibleTree::names(items, QAccessible::ListItem), expected) << "one item per tile in view";
    EXPECT_EQ(AccessibleTree::names(items, QAccessible::Heading), QStringList({"A", "B"}));
    ASSERT_GE(items.size(), 3);
    // Children follow reading order: heading A at 0, then tile 0 at 1.
    EXPECT_EQ(items[0]->text(QAccessible::Name), "A") << "a heading comes before its tiles";
    EXPECT_EQ(items[1]->text(QAccessible::Name), "Tile 0");
    EXPECT_EQ(list->indexOfChild(items[1]), 1);
    EXPECT_EQ(items[1]->parent(), list);

    // Where a tile is, and what is at a point.
    const QRect tile(grid.viewport()->mapToGlobal(grid.tileRect(4).topLeft()), grid.tileRect(4).size());
    QAccessibleInterface* at = list->childAt(tile.center().x(), tile.center().y());
    ASSERT_TRUE(at);
    EXPECT_EQ(at->text(QAccessible::Name), "Tile 4");
    EXPECT_EQ(at->rect(), tile);
    EXPECT_TRUE(at->actionInterface()->actionNames().contains("Play"));

    // Press also makes the tile current, which is what the selected state reports.
    AccessibleTree::doAction(at, QAccessibleActionInterface::pressAction());
    EXPECT_EQ(delegate.activated, QList<int>{4}) << "Press opens the tile, as a click does";
    EXPECT_EQ(grid.currentIndex(), 4);
    EXPECT_TRUE(at->state().selected);
    AccessibleTree::doAction(at, "Play");
    EXPECT_EQ(delegate.played, QList<int>{4});

    // The keyboard's tile is the focused child (the events that tell of its moves need a platform
    // bridge: the AT-SPI test under X sees them).
    grid.setFocus();
    // Moves on from tile 4, which the press made current.
    QTest::keyClick(&grid, Qt::Key_Right);
    EXPECT_EQ(grid.currentIndex(), 5);
    ASSERT_TRUE(list->focusChild());
    EXPECT_EQ(list->focusChild()->text(QAccessible::Name), "Tile 5");
    EXPECT_TRUE(list->focusChild()->state().focused);

    // A new list: the items are the new ones.
    grid.setItemCount(2);
    // The list's interface stays the same while its children are fetched anew; the items read
    // before the change are not used again.
    Polling::runFor(20);
    EXPECT_EQ(AccessibleTree::names(AccessibleTree::children(list), QAccessible::ListItem),
              QStringList({"Tile 0", "Tile 1"}));
}

} // namespace
