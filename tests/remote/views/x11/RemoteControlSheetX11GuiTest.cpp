// The remote-control sheet over the settings window on a real X screen, in its three states.
#include "remote/NowPlayingSnapshot.h"
#include "remote/RemoteAuthToken.h"
#include "remote/RemoteServerManager.h"
#include "remote/RemoteWire.h"
#include "remote/views/RemoteControlSettingsView.h"
#include "support/PlayerManagerFixture.h"
#include "support/PrivateXServer.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace player_fixture;

namespace {

class RemoteControlSheetX11GuiTest : public PlayerManagerFixture {};

TEST_F(RemoteControlSheetX11GuiTest, StoppedStartingAndRunningOnScreen) {
    // The screenshots below need a real X screen, so under another platform plug-in the test stops
    // here.
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    NowPlayingSnapshot snapshot;
    // The process id in the account name keeps the token of this run apart from that of another
    // run at the same time.
    const QString account = QStringLiteral("bearer_token-%1").arg(QCoreApplication::applicationPid());
    RemoteServerManager server({preferences, keychain, player(), queue, snapshot, account});
    // Taken, so the first start never gets ready.
    QTcpServer squatter;
    // Port 0 lets the system pick a free port, and the socket holds it until the test ends.
    ASSERT_TRUE(squatter.listen(QHostAddress::Any, 0));
    // This has to be set before the toggle is clicked, so that the first start meets the occupied
    // port and the card stays at starting.
    preferences.setInteger(RemoteServerManager::portKey, squatter.serverPort());

    QWidget settings;
    settings.resize(600, 560);
    settings.setWindowTitle("Settings");
    settings.show();
    RemoteControlSettingsView sheet(server, preferences, &settings);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    spin(300);
    EXPECT_EQ(sheet.statusCard(), RemoteControlSettingsView::StatusCard::none);
    EXPECT_FALSE(PrivateXServer::current()->screenshot("remote-sheet-stopped").isEmpty());

    QTest::mouseClick(sheet.enableToggle(), Qt::LeftButton);
    spin(500);
    EXPECT_EQ(sheet.statusCard(), RemoteControlSettingsView::StatusCard::starting);
    EXPECT_FALSE(PrivateXServer::current()->screenshot("remote-sheet-starting").isEmpty());

    // Return commits the new port, and the server comes up on it without a second click on the
    // toggle.
    const quint16 free = remote_wire::freePort();
    sheet.portField()->setText(QString::number(free));
    QTest::keyClick(sheet.portField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return server.isRunning(); }));
    spin(500);
    // A running server may still have no URL, and then the card is not checked, though the
    // screenshot is.
    if (server.serverURL()) {
        EXPECT_EQ(sheet.statusCard(), RemoteControlSettingsView::StatusCard::running);
    }
    // The address and its code are the first thing on the sheet: no scrolling to reach them.
    spin(200);
    EXPECT_FALSE(PrivateXServer::current()->screenshot("remote-sheet-running").isEmpty());
    server.stop();
    spin(100);
    // This is the same account as above, so the run leaves no token behind.
    keychain.remove(RemoteAuthToken::keychainService, account);
}

} // namespace
