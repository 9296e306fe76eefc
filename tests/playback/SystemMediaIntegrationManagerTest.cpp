/*
 * Checks that the manager keeps its metadata and status in step with the player when no session
 * bus can be reached, and that it logs nothing about the bus. The bus address has to be replaced
 * before the process first connects, because Qt keeps its session connection once made.
 */
#include "playback/SystemMediaIntegrationManager.h"

#include "metadata/ArtworkManager.h"
#include "platform/mpris/MprisService.h"
#include "support/PlayerManagerFixture.h"

#include <gtest/gtest.h>

using namespace player_fixture;

namespace {

// Global because a Qt message handler is a plain function and cannot capture a test's variables.
QStringList messages;

void collect(QtMsgType, const QMessageLogContext&, const QString& message) {
    messages << message;
}

class SystemMediaIntegrationManagerTest : public PlayerManagerFixture {};

} // namespace

TEST_F(SystemMediaIntegrationManagerTest, WithoutASessionBusItFollowsThePlayerQuietly) {
    // Unit tests run with a bus nearby; this process is told of one that is not there.
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=") + QFile::encodeName(dir.filePath("no-bus")));
    qunsetenv("DBUS_STARTER_ADDRESS");
    ArtworkManager artwork(library.db());
    QTemporaryDir covers;
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    {
        // The inner scope ends the manager while messages are still collected, so complaints from
        // its destructor count too. The open callback is left empty, as nothing is opened here.
        SystemMediaIntegrationManager media({player(), queue, artwork, covers.path(), {}});
        EXPECT_FALSE(media.isServing());
        const Track a = addTrack("a");
        playAndSettle(a);
        EXPECT_TRUE(waitUntil([&] { return media.service().metadataMap().value("xesam:title") == "a"; }));
        EXPECT_EQ(media.service().playbackStatus(), "Playing");
        // Stopped, the queue's track stays on show, as in the window; an empty queue shows nothing.
        player().stop();
        settle();
        EXPECT_TRUE(waitUntil([&] { return media.service().playbackStatus() == "Stopped"; }));
        EXPECT_EQ(media.service().metadataMap().value("xesam:title"), "a");
        queue.clearQueue();
        EXPECT_TRUE(waitUntil([&] { return media.service().metadataMap().isEmpty(); }));
        EXPECT_EQ(media.service().playbackStatus(), "Stopped");
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(messages.filter("bus", Qt::CaseInsensitive).isEmpty()) << messages.join("\n").toStdString();
}
