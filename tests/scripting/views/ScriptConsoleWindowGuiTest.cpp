// The script console window over a console of the test's own: its lines, count, Clear, the following
// of new lines and the window's showing, hiding and placement.
#include "scripting/ScriptConsoleManager.h"
#include "scripting/views/ConsoleLogView.h"
#include "scripting/views/ScriptConsoleView.h"
#include "scripting/views/ScriptConsoleWindowManager.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "support/AccessibleTree.h"
#include "support/Polling.h"
#include "ui/Theme.h"

#include <QAccessible>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Puts numbered messages into a console and compares what its window shows with the entries the
// console holds. The fixture shows the window before each test, since the window is made only on
// its first showing and the helpers read their widgets through it. Messages go in by console.log,
// then Polling gives the event loop time, and only then are lines, count and scroll bar read. The
// placement and notification tests also build a second console and manager, whose windows start
// unshown.
class ScriptConsoleWindowGuiTest : public ::testing::Test {
protected:
    // A fatal failure here makes the test framework skip the test body, so no test runs against a
    // window that never appeared.
    void SetUp() override {
        manager.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(manager.window()));
    }
    // Logs both ends of the range, so log(1, 1) is one line. The messages go in without a turn of
    // the event loop between them, and the wait comes once at the end. That lets log(511, 1200)
    // hand over 690 lines in one go.
    void log(int from, int to, ConsoleLevel level = ConsoleLevel::log) {
        for (int i = from; i <= to; ++i) {
            console.log(QString("line %1").arg(i), "script", level);
        }
        Polling::runFor(20);
    }
    ConsoleLogView* logView() const { return manager.view()->log(); }
    QString count() const { return manager.view()->countLabel()->text(); }
    // The shown lines' messages, which must be the console's, in order.
    void expectLinesMatchTheConsole() const {
        // The sizes must agree before the loop, which uses one index for both lists. A fatal
        // failure leaves only this helper, not the test that called it.
        ASSERT_EQ(logView()->lineCount(), console.entries().size());
        // An empty QTextDocument still has one block, hence the lower bound of 1. Above that, each
        // entry must be exactly one block, even when its message has line breaks.
        ASSERT_EQ(logView()->document()->blockCount(), std::max<qsizetype>(1, console.entries().size()));
        for (int i = 0; i < logView()->lineCount(); ++i) {
            QString message = console.entries()[i].message;
            // The console keeps the message as it was logged, while the view shows a CR LF pair as
            // a single line break.
            message.replace("\r\n", "\n");
            // The tab before the message makes this compare the whole message and not just its
            // tail. The time and name in front of it are left to other tests.
            ASSERT_TRUE(logView()->lineText(i).endsWith("\t" + message)) << i;
        }
    }

    // Declared before the manager that is built on it, so it is constructed first and destroyed
    // last.
    ScriptConsoleManager console;
    ScriptConsoleWindowManager manager{console};
};

TEST_F(ScriptConsoleWindowGuiTest, OneLineIsOneEntriesAndClearEmptiesTheLog) {
    EXPECT_EQ(count(), "0 entries");
    EXPECT_EQ(logView()->lineCount(), 0);
    log(1, 1);
    EXPECT_EQ(count(), "1 entries");
    ASSERT_EQ(logView()->lineCount(), 1);
    // Taken from the entry's own timestamp and not from the clock, so a second that ticks over
    // between logging and checking cannot fail the test.
    const QString time = ConsoleLogView::timeText(console.entries().first().timestamp);
    EXPECT_EQ(logView()->lineText(0), time + "\tscript\tline 1");

    QTest::mouseClick(manager.view()->clearButton(), Qt::LeftButton);
    Polling::runFor(20);
    EXPECT_EQ(count(), "0 entries");
    EXPECT_EQ(logView()->lineCount(), 0);
    // Checked besides the line count because the block that remains in an empty document could
    // still hold text.
    EXPECT_EQ(logView()->toPlainText(), "");
    // Clear on an empty log changes nothing; a line after it is the only one.
    QTest::mouseClick(manager.view()->clearButton(), Qt::LeftButton);
    log(2, 2);
    EXPECT_EQ(count(), "1 entries");
    expectLinesMatchTheConsole();
}

TEST_F(ScriptConsoleWindowGuiTest, AtTheCapTheOldestLinesGoAndTheRestStayInOrder) {
    log(1, 500);
    log(501, 501);
    EXPECT_EQ(count(), "500 entries");
    expectLinesMatchTheConsole();
    EXPECT_TRUE(logView()->lineText(0).endsWith("line 2"));
    // Several lines in one turn, some of them over more than one line of text.
    for (int i = 502; i <= 510; ++i) {
        console.log(QString("line %1\nmore\r\nand more").arg(i), "script", ConsoleLevel::warn);
    }
    Polling::runFor(20);
    expectLinesMatchTheConsole();
    EXPECT_TRUE(logView()->lineText(0).endsWith("line 11"));
    EXPECT_TRUE(logView()->lineText(499).endsWith("line 510\nmore\nand more"));
    // More lines than the cap in one turn leave none of the shown ones.
    log(511, 1200);
    expectLinesMatchTheConsole();
    // Of 1200 lines the last 500 remain, and 1200 - 500 + 1 = 701.
    EXPECT_TRUE(logView()->lineText(0).endsWith("line 701"));
}

// The count stops changing at 500, so a view that followed the count would leave the newest line
// out of sight.
TEST_F(ScriptConsoleWindowGuiTest, ANewLineScrollsIntoViewEvenWhenTheLogIsFull) {
    QScrollBar* bar = logView()->verticalScrollBar();
    log(1, 30);
    // Without a scrollable range, value and maximum would both be 0 and the comparisons below
    // would pass without proving anything.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    log(31, 500);
    // Moves away from the end, so that only the next line's arrival can bring the bar back to its
    // maximum.
    bar->setValue(0);
    log(501, 501);
    ASSERT_EQ(console.entries().size(), 500);
    EXPECT_EQ(bar->value(), bar->maximum());
    // cursorRect is in viewport coordinates, so it can be held against the viewport's rectangle.
    // This proves that the last line is really in sight, which a bar at an outdated maximum would
    // not.
    const QRect last = logView()->cursorRect(QTextCursor(logView()->document()->lastBlock()));
    EXPECT_TRUE(logView()->viewport()->rect().contains(last.center()));
}

TEST_F(ScriptConsoleWindowGuiTest, EachLevelHasItsMarkAndColourAndTextStaysAsWritten) {
    struct Case {
        ConsoleLevel level;
        QString mark;
        QColor colour;
    };
    // The order matters: one message is logged per case, so block i of the document belongs to
    // cases[i].
    const Case cases[] = {
        {ConsoleLevel::log, "info.circle", logView()->palette().color(QPalette::Text)},
        {ConsoleLevel::warn, "exclamationmark.triangle", Theme::system(Theme::SystemColor::orange)},
        {ConsoleLevel::error, "xmark.circle", Theme::system(Theme::SystemColor::red)},
    };
    for (const Case& c : cases) {
        console.log("<b>not bold</b> & <i>x</i>", "<u>name</u>", c.level);
    }
    Polling::runFor(20);
    for (int i = 0; i < 3; ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(ConsoleLogView::symbolName(c.level), c.mark);
        EXPECT_TRUE(logView()->lineText(i).endsWith("\t<u>name</u>\t<b>not bold</b> & <i>x</i>"));
        QTextBlock block = logView()->document()->findBlockByNumber(i);
        QTextFragment message;
        QString image;
        // Walks the runs of equal format in the block. The image run gives the mark's name, and
        // the last run visited stays in message, so the message has to be a single run at the end
        // of the block.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            message = it.fragment();
            if (message.charFormat().isImageFormat()) {
                image = message.charFormat().toImageFormat().name();
            }
        }
        EXPECT_EQ(message.text(), "<b>not bold</b> & <i>x</i>");
        EXPECT_EQ(message.charFormat().foreground().color(), c.colour) << c.mark.toStdString();
        // Monospaced as drawn: fontconfig does not mark every monospaced face fixed-pitch.
        const QFontMetricsF metrics(message.charFormat().font());
        EXPECT_DOUBLE_EQ(metrics.horizontalAdvance("iiii"), metrics.horizontalAdvance("MMMM"))
            << QFontInfo(message.charFormat().font()).family().toStdString();
        EXPECT_EQ(image, "velmora-console:" + ConsoleEntry::rawValue(c.level));
        // The image format carries only a name. The document must have a resource under that name,
        // or there would be no picture to draw.
        EXPECT_FALSE(logView()->document()->resource(QTextDocument::ImageResource, QUrl(image)).isNull());
    }
}

TEST_F(ScriptConsoleWindowGuiTest, TimeAndNameKeepTheirColumnsWhileTheMessageWraps) {
    EXPECT_EQ(ConsoleLogView::timeText(QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9))), "14:05:09");
    const QString longName = "A script with a name far wider than its column";
    // 300 characters, enough to need more than one line; the short entry after it shows that the
    // columns do not depend on the content.
    console.log(QString("word ").repeated(60), longName, ConsoleLevel::log);
    console.log("short", "s", ConsoleLevel::log);
    Polling::runFor(50);
    const QString line = logView()->lineText(0);
    // Fields are separated by tabs, so field 1 is the name. It is shortened in the text itself and
    // ends in an ellipsis.
    const QString shownName = line.section('\t', 1, 1);
    EXPECT_TRUE(shownName.endsWith(QChar(0x2026))) << shownName.toStdString();
    EXPECT_LT(shownName.size(), longName.size());

    // Gives the left edge, in viewport pixels, of the character at an offset within a block.
    const auto x = [&](int block, int offset) {
        QTextCursor cursor(logView()->document()->findBlockByNumber(block));
        cursor.setPosition(cursor.block().position() + offset);
        return logView()->cursorRect(cursor).left();
    };
    // Measuring from the first character's edge cancels out the document margin.
    const int start = x(0, 0);
    // Time, mark and name each take their width plus one gap, so three gaps come before the
    // message.
    const int messageColumn = ConsoleLogView::timeWidth + ConsoleLogView::markSize + ConsoleLogView::nameWidth +
                              3 * ConsoleLogView::columnSpacing;
    // Where the message begins in the paragraph (the mark is one character there).
    const auto messageStart = [&](int block) {
        return logView()->document()->findBlockByNumber(block).text().lastIndexOf('\t') + 1;
    };
    EXPECT_NEAR(x(0, messageStart(0)) - start, messageColumn, 2);
    EXPECT_NEAR(x(1, messageStart(1)) - start, messageColumn, 2);
    QTextLayout* layout = logView()->document()->findBlockByNumber(0).layout();
    ASSERT_GT(layout->lineCount(), 1);
    // The second laid-out line must start under the message, not under the time. textStart counts
    // from the start of the block, as the offset of x does.
    EXPECT_NEAR(x(0, layout->lineAt(1).textStart()) - start, messageColumn, 2);
}

TEST_F(ScriptConsoleWindowGuiTest, TogglesShowAtTheBottomRightHideAndShowWhereTheUserLeftIt) {
    ScriptConsoleManager other;
    ScriptConsoleWindowManager fresh(other);
    EXPECT_EQ(fresh.window(), nullptr); // made on the first showing
    fresh.toggle();
    QWidget* window = fresh.window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->windowTitle(), "Script Console");
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window->size(), QSize(600, 400));
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    // Both corners use QRect's inclusive convention. With a free area of 1920 by 1080 at the
    // origin, the corner is (1899, 1059) and the window's top left is (1300, 660).
    EXPECT_EQ(window->geometry().bottomRight(), free.bottomRight() - QPoint(20, 20));

    fresh.toggle();
    EXPECT_FALSE(window->isVisible());
    // Moved while hidden: the next showing must keep this position and not put the window back in
    // the corner.
    window->move(free.topLeft() + QPoint(40, 30));
    fresh.toggle();
    EXPECT_EQ(fresh.window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->pos(), free.topLeft() + QPoint(40, 30));
    fresh.show(); // only raised
    EXPECT_EQ(fresh.window(), window);
    EXPECT_TRUE(window->isVisible());

    // The close button hides it; the lines stay with the console.
    other.log("kept", "s", ConsoleLevel::log);
    Polling::runFor(20);
    window->close();
    EXPECT_FALSE(fresh.isVisible());
    fresh.toggle();
    EXPECT_EQ(fresh.window(), window);
    EXPECT_EQ(fresh.view()->log()->lineCount(), 1);
}

TEST_F(ScriptConsoleWindowGuiTest, TheLinesAndClearAreReachedByKeyboardWithNames) {
    log(1, 3);
    QWidget* window = manager.window();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_EQ(AccessibleTree::unnamedControls(window), QStringList());
    logView()->setFocus(Qt::TabFocusReason);
    QStringList visited;
    // The third stop shows that Tab leaves the text and goes round, where a text editor might
    // insert a tab character. The name is read before the key moves the focus.
    for (int i = 0; i < 3; ++i) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused);
        visited << QAccessible::queryAccessibleInterface(focused)->text(QAccessible::Name);
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    EXPECT_EQ(visited, (QStringList{"Console Lines", "Clear", "Console Lines"}));
    // The lines can be selected and copied from the keyboard.
    QTest::keyClick(logView(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(logView()->textCursor().selectedText().contains("line 3"));
}

TEST_F(ScriptConsoleWindowGuiTest, TheToggleNotificationActsOnTheMainQueueFromAnyThread) {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    ASSERT_TRUE(manager.isVisible());
    center.post(Notifications::scriptConsoleToggle);
    EXPECT_TRUE(manager.isVisible()) << "not within the post";
    EXPECT_TRUE(Polling::until([&] { return !manager.isVisible(); }));
    // wait() returns once the post is done, so the thread can be deleted. It also blocks this
    // thread's event loop, so the toggle can take effect only during the polling that follows.
    QThread* poster = QThread::create([&] { center.post(Notifications::scriptConsoleToggle); });
    poster->start();
    poster->wait();
    delete poster;
    EXPECT_TRUE(Polling::until([&] { return manager.isVisible(); }));

    // A manager gone before its turn comes receives nothing.
    {
        ScriptConsoleManager other;
        ScriptConsoleWindowManager gone(other);
        center.post(Notifications::scriptConsoleToggle);
    }
    // The fixture's manager hears the same post, so its hiding shows that the notification was
    // delivered after the other manager had gone.
    EXPECT_TRUE(Polling::until([&] { return !manager.isVisible(); }));
}

} // namespace
