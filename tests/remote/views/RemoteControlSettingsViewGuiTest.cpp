/*
 * Operates the settings sheet of the remote server as a user would, through clicks, keys, a
 * scanned QR code and the accessibility interface, and compares what it shows with the server, the
 * preferences and the keychain. The fixture builds a stopped server, and a test then shows the
 * sheet on it, either at once or after waiting for the token, which arrives later than the sheet
 * itself. State travels back from the server to the sheet through events, so checks after a change
 * of state wait or spin first. The last tests open the sheet from the settings window instead, and
 * one test runs in a child process without a secret service.
 */
#include "remote/views/RemoteControlSettingsView.h"

#include "app/AppMenus.h"
#include "app/SettingsWindowManager.h"
#include "remote/NowPlayingSnapshot.h"
#include "remote/RemoteAuthToken.h"
#include "remote/RemoteServerManager.h"
#include "remote/RemoteWire.h"
#include "remote/views/RemoteControlSection.h"
#include "settings/views/PlaybackSettingsTab.h"
#include "settings/views/SettingsView.h"
#include "support/PlayerManagerFixture.h"
#include "support/QtPrinters.h"
#include "support/SpawnedProgram.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace player_fixture;

namespace {

// What zbarimg reads in a picture; empty when it finds no code.
QString scanned(const QImage& image) {
    // Deletes the folder and the picture on return, which is after zbarimg has ended.
    QTemporaryDir folder;
    const QString path = folder.filePath("code.png");
    if (!image.save(path)) {
        return {};
    }
    // With --raw the text comes without the name of the code type before it, and trimmed() drops
    // the line end, so the result can be compared directly. A picture that could not be saved
    // gives an empty string too.
    const SpawnedProgram run = spawnProgram("zbarimg", {"--raw", "-q", path}, false, 20000);
    return QString::fromUtf8(run.output).trimmed();
}

// A widget as assistive technology reads it: its name, and the text its text interface gives.
struct ReadAloud {
    QString name;
    QString text;
    // Whether the widget tells assistive technology that its text can't be edited.
    bool readOnly = false;
};

// A widget without an accessible interface gives an empty result, so a comparison with the
// expected name fails instead of crashing. Qt owns the interface, so it is not deleted here.
ReadAloud readAloud(QWidget* widget) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
    if (!node) {
        return {};
    }
    // Null for widgets that offer no text; the text is then empty while the name is still read.
    QAccessibleTextInterface* text = node->textInterface();
    return {node->text(QAccessible::Name), text ? text->text(0, text->characterCount()) : QString(),
            node->state().readOnly != 0};
}

// Owns the server and the sheet shown on it. The server is built for every test but started only
// by the sheet's switch or by the test itself.
class RemoteControlSettingsViewGuiTest : public PlayerManagerFixture {
protected:
    void SetUp() override {
        PlayerManagerFixture::SetUp();
        server = std::make_unique<RemoteServerManager>(
            RemoteServerManager::Dependencies{preferences, keychain, player(), queue, snapshot, account});
    }
    // The sheet goes first because it works on the server, then the server, and then the keychain
    // item it may have written. The base fixture comes last, as the server was built from its
    // objects.
    void TearDown() override {
        sheet.reset();
        server.reset();
        keychain.remove(RemoteAuthToken::keychainService, account);
        PlayerManagerFixture::TearDown();
    }

    // A second call would replace the sheet and leave references from the first one dangling; to
    // show the same sheet again, call show() on it.
    RemoteControlSettingsView& shownSheet() {
        sheet = std::make_unique<RemoteControlSettingsView>(*server, preferences);
        sheet->show();
        return *sheet;
    }

    // Shown, once the token has been read from the keychain (off the main thread) and is on show.
    RemoteControlSettingsView& shownSheetWithToken() {
        RemoteControlSettingsView& view = shownSheet();
        // EXPECT rather than ASSERT, since ASSERT can't be used in a function that returns a
        // value. After a timeout the test goes on with an empty field.
        EXPECT_TRUE(waitUntil([&] { return !view.tokenField()->text().isEmpty(); }, 30000));
        return view;
    }

    // setText() replaces what is there without storing it; the Return key is what hands the port
    // over.
    void pressReturnIn(QLineEdit* field, const QString& text) {
        field->setText(text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    NowPlayingSnapshot snapshot;
    // An item of this test's own: test programs run side by side on one keyring.
    const QString account = QStringLiteral("bearer_token-%1-%2")
                                .arg(QCoreApplication::applicationPid())
                                .arg(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Declared before the sheet, so the sheet is destroyed first even without TearDown().
    std::unique_ptr<RemoteServerManager> server;
    std::unique_ptr<RemoteControlSettingsView> sheet;
};

TEST_F(RemoteControlSettingsViewGuiTest, StoresOnlyPortsFrom1025To65535OnReturn) {
    RemoteControlSettingsView& view = shownSheet();
    EXPECT_EQ(view.size(), QSize(420, 480));
    EXPECT_EQ(view.portField()->text(), "8080"); // nothing stored
    EXPECT_EQ(view.portField()->placeholderText(), "8080");
    // No value in stored means that the text must be refused and the old port kept.
    struct Case {
        QString text;
        std::optional<std::int64_t> stored;
    };
    // A plus sign and leading zeros are accepted and normalized: "+2000" and "02000" both store
    // 2000. Blanks, letters, a number too large for 64 bits and digits of another script are
    // refused, as are 1024 and 65536, the neighbours of the range.
    const QList<Case> cases = {
        {"1025", 1025},       {"65535", 65535}, {"+2000", 2000},        {"02000", 2000},
        {"1024", std::nullopt}, {"0", std::nullopt}, {"65536", std::nullopt}, {"-1", std::nullopt},
        {" 2000", std::nullopt}, {"20a0", std::nullopt}, {"", std::nullopt},  {"-0", std::nullopt},
        {"+", std::nullopt},  {"99999999999999999999", std::nullopt},       {"\u0662\u0660\u0660\u0660", std::nullopt},
    };
    for (const Case& c : cases) {
        // Set afresh for each case, so a refused text can't pass on a value left by the case
        // before; 4321 is none of the accepted numbers.
        preferences.setInteger(RemoteServerManager::portKey, 4321);
        pressReturnIn(view.portField(), c.text);
        EXPECT_EQ(preferences.integerForKey(RemoteServerManager::portKey), c.stored.value_or(4321))
            << c.text.toStdString();
        EXPECT_EQ(view.portField()->text(), c.text); // the typed text stays
    }
    // Typing without Return stores nothing; the next showing reads what is stored.
    view.portField()->setText("3000");
    // Closing the sheet must not store the pending "3000", and showing it again must replace that
    // text with the stored 4321.
    view.doneButton()->click();
    EXPECT_EQ(preferences.integerForKey(RemoteServerManager::portKey), 4321);
    view.show();
    EXPECT_EQ(view.portField()->text(), "4321");
}

// Goes through a full round: off, starting, running, a change of port while on, off again, and a
// change of port while off.
TEST_F(RemoteControlSettingsViewGuiTest, TheStatusCardFollowsTheSwitchAndTheServer) {
    // Keeps the test off the default port 8080, which another program may be using.
    const quint16 port = remote_wire::freePort();
    preferences.setInteger(RemoteServerManager::portKey, port);
    RemoteControlSettingsView& view = shownSheetWithToken();
    EXPECT_EQ(view.statusCard(), RemoteControlSettingsView::StatusCard::none);
    EXPECT_FALSE(view.runningCard()->isVisible());
    EXPECT_FALSE(view.startingCard()->isVisible());

    view.enableToggle()->click();
    EXPECT_TRUE(preferences.boolForKey(RemoteServerManager::enabledKey));
    // Checked right after the click, before the server's report can have been handled. That is why
    // the card says starting and not running.
    EXPECT_EQ(view.statusCard(), RemoteControlSettingsView::StatusCard::starting);
    EXPECT_TRUE(view.startingCard()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return server->isRunning(); }));
    // Lets the server's notification reach the sheet; isRunning() can turn true before the sheet
    // has drawn the change.
    spin(20);
    if (!server->serverURL()) {
        // No interface with an IPv4 address: the sheet keeps saying it starts.
        EXPECT_EQ(view.statusCard(), RemoteControlSettingsView::StatusCard::starting);
    } else {
        EXPECT_EQ(view.statusCard(), RemoteControlSettingsView::StatusCard::running);
        EXPECT_TRUE(view.runningCard()->isVisible());
        EXPECT_EQ(view.urlField()->text(), *server->serverURL());
        EXPECT_TRUE(view.urlField()->text().endsWith(QStringLiteral(":%1").arg(port)));
        // The code carries more than the text field: the address plus the token in the fragment.
        // It is read back from the pixels on show, not from the string that made them.
        EXPECT_EQ(scanned(view.qrLabel()->pixmap().toImage()),
                  *server->serverURL() + "#token=" + server->authToken());
        const ReadAloud address = readAloud(view.urlField());
        EXPECT_EQ(address.name, "Server address");
        EXPECT_EQ(address.text, *server->serverURL());
        EXPECT_TRUE(address.readOnly);
    }

    // A new port restarts the server on it.
    const quint16 other = remote_wire::freePort();
    pressReturnIn(view.portField(), QString::number(other));
    // Connects to the new port to find out, since isRunning() could still be true for the listener
    // on the old one.
    ASSERT_TRUE(waitUntil([&] { return remote_wire::connectTo(other) >= 0; }));
    EXPECT_TRUE(waitUntil([&] { return server->isRunning(); }));

    view.enableToggle()->click();
    EXPECT_FALSE(preferences.boolForKey(RemoteServerManager::enabledKey));
    ASSERT_TRUE(waitUntil([&] { return !server->isRunning(); }));
    // As above, the sheet learns of the stop through an event and needs a moment to drop its card.
    spin(20);
    EXPECT_EQ(view.statusCard(), RemoteControlSettingsView::StatusCard::none);
    EXPECT_FALSE(view.runningCard()->isVisible());
    EXPECT_FALSE(view.startingCard()->isVisible());
    // Off, a new port is only stored.
    pressReturnIn(view.portField(), "2500");
    // Leaves a server that was started by mistake time to show up before the check that none runs.
    spin(100);
    EXPECT_FALSE(server->isRunning());
    EXPECT_EQ(preferences.integerForKey(RemoteServerManager::portKey), 2500);
}

// Makes the picture without a sheet and reads it back with an independent program, so the encoder
// is not checked against itself.
TEST_F(RemoteControlSettingsViewGuiTest, AQrCodeReadsBackAsItsText) {
    const QString url = "http://192.168.1.20:8080";
    const std::optional<QImage> code = RemoteControlSettingsView::qrCodeImage(url);
    ASSERT_TRUE(code);
    EXPECT_EQ(code->width() % 10, 0);
    EXPECT_EQ(scanned(*code), url);
}

TEST_F(RemoteControlSettingsViewGuiTest, APhoneJoinsWithOneScanOfTheCodeOnShowFirst) {
    // The server is up before the sheet exists, so the sheet has to pick up the running state when
    // it is shown, with no click or later report to rely on.
    preferences.setInteger(RemoteServerManager::portKey, remote_wire::freePort());
    preferences.setBool(RemoteServerManager::enabledKey, true);
    server->start();
    ASSERT_TRUE(waitUntil([&] { return server->isRunning(); }));
    if (!server->serverURL()) {
        GTEST_SKIP() << "no interface with an IPv4 address: the sheet shows no address";
    }
    RemoteControlSettingsView& view = shownSheetWithToken();
    spin(20);
    ASSERT_EQ(view.statusCard(), RemoteControlSettingsView::StatusCard::running);
    const QString url = *server->serverURL();
    EXPECT_EQ(view.urlField()->text(), url); // the address as shown stays the address alone
    EXPECT_EQ(scanned(view.qrLabel()->pixmap().toImage()), url + "#token=" + server->authToken());
    // Above the fold of the sheet: the whole code shows without scrolling.
    auto* scroll = view.findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    // The label's rectangle in the viewport's coordinates, where y is 0 at the top of the visible
    // part. A code that reaches below the edge by one pixel makes contains() false.
    const QRect code(view.qrLabel()->mapTo(scroll->viewport(), QPoint(0, 0)), view.qrLabel()->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(code))
        << "code at y " << code.y() << ", height " << code.height() << " in a view of "
        << scroll->viewport()->height();
    // Both positions are mapped to the sheet, since the widgets may have different parents. The
    // smaller y is higher up, so the address must come before the switch.
    EXPECT_LT(view.urlField()->mapTo(&view, QPoint(0, 0)).y(),
              view.enableToggle()->mapTo(&view, QPoint(0, 0)).y());

    // A new token is in the next scan, and the old one no longer in any.
    const QString old = server->authToken();
    view.regenerateButton()->click();
    // Saves and scans a new picture on each try until the old link is gone. An unreadable code
    // would end the wait too, but it then fails the comparison with the new link below.
    ASSERT_TRUE(
        waitUntil([&] { return scanned(view.qrLabel()->pixmap().toImage()) != url + "#token=" + old; }));
    EXPECT_EQ(scanned(view.qrLabel()->pixmap().toImage()), url + "#token=" + server->authToken());
    EXPECT_EQ(view.urlField()->text(), url);
}

// Needs no fixture, as joinLink() is called without a sheet or a server.
TEST(RemoteControlJoinLinkTest, KeepsAnyTokenWhole) {
    // A token that an earlier version stored may hold any characters; the page reads the fragment as
    // a query string, so those that mean something there are escaped.
    struct Case {
        QString token;
        QString link;
    };
    // Hex tokens pass unchanged. In a query string "&" and "=" separate fields and "+" stands for
    // a blank, so they become %26, %3D and %2B. "%" must become %25, or it would be taken for the
    // start of an escape. Other letters are escaped byte by byte in UTF-8: é is C3 A9, hence
    // %C3%A9.
    const QList<Case> cases = {
        {"0123456789abcdef0123456789abcdef", "http://10.0.0.5:8080#token=0123456789abcdef0123456789abcdef"},
        {"a&b=c+d e#f%", "http://10.0.0.5:8080#token=a%26b%3Dc%2Bd%20e%23f%25"},
        {"\u00e9t\u00e9", "http://10.0.0.5:8080#token=%C3%A9t%C3%A9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RemoteControlSettingsView::joinLink("http://10.0.0.5:8080", c.token), c.link)
            << c.token.toStdString();
    }
}

TEST_F(RemoteControlSettingsViewGuiTest, ShowsCopiesAndRegeneratesTheToken) {
    RemoteControlSettingsView& view = shownSheetWithToken();
    const QString first = view.tokenField()->text();
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(first).hasMatch()) << first.toStdString();
    EXPECT_EQ(keychain.read(RemoteAuthToken::keychainService, account), first.toUtf8());
    EXPECT_FALSE(view.memoryOnlyNote()->isVisible());

    // Puts a known other text there, so the check after the click can't pass on what the clipboard
    // held before.
    QGuiApplication::clipboard()->setText("something else");
    view.copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), first);

    // There is no wait after these clicks: the new token must be in the field when click()
    // returns. Regenerating twice shows that each click makes another token and that the last one
    // is what the server and the keychain keep.
    view.regenerateButton()->click();
    const QString second = view.tokenField()->text();
    view.regenerateButton()->click();
    const QString third = view.tokenField()->text();
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(third).hasMatch());
    EXPECT_NE(first, second);
    EXPECT_NE(second, third);
    EXPECT_EQ(server->authToken(), third);
    EXPECT_EQ(keychain.read(RemoteAuthToken::keychainService, account), third.toUtf8());
}

// Uses shownSheet(), not the variant that waits, because the state before the token arrives is
// what the first checks are about.
TEST_F(RemoteControlSettingsViewGuiTest, SaysWhyTheKeyringIsNeededBeforeItIsFirstAsked) {
    RemoteControlSettingsView& view = shownSheet();
    // Up and saying why while the keychain is read, which is where a desktop without one asks.
    EXPECT_TRUE(view.keyringNote()->isVisible());
    EXPECT_TRUE(view.keyringNote()->text().contains("keyring"));
    // There is nothing to copy yet; the button is enabled once the token is on show.
    EXPECT_FALSE(view.copyButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !view.tokenField()->text().isEmpty(); }, 30000));
    EXPECT_EQ(view.tokenField()->text(), server->authToken());
    EXPECT_EQ(keychain.read(RemoteAuthToken::keychainService, account), server->authToken().toUtf8());
    // Kept by the keyring: nothing more to explain, and the next showing reads the token at once.
    EXPECT_FALSE(view.keyringNote()->isVisible());
    EXPECT_FALSE(view.memoryOnlyNote()->isVisible());
    EXPECT_TRUE(view.copyButton()->isEnabled());
    view.hide();
    // No wait here either: with the token already known, the second showing must have it in the
    // field at once, and the note must not come back.
    view.show();
    EXPECT_FALSE(view.keyringNote()->isVisible());
    EXPECT_EQ(view.tokenField()->text(), server->authToken());
}

// The token's field must give its real text to assistive technology, not dots or an empty string,
// and must say that it is read-only.
TEST_F(RemoteControlSettingsViewGuiTest, AScreenReaderReadsTheTokenItselfAndCannotChangeIt) {
    RemoteControlSettingsView& view = shownSheetWithToken();
    const ReadAloud token = readAloud(view.tokenField());
    EXPECT_EQ(token.name, "Authentication Token");
    EXPECT_EQ(token.text, server->authToken());
    EXPECT_TRUE(token.readOnly);
    // A read-only field must still be reachable with the Tab key, or keyboard users could not get
    // to it to have it read.
    EXPECT_EQ(view.tokenField()->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    // A new token is what is read next.
    view.regenerateButton()->click();
    EXPECT_EQ(readAloud(view.tokenField()).text, server->authToken());
    // Typing into it changes nothing.
    view.tokenField()->setFocus();
    // The keys go to the field itself, which has the focus, so it is the field that has to refuse
    // them.
    QTest::keyClicks(view.tokenField(), "x");
    EXPECT_EQ(view.tokenField()->text(), server->authToken());
}

TEST_F(RemoteControlSettingsViewGuiTest, ChildWithoutSecretServiceWarnsTheTokenIsNotKept) {
    // Skipped in a normal run, where a keyring may answer; the test below sets the variable in a
    // child process.
    if (qEnvironmentVariableIsEmpty("VELMORA_REMOTE_CHILD")) {
        GTEST_SKIP() << "run by WithoutASecretServiceTheSheetWarns in a child process";
    }
    // The token appears even though it can't be stored, so the wait ends here as it does with a
    // keyring.
    RemoteControlSettingsView& view = shownSheetWithToken();
    EXPECT_TRUE(view.memoryOnlyNote()->isVisible());
    EXPECT_EQ(view.memoryOnlyNote()->text(), "The token will not be remembered after Velmora quits.");
    EXPECT_TRUE(view.keyringNote()->isVisible()); // why a keyring was wanted
    const QString token = view.tokenField()->text();
    view.hide();
    view.show();
    // Showing the sheet again must not make a new token, because with no keyring the one in memory
    // is the only copy.
    EXPECT_EQ(view.tokenField()->text(), token);
}

// Runs this program again with a bus address that leads nowhere, limited to the one test above. A
// plain TEST keeps the parent from building a server and a keychain item it does not need.
TEST(RemoteControlSettingsChild, WithoutASecretServiceTheSheetWarns) {
    const QString child =
        QStringLiteral("VELMORA_REMOTE_CHILD=1 DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent %1 "
                       "--gtest_filter=RemoteControlSettingsViewGuiTest.ChildWithoutSecretServiceWarnsTheTokenIsNotKept")
            .arg(QCoreApplication::applicationFilePath());
    const SpawnedProgram run = spawnProgram("/bin/sh", {"-c", "env " + child}, true, 120000);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    // A skipped test would also end with exit code 0, so the output must say that one test passed.
    EXPECT_TRUE(run.output.contains("[  PASSED  ] 1 test")) << run.output.toStdString();
}

TEST_F(RemoteControlSettingsViewGuiTest, ThePlaybackTabsCardOpensTheSheet) {
    // Holds plain pointers to the fixture's objects, which outlive the window manager below.
    SettingsServices services;
    services.preferences = &preferences;
    services.player = &player();
    services.queue = &queue;
    services.remote = server.get();
    // The lambda refers to services, so services must be declared before windows and be destroyed
    // after it.
    SettingsWindowManager windows([&] { return services; });
    windows.show(SettingsTab::playback);
    auto* section = windows.settingsView()->findChild<RemoteControlSection*>();
    ASSERT_TRUE(section);
    EXPECT_EQ(section->configureButton()->text(), "Configure...");
    EXPECT_TRUE(section->findChild<QLabel*>(QString(), Qt::FindChildrenRecursively));
    section->configureButton()->click();
    ASSERT_TRUE(section->sheet());
    EXPECT_TRUE(section->sheet()->isVisible());
    // Window modality blocks the settings window, its parent, and leaves the program's other
    // windows usable.
    EXPECT_EQ(section->sheet()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(section->sheet()->parentWidget(), windows.settingsWindow());
    section->sheet()->doneButton()->click();
    // The sheet goes away through the event loop after Done, so sheet() turns null only once
    // events have run.
    spin(20);
    EXPECT_FALSE(section->sheet());
}

// The sheet is modal to the settings window only: the program's Quit still reaches it.
TEST_F(RemoteControlSettingsViewGuiTest, CtrlQQuitsWhileTheSheetHasTheFocus) {
    // Counts the calls in place of a real quit, which would end the test program.
    int quits = 0;
    AppMenus::Commands commands;
    commands.quit = [&] { ++quits; };
    AppMenus menus(commands);
    // The menus belong to this window, while the key is pressed in the sheet, a different window.
    // The shortcut therefore has to work across windows.
    QMainWindow main;
    menus.install(&main);
    main.show();
    SettingsServices services;
    services.preferences = &preferences;
    services.player = &player();
    services.queue = &queue;
    services.remote = server.get();
    SettingsWindowManager windows([&] { return services; });
    windows.show(SettingsTab::playback);
    auto* section = windows.settingsView()->findChild<RemoteControlSection*>();
    ASSERT_TRUE(section);
    section->configureButton()->click();
    ASSERT_TRUE(section->sheet());
    QWidget* sheet = section->sheet();
    sheet->activateWindow();
    // Makes the sheet active within Qt as well, since activateWindow() is merely a request that
    // the window system may not grant.
    QApplication::setActiveWindow(sheet);
    QApplication::processEvents();
    QWidget* focused = QApplication::focusWidget();
    // The key goes to the widget in focus when that belongs to the sheet, and otherwise to the
    // sheet itself; the focus widget may be null or lie in another window.
    QTest::keyClick(focused && focused->window() == sheet ? focused : sheet, Qt::Key_Q, Qt::ControlModifier);
    // Exactly one: a shortcut handled by both windows would count two, and one blocked by the
    // modal sheet none.
    EXPECT_EQ(quits, 1);
}

} // namespace
