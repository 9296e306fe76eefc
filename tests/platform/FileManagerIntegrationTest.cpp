#include "platform/FileManager.h"
#include "support/Polling.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>

#include <gtest/gtest.h>

namespace {

// Stands in for the desktop's file manager on the test run's session bus and records the calls.
class FileManagerStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Holds one entry for each call, so the size tells how often the file manager was asked.
    QList<QStringList> calls;
public slots:
    // QtDBus finds the slot by its name and parameter types, so both must stay as the caller sends
    // them, even though the second parameter is unused.
    void ShowItems(const QStringList& uris, const QString& /*startupId*/) { calls.append(uris); }
};

class FileManagerIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected()) {
            GTEST_SKIP() << "no session bus in this run";
        }
        // Records the folder in place of opening a window on the desktop.
        FileManager::setFolderOpener([this](const QUrl& folder) {
            openedFolders.append(folder.toLocalFile());
            return true;
        });
    }
    // The opener captures this fixture, so it must be taken out before the fixture is destroyed.
    void TearDown() override { FileManager::setFolderOpener({}); }

    // A connection of its own, so the name is owned by another peer than the one calling.
    void startStandIn() {
        standInBus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
            QDBusConnection::SessionBus, QStringLiteral("file-manager-stand-in")));
        // The object is registered before the name, so a caller that sees the name also finds the
        // object behind it.
        ASSERT_TRUE(standInBus->registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &standIn,
                                               QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(standInBus->registerService(QStringLiteral("org.freedesktop.FileManager1")));
    }
    void stopStandIn() {
        standInBus->unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        standInBus->unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        // This drops the reference Qt keeps under the connection's name. The connection closes
        // once the last object referring to it is gone, hence the reset that follows.
        QDBusConnection::disconnectFromBus(QStringLiteral("file-manager-stand-in"));
        standInBus.reset();
    }

    FileManagerStandIn standIn;
    std::unique_ptr<QDBusConnection> standInBus;
    QStringList openedFolders;
};

} // namespace

TEST_F(FileManagerIntegrationTest, TheFileManagerIsAskedOnceWithEveryFileUrl) {
    startStandIn();
    FileManager::showItems({QStringLiteral("/music/A B/01 #1.flac"), QStringLiteral("/music/C/x%y.mp3")});
    ASSERT_TRUE(Polling::until([&] { return !standIn.calls.isEmpty(); }));
    // Reserved characters are percent-encoded, so "#" and "%" cannot cut or change the path.
    EXPECT_EQ(standIn.calls.first(), (QStringList{QStringLiteral("file:///music/A%20B/01%20%231.flac"),
                                                  QStringLiteral("file:///music/C/x%25y.mp3")}));
    // Handles events that are still pending, so that a second call would be recorded before the
    // count is checked.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(standIn.calls.size(), 1);
    EXPECT_TRUE(openedFolders.isEmpty());
    stopStandIn();
}

TEST_F(FileManagerIntegrationTest, WithoutAFileManagerEachFolderIsOpenedOnce) {
    // A real file manager on this bus would take the request, and no folder would be opened here.
    ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("org.freedesktop.FileManager1")));
    FileManager::showItems({QStringLiteral("/music/A/1.flac"), QStringLiteral("/music/B/2.flac"),
                            QStringLiteral("/music/A/3.flac")});
    // Waiting for at least two lets a surplus folder reach the comparison below. Three files lie
    // in two folders, and /music/A is expected once, in the place of its first file.
    ASSERT_TRUE(Polling::until([&] { return openedFolders.size() >= 2; }));
    EXPECT_EQ(openedFolders, (QStringList{QStringLiteral("/music/A"), QStringLiteral("/music/B")}));
}

TEST_F(FileManagerIntegrationTest, NoPathsAskNothing) {
    startStandIn();
    FileManager::showItems({});
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_TRUE(standIn.calls.isEmpty());
    EXPECT_TRUE(openedFolders.isEmpty());
    stopStandIn();
}

#include "FileManagerIntegrationTest.moc"
