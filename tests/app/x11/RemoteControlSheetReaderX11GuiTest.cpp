// The remote-control sheet of the built program as a screen reader reads it over AT-SPI: the
// token and the address are read as their values, and the token read is the one the server takes.
#include "RunningProgram.h"

#include "remote/RemoteAddress.h"
#include "remote/RemoteWire.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

class RemoteControlSheetReaderX11GuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!RunningProgram::available({.accessibility = true, .keyring = true})) {
            GTEST_SKIP() << "needs Xvfb, dbus-daemon, gnome-keyring, at-spi2-core, python3-pyatspi with the "
                            "reader scripts, xdotool, playerctl and the sound server";
        }
        ASSERT_TRUE(run.prepare({.accessibility = true, .keyring = true}));
        port = remote_wire::freePort();
        QFile preferences(run.path("config/Velmora/preferences.json"));
        ASSERT_TRUE(preferences.open(QIODevice::WriteOnly));
        preferences.write(
            QJsonDocument(QJsonObject{{"remoteControlEnabled", true}, {"remoteControlPort", port}}).toJson());
        preferences.close();
        run.makeMusicTheLibrary(); // a library, so that the window opens on Home
        ASSERT_TRUE(run.launch());
        ASSERT_TRUE(run.focusWindow("Home")) << PrivateXServer::current()->windowNames().toStdString();
    }

    // The first showing text node named `name`, once its text satisfies `done`.
    std::optional<ScreenReader::Node> readWhen(const QString& name,
                                               const std::function<bool(const QString&)>& done) {
        std::optional<ScreenReader::Node> node;
        Polling::until(
            [&] {
                node = run.reader->dump(run.path("sheet.txt")).firstShowing("text", name);
                return node && done(node->text);
            },
            30000, 300);
        return node;
    }

    RunningProgram run;
    quint16 port = 0;
};

TEST_F(RemoteControlSheetReaderX11GuiTest, TheTokenAndTheAddressAreReadAsTheirValues) {
    run.keys({"ctrl+comma"});
    ASSERT_TRUE(run.windowShows("Settings"));
    ASSERT_TRUE(run.reader->press("page tab", "^Playback$"));
    ASSERT_TRUE(
        Polling::until([&] { return run.reader->press("push button", "^Configure\\.\\.\\.$"); }, 15000, 300));

    static const QRegularExpression tokenForm(QStringLiteral("^[0-9a-f]{32}$"));
    const std::optional<ScreenReader::Node> token = readWhen(
        "Authentication Token", [](const QString& text) { return tokenForm.match(text).hasMatch(); });
    ASSERT_TRUE(token) << "no node named Authentication Token in " << run.path("sheet.txt").toStdString();
    ASSERT_TRUE(tokenForm.match(token->text).hasMatch()) << token->text.toStdString();
    // What the user hears is what an API client must send.
    EXPECT_EQ(remote_wire::statusOf(remote_wire::get(port, "GET", "/api/status", token->text.toUtf8())), 200);

    const std::optional<QString> address = RemoteAddress::localIPAddress();
    if (!address) {
        GTEST_SKIP() << "no interface with an IPv4 address: the sheet shows no address";
    }
    const QString url = QStringLiteral("http://%1:%2").arg(*address).arg(port);
    const std::optional<ScreenReader::Node> shown =
        readWhen("Server address", [&](const QString& text) { return text == url; });
    ASSERT_TRUE(shown) << "no node named Server address in " << run.path("sheet.txt").toStdString();
    EXPECT_EQ(shown->text, url);
    EXPECT_FALSE(run.screenshot("remote-sheet-reader").isEmpty());
}

} // namespace
