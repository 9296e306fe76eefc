/*
 * Checks the observer registry: who is called, in which order, on which thread, and when a
 * registration ends. Each test builds its own NotificationCenter, registers lambdas under a
 * QObject owner, posts by name and reads what the lambdas recorded. Because post returns only
 * after the observers have run, the results can be checked right after it without an event loop.
 * The last test pins the strings behind some of the name constants.
 */
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"

#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

TEST(NotificationCenterTest, DeliversSynchronouslyInRegistrationOrderWithObjectAndUserInfo) {
    NotificationCenter center;
    QObject owner;
    std::vector<std::string> calls;
    center.addObserver(&owner, Notifications::playbackStateChanged, [&](const Notification& n) {
        calls.push_back("first:" + n.userInfo.value("state").toString().toStdString());
        EXPECT_EQ(n.object.toInt(), 7);
    });
    center.addObserver(&owner, Notifications::playbackStateChanged, [&](const Notification&) { calls.push_back("second"); });
    center.addObserver(&owner, Notifications::queueDidChange, [&](const Notification&) { calls.push_back("other"); });

    center.post(Notifications::playbackStateChanged, 7, {{"state", "playing"}});
    // The queueDidChange observer adds nothing, since posting reaches only the observers of that
    // name.
    EXPECT_EQ(calls, (std::vector<std::string>{"first:playing", "second"}));
}

TEST(NotificationCenterTest, RunsObserversOnThePostingThread) {
    NotificationCenter center;
    QObject owner;
    std::thread::id seen;
    center.addObserver(&owner, "x", [&](const Notification&) { seen = std::this_thread::get_id(); });
    std::thread poster([&] { center.post("x"); });
    // Read before the join: afterwards the std::thread no longer stands for a thread and get_id
    // returns the empty id.
    const auto posterId = poster.get_id();
    poster.join();
    EXPECT_EQ(seen, posterId);
}

TEST(NotificationCenterTest, ObserversGoAwayWithTheirOwner) {
    NotificationCenter center;
    int calls = 0;
    auto owner = std::make_unique<QObject>();
    center.addObserver(owner.get(), "x", [&](const Notification&) { ++calls; });
    center.post("x");
    // Destroying the owner is the only step that unregisters here. The second post must then reach
    // nobody, and the count must drop to zero.
    owner.reset();
    center.post("x");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(center.observerCount(), 0u);
}

TEST(NotificationCenterTest, AnObserverRemovedDuringDeliveryIsNotCalled) {
    NotificationCenter center;
    QObject owner;
    // Captured by reference because the first handler is registered before the second one's id
    // exists. By the time of the post it holds the real id, so the removal happens in the middle
    // of the delivery.
    NotificationCenter::ObserverId second = 0;
    int secondCalls = 0;
    center.addObserver(&owner, "x", [&](const Notification&) { center.removeObserver(second); });
    second = center.addObserver(&owner, "x", [&](const Notification&) { ++secondCalls; });
    center.post("x");
    EXPECT_EQ(secondCalls, 0);
}

TEST(NotificationCenterTest, RemoveObserversTakesOnlyThatOwners) {
    NotificationCenter center;
    QObject a;
    QObject b;
    int aCalls = 0;
    int bCalls = 0;
    center.addObserver(&a, "x", [&](const Notification&) { ++aCalls; });
    center.addObserver(&b, "x", [&](const Notification&) { ++bCalls; });
    center.removeObservers(&a);
    center.post("x");
    EXPECT_EQ(aCalls, 0);
    EXPECT_EQ(bCalls, 1);
}

TEST(NotificationCenterTest, AHandlerMayPostAndRegisterWithoutDeadlock) {
    NotificationCenter center;
    QObject owner;
    int inner = 0;
    // Registering and posting from inside a handler re-enters the center on the same thread, so a
    // non-recursive lock held across the callbacks would hang here.
    center.addObserver(&owner, "outer", [&](const Notification&) {
        center.addObserver(&owner, "inner", [&](const Notification&) { ++inner; });
        center.post("inner");
    });
    center.post("outer");
    EXPECT_EQ(inner, 1);
}

TEST(NotificationsTest, NamesAreSpelledAsTheirIdentifiers) {
    EXPECT_EQ(Notifications::trackDidChange, "trackDidChange");
    EXPECT_EQ(Notifications::scriptConsoleToggle, "scriptConsoleToggle");
    // This value starts with a capital, unlike its identifier, so code that compares with the
    // literal string has to match that.
    EXPECT_EQ(Notifications::toggleQueue, "ToggleQueue");
}
