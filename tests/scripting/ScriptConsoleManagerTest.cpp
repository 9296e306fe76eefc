/*
 * Checks how console lines are queued, kept and cleared, with a real console object and a running
 * event loop. Changes may be applied on a later turn of the loop, so a test settles or polls
 * before it relies on entries(). The messages are running numbers, which lets them prove the order
 * and show what the limit dropped.
 */
#include "scripting/ScriptConsoleManager.h"

#include "support/Polling.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QSignalSpy>
#include <QThread>

namespace {

void logLines(ScriptConsoleManager& console, int from, int to) {
    for (int i = from; i <= to; ++i) console.log(QString::number(i), "s", ConsoleLevel::log);
}

void settle() {
    Polling::runFor(20);
}

} // namespace

TEST(ScriptConsoleManagerTest, KeepsTheNewest500Lines) {
    ScriptConsoleManager console;
    logLines(console, 1, 500);
    settle();
    logLines(console, 501, 501);
    settle();
    ASSERT_EQ(console.entries().size(), 500);
    EXPECT_EQ(console.entries().first().message, "2");
    logLines(console, 502, 1000);
    settle();
    ASSERT_EQ(console.entries().size(), 500);
    EXPECT_EQ(console.entries().first().message, "501");
    EXPECT_EQ(console.entries().last().message, "1000");
}

TEST(ScriptConsoleManagerTest, ClearTakesEffectAtItsPlaceAndNeverAtOnce) {
    ScriptConsoleManager console;
    logLines(console, 1, 3);
    settle();
    // The clear keeps its place among the lines: the three before it go, the one logged after it
    // stays.
    console.clear();
    EXPECT_EQ(console.entries().size(), 3) << "emptied only on a later turn";
    console.log("after", "s", ConsoleLevel::warn);
    settle();
    ASSERT_EQ(console.entries().size(), 1);
    EXPECT_EQ(console.entries().first().message, "after");
    EXPECT_EQ(console.entries().first().level, ConsoleLevel::warn);
}

TEST(ScriptConsoleManagerTest, LinesFromAnotherThreadArriveInOrderInFewBatches) {
    ScriptConsoleManager console;
    QSignalSpy changes(&console, &ScriptConsoleManager::entriesChanged);
    QThread* writer = QThread::create([&] {
        logLines(console, 1, 400);
        console.log("", "s", ConsoleLevel::error);
    });
    writer->start();
    // 401 lines are below the limit of 500, so none is dropped and index i holds the number i + 1.
    ASSERT_TRUE(Polling::until([&] { return writer->isFinished() && console.entries().size() == 401; }));
    // A QThread must have ended before it is deleted.
    writer->wait();
    delete writer;
    QSet<QUuid> ids;
    for (int i = 0; i < 400; ++i) {
        EXPECT_EQ(console.entries()[i].message, QString::number(i + 1));
        ids.insert(console.entries()[i].id);
    }
    EXPECT_EQ(ids.size(), 400) << "every line has an id of its own";
    EXPECT_TRUE(console.entries().last().message.isEmpty());
    // One signal for each line would give 401.
    EXPECT_LT(changes.count(), 400) << "a tight loop of lines is applied in batches";
}

TEST(ScriptConsoleManagerTest, LevelsFromRawValuesAreExact) {
    struct Case {
        QString raw;
        std::optional<ConsoleLevel> level;
    };
    // Case matters and there is no fallback level.
    const Case cases[] = {{"log", ConsoleLevel::log}, {"warn", ConsoleLevel::warn},
                          {"error", ConsoleLevel::error}, {"Warn", std::nullopt},
                          {"", std::nullopt}, {"info", std::nullopt}};
    for (const Case& c : cases) {
        EXPECT_EQ(ConsoleEntry::levelFromRawValue(c.raw), c.level) << c.raw.toStdString();
    }
}
