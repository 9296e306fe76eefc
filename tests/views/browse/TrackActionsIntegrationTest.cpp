#include "views/browse/TrackActions.h"

#include "support/Polling.h"

#include <QDBusConnection>
#include <QObject>

#include <gtest/gtest.h>

namespace {

// The desktop's file manager on the test run's session bus, recording what it is asked to show.
class FileManagerStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Cleared before each case, so the first entry belongs to the case being checked.
    QList<QStringList> calls;
public slots:
    void ShowItems(const QStringList& uris, const QString& /*startupId*/) { calls.append(uris); }
};

} // namespace

TEST(TrackActionsIntegrationTest, ShowInFileManagerSelectsTheAudioFileOfTheTrack) {
    if (!QDBusConnection::sessionBus().isConnected()) {
        GTEST_SKIP() << "no session bus in this run";
    }
    const QString busName = QStringLiteral("track-actions-file-manager");
    FileManagerStandIn standIn;
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, busName);
    // The object is registered before the service name, so a caller that finds the name also finds
    // the object behind it.
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &standIn,
                                   QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    struct Case {
        const char* what;
        QString stored;
        QString shown;
    };
    // Only a sub-track suffix is cut off: "live.flac#track03" becomes "live.flac". The "#" in "#1
    // hit.mp3" belongs to the name and is kept, encoded as %23 so that it does not start a URI
    // fragment; spaces become %20.
    const Case cases[] = {
        {"a whole file", "/music/A/01 Song.flac", "file:///music/A/01%20Song.flac"},
        {"a CUE sub-track: the file the sheet describes", "/music/Live/live.flac#track03",
         "file:///music/Live/live.flac"},
        {"a \"#\" that is part of the name", "/music/B/#1 hit.mp3", "file:///music/B/%231%20hit.mp3"},
    };
    for (const Case& c : cases) {
        standIn.calls.clear();
        Track track;
        track.id = 1;
        track.filePath = c.stored;
        TrackActions::showInFileManager(track);
        ASSERT_TRUE(Polling::until([&] { return !standIn.calls.isEmpty(); })) << c.what;
        EXPECT_EQ(standIn.calls.first(), QStringList{c.shown}) << c.what;
    }
    // Undone in reverse: the name goes first, so no new call is directed to an object that has
    // already been withdrawn.
    bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    QDBusConnection::disconnectFromBus(busName);
}

#include "TrackActionsIntegrationTest.moc"
