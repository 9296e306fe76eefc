#include "platform/PortalFileChooser.h"
#include "shared/FilePathCodec.h"
#include "support/QtPrinters.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// Stands in for the desktop portal's file chooser on the test run's session bus: records the request
// and answers on the request object with the code and URIs it is given, as the portal does.
class FileChooserStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
public:
    // Not owned; startStandIn sets it before the object is registered, so it is never null when a
    // request arrives.
    QDBusConnection* bus = nullptr;
    uint answerCode = 0;
    QStringList answerUris;
    QString title;
    QString parentWindow;
    QVariantMap options;
    int calls = 0;

public slots:
    QDBusObjectPath OpenFile(const QString& parent, const QString& dialogTitle, const QVariantMap& given,
                             const QDBusMessage& message) {
        ++calls;
        parentWindow = parent;
        title = dialogTitle;
        options = given;
        // The request path is built from the caller's unique bus name: ":1.42" loses its colon and
        // becomes "1_42", giving /org/freedesktop/portal/desktop/request/1_42/ plus the caller's
        // token. A caller can therefore work out the path, and listen on it, before it makes the
        // call.
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString request = kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') +
                                given.value(QStringLiteral("handle_token")).toString();
        // The answer comes later, once the user has chosen.
        QTimer::singleShot(50, this, [this, request] {
            // The code and URIs are read when the timer fires, not when the call came in.
            // answerCode has to stay a uint, because its C++ type decides the type sent over the
            // bus.
            QDBusMessage response =
                QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                           QStringLiteral("Response"));
            response << answerCode << QVariantMap{{QStringLiteral("uris"), answerUris}};
            bus->send(response);
        });
        // This reply leaves before the Response signal, which waits 50 ms for the event loop.
        return QDBusObjectPath(request);
    }
};

class PortalFileChooserIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected()) {
            GTEST_SKIP() << "no session bus in this run";
        }
    }
    void TearDown() override {
        // Null when SetUp skipped the test or startStandIn never ran; then there is nothing to
        // take back.
        if (standInBus) {
            standInBus->unregisterService(kPortalService);
            standInBus->unregisterObject(kPortalPath);
            QDBusConnection::disconnectFromBus(QStringLiteral("portal-stand-in"));
        }
    }
    // A connection of its own, so the portal's name is owned by another peer than the one asking.
    void startStandIn() {
        standInBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("portal-stand-in")));
        standIn.bus = standInBus.get();
        ASSERT_TRUE(standInBus->registerObject(kPortalPath, &standIn, QDBusConnection::ExportAllSlots));
        // The name is claimed last, so whoever finds the portal on the bus also finds its object.
        ASSERT_TRUE(standInBus->registerService(kPortalService));
    }
    // Three kinds of result: no value when the portal is absent or failed, an empty URL when the
    // user cancelled, otherwise the chosen file.
    std::optional<QUrl> choose() {
        return PortalFileChooser::openFile(QStringLiteral("x11:1a2b"), QStringLiteral("Import Playlist"),
                                           {{QStringLiteral("Playlists"), {QStringLiteral("*.m3u"), QStringLiteral("*.pls")}}});
    }

    FileChooserStandIn standIn;
    std::unique_ptr<QDBusConnection> standInBus;
};

} // namespace

TEST_F(PortalFileChooserIntegrationTest, AChosenNameThatIsNotUtf8KeepsItsBytes) {
    startStandIn();
    // %E9 is a lone 0xE9 byte, which is not valid UTF-8, and %231 is a "#" followed by "1".
    // Decoding the URL as ordinary text would lose the first and might take the second for a
    // fragment.
    standIn.answerUris = {QStringLiteral("file:///music/caf%E9%20%231.m3u")};
    const std::optional<QUrl> chosen = choose();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(FilePathCodec::encode(FilePathCodec::localPath(*chosen)), QByteArray("/music/caf\xe9 #1.m3u"));
    EXPECT_EQ(standIn.calls, 1);
    EXPECT_EQ(standIn.title, "Import Playlist");
    EXPECT_EQ(standIn.parentWindow, "x11:1a2b");
    EXPECT_TRUE(standIn.options.value(QStringLiteral("modal")).toBool());
    EXPECT_FALSE(standIn.options.value(QStringLiteral("multiple")).toBool());
    // The filters in the portal's own form: (name, [(0 = glob, pattern)]).
    const QDBusArgument filters = standIn.options.value(QStringLiteral("filters")).value<QDBusArgument>();
    // An array of structures, each a string and an array of (uint, string) pairs; the loops below
    // unpack it in just that nesting.
    EXPECT_EQ(filters.currentSignature(), "a(sa(us))");
    QStringList read;
    filters.beginArray();
    while (!filters.atEnd()) {
        QString name;
        filters.beginStructure();
        filters >> name;
        filters.beginArray();
        while (!filters.atEnd()) {
            // Starts at 9 so that a value left unread cannot pass for the expected 0.
            uint kind = 9;
            QString pattern;
            filters.beginStructure();
            filters >> kind >> pattern;
            filters.endStructure();
            read << QStringLiteral("%1:%2:%3").arg(name).arg(kind).arg(pattern);
        }
        filters.endArray();
        filters.endStructure();
    }
    filters.endArray();
    EXPECT_EQ(read, (QStringList{"Playlists:0:*.m3u", "Playlists:0:*.pls"}));
}

TEST_F(PortalFileChooserIntegrationTest, CancelFailureAndNoPortal) {
    // No portal on the bus: the caller shows a dialog of its own.
    EXPECT_FALSE(choose());
    startStandIn();
    standIn.answerCode = 1; // the user cancelled
    const std::optional<QUrl> cancelled = choose();
    // A cancel must hold a value, so that the caller does not open a second dialog after the user
    // has declined the first.
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(cancelled->isEmpty());
    standIn.answerCode = 2; // the chooser ended otherwise
    EXPECT_FALSE(choose());
    EXPECT_EQ(standIn.calls, 2);
}

#include "PortalFileChooserIntegrationTest.moc"
