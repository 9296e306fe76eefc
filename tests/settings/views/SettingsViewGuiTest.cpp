/*
 * Drives the settings window through its own widgets and checks what reaches the player, the
 * preferences, the library and a local Last.fm server. The fixture collects the services a window
 * needs, and a test adds a scanner, a backup manager or an audio output where its subject requires
 * one before opening the window. Actions such as scans, sign-in, backups and cache measuring
 * finish later, so tests poll for their outcome and check the state in between right after the
 * click. Opening a second window stands for a restart and shows what is read back from stored
 * state.
 */
#include "settings/views/SettingsView.h"

#include "app/SettingsWindowManager.h"
#include "playback/AudioOutputManager.h"
#include "playback/LyricsManager.h"
#include "settings/CacheSize.h"
#include "settings/LastFMTestSupport.h"
#include "settings/views/AboutSettingsTab.h"
#include "settings/views/BackupSection.h"
#include "settings/views/GeneralSettingsTab.h"
#include "settings/views/LastFMSection.h"
#include "settings/views/LibraryFolderRow.h"
#include "settings/views/LibrarySettingsTab.h"
#include "settings/views/PlaybackSettingsTab.h"
#include "shared/Paths.h"
#include "support/AccessibleTree.h"
#include "support/PlayerManagerFixture.h"
#include "support/TestScanner.h"
#include "ui/Symbols.h"
#include "ui/WindowPlacement.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QScreen>
#include <QTabWidget>

#include <algorithm>
#include <cstdio>

using namespace lastfm_test;

namespace {

// Creates missing parent directories first, so a test can name a file in a subfolder directly. The
// content is filler, as only its length matters.
void writeBytes(const QString& path, int bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(bytes, 'x'));
}

// A settings window over a real player, a real library and a signed-out Last.fm client whose
// service is a local stand-in.
class SettingsViewGuiTest : public player_fixture::PlayerManagerFixture {
protected:
    LastFMHarness lastFMHarness;
    LyricsManager lyrics;
    // Declared before view so that the window, which reaches the scanner through a callback, is
    // destroyed first. It stays null until a test assigns it.
    std::unique_ptr<MediaScannerManager> scanner;
    std::unique_ptr<SettingsView> view;

    // Bundles pointers to objects that the fixture owns, so the window must not outlive them. The
    // scanner is passed on only if one is set by now; audioOutput, backup and restart are left for
    // the test to fill in.
    SettingsServices services() {
        SettingsServices s;
        s.preferences = &preferences;
        s.player = &player();
        s.queue = &queue;
        s.lastFM = &lastFMHarness.make();
        s.lyrics = &lyrics;
        if (scanner) {
            s.scanner = [this]() -> MediaScannerManager& { return *scanner; };
        }
        return s;
    }
    // The new window is built before the old one is destroyed by the assignment. Pointers to tabs,
    // cards or buttons of an earlier window are invalid after this call and have to be fetched
    // again.
    SettingsView& open(SettingsServices s) {
        view = std::make_unique<SettingsView>(std::move(s));
        view->show();
        player_fixture::spin(30);
        return *view;
    }
    SettingsView& open() { return open(services()); }
};

} // namespace

TEST_F(SettingsViewGuiTest, HasFourTabsWithinItsSizeLimits) {
    SettingsView& v = open();
    // The preferred size of 600 by 650 lies between the two limits, so the window can open at it
    // and still be resized both ways.
    EXPECT_EQ(v.minimumSize(), QSize(550, 580));
    EXPECT_EQ(v.maximumSize(), QSize(800, 900));
    EXPECT_EQ(v.sizeHint(), QSize(600, 650));
    QStringList titles;
    for (int i = 0; i < v.tabs()->count(); ++i) {
        titles << v.tabs()->tabText(i);
        EXPECT_FALSE(v.tabs()->tabIcon(i).isNull());
    }
    EXPECT_EQ(titles, QStringList({"General", "Playback", "Library", "About"}));
    EXPECT_EQ(v.selectedTab(), SettingsTab::general);
    EXPECT_EQ(AboutSettingsTab::buildNumber(), "1");
    // applicationVersion() is empty unless the test program sets one, and the tab then has to show
    // 1.0.0.
    EXPECT_EQ(AboutSettingsTab::appVersion(), QCoreApplication::applicationVersion().isEmpty()
                                                  ? QStringLiteral("1.0.0")
                                                  : QCoreApplication::applicationVersion());
    EXPECT_EQ(Symbols::symbolName(v.aboutTab()->iconLabel()), "music.note.house.fill"); // no icon is set
}

TEST_F(SettingsViewGuiTest, PlaybackControlsWriteThePlayerAndThePreferences) {
    player().setCrossfadeEnabled(false);
    // A fraction shows how the label treats it: 4.6 is cut to 4 seconds and not rounded to 5.
    player().setCrossfadeDuration(4.6);
    player().setGaplessEnabled(true);
    player().setReplayGainMode(ReplayGainMode::track);
    PlaybackSettingsTab* tab = open().playbackTab();
    EXPECT_FALSE(tab->crossfadeToggle()->isChecked());
    // isVisibleTo asks whether the box would show if the tab did, so the answer is right even
    // though the General tab is the one in front.
    EXPECT_FALSE(tab->crossfadeDurationBox()->isVisibleTo(tab));
    EXPECT_TRUE(tab->gaplessToggle()->isChecked());
    // The picker's button ids are the numeric values of ReplayGainMode, which is what lets a mode
    // be looked up as a button and the other way round.
    EXPECT_EQ(tab->replayGainPicker()->checkedId(), static_cast<int>(ReplayGainMode::track));
    EXPECT_EQ(tab->crossfadeDurationLabel()->text(), "4 seconds");

    tab->crossfadeToggle()->click();
    EXPECT_TRUE(player().isCrossfadeEnabled());
    EXPECT_EQ(preferences.boolValue("crossfadeEnabled"), true);
    EXPECT_TRUE(tab->crossfadeDurationBox()->isVisibleTo(tab));
    EXPECT_EQ(tab->crossfadeSlider()->minimum(), 1);
    EXPECT_EQ(tab->crossfadeSlider()->maximum(), 10);
    // Both ends of the range and a value between them are tried. Moving the slider has to update
    // the label, the player and the stored value together, and the label says seconds even for 1.
    for (const auto& [value, text] :
         {std::pair{1, "1 seconds"}, std::pair{7, "7 seconds"}, std::pair{10, "10 seconds"}}) {
        tab->crossfadeSlider()->setValue(value);
        EXPECT_EQ(tab->crossfadeDurationLabel()->text(), text);
        EXPECT_DOUBLE_EQ(player().crossfadeDuration(), value);
        EXPECT_EQ(preferences.doubleValue("crossfadeDuration"), value);
    }
    tab->crossfadeToggle()->click();
    EXPECT_FALSE(tab->crossfadeDurationBox()->isVisibleTo(tab));
    tab->gaplessToggle()->click();
    EXPECT_FALSE(player().isGaplessEnabled());
    EXPECT_EQ(preferences.boolValue("gaplessPlaybackEnabled"), false);

    tab->replayGainPicker()->button(static_cast<int>(ReplayGainMode::album))->click();
    EXPECT_EQ(player().replayGainMode(), ReplayGainMode::album);
    EXPECT_EQ(preferences.stringValue("replayGainMode"), "album");
}

// A screen reader changes a switch through its accessible toggle action, which toggles the box
// without a click; the player and the preference follow all the same.
TEST_F(SettingsViewGuiTest, SwitchesToggledByAScreenReaderReachThePlayer) {
    player().setCrossfadeEnabled(true);
    player().setGaplessEnabled(true);
    player().setReplayGainMode(ReplayGainMode::off);
    PlaybackSettingsTab* tab = open().playbackTab();
    // Finds the button's accessible interface and triggers its toggle action. The assertion leaves
    // only this lambda; the checks after each call would then show that nothing has changed.
    auto toggle = [](QAbstractButton* button) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
        ASSERT_TRUE(face && face->actionInterface());
        face->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    };
    toggle(tab->crossfadeToggle());
    EXPECT_FALSE(player().isCrossfadeEnabled());
    EXPECT_EQ(preferences.boolValue("crossfadeEnabled"), false);
    EXPECT_FALSE(tab->crossfadeDurationBox()->isVisibleTo(tab));
    toggle(tab->gaplessToggle());
    EXPECT_FALSE(player().isGaplessEnabled());
    EXPECT_EQ(preferences.boolValue("gaplessPlaybackEnabled"), false);
    toggle(tab->replayGainPicker()->button(static_cast<int>(ReplayGainMode::album)));
    EXPECT_EQ(player().replayGainMode(), ReplayGainMode::album);

    // Showing the player's values again writes nothing back.
    player().setCrossfadeEnabled(true);
    preferences.setBool("crossfadeEnabled", false);
    tab = open().playbackTab();
    EXPECT_TRUE(tab->crossfadeToggle()->isChecked());
    EXPECT_EQ(preferences.boolValue("crossfadeEnabled"), false);
}

TEST_F(SettingsViewGuiTest, ShowsSampleRatesAndTheSoundServersDevices) {
    // A decimal is printed only where it says something: 44100 becomes 44.1 kHz, while 48000
    // becomes 48 kHz without a trailing zero.
    for (const auto& [rate, text] : {std::pair{44100.0, "44.1 kHz"}, std::pair{48000.0, "48 kHz"},
                                     std::pair{88200.0, "88.2 kHz"}, std::pair{192000.0, "192 kHz"}}) {
        EXPECT_EQ(AudioOutputManager::formatSampleRate(rate), text);
    }
    // The variable names a sink that has to exist on the sound server. Without it the test ends as
    // skipped, but the format checks above have already run.
    const QString sink = qEnvironmentVariable("VELMORA_TEST_SINK");
    if (sink.isEmpty()) {
        GTEST_SKIP() << "no PulseAudio null sink in this run";
    }
    AudioOutputManager devices(preferences, output, {}, nullptr, AudioOutputManager::FirstRead::now);
    SettingsServices s = services();
    s.audioOutput = &devices;
    GeneralSettingsTab* tab = open(s).generalTab();
    // The picker is searched by item data, which holds the sink's name, because the visible text
    // is a label that may differ from it.
    ASSERT_GE(tab->devicePicker()->findData(sink), 0);
    EXPECT_EQ(tab->devicePicker()->itemText(tab->devicePicker()->findData(sink)).contains("(Network)"),
              false);
    // The row appears only when the server reports a rate above zero, so an unknown rate hides the
    // row instead of showing 0 kHz.
    EXPECT_EQ(tab->sampleRateRow()->isVisibleTo(tab), devices.currentSampleRate() > 0);
    if (devices.currentSampleRate() > 0) {
        EXPECT_EQ(tab->sampleRateLabel()->text(),
                  AudioOutputManager::formatSampleRate(devices.currentSampleRate()));
    }
    EXPECT_EQ(tab->exclusiveModeToggle()->text(), "Exclusive Mode (direct hardware access)");
}

TEST_F(SettingsViewGuiTest, MeasuresAndClearsTheCaches) {
    struct Case {
        std::int64_t bytes;
        const char* text;
    };
    // Units are decimal and a non-empty cache shows at least 1 KB. Kilobytes are whole, so 999,499
    // stays 999 KB while 999,500 rounds to 1000 and moves up to 1 MB. Megabytes keep one decimal
    // and gigabytes up to two, with trailing zeros dropped: 2,154,000,000 gives 2.15 GB.
    for (const Case& c :
         {Case{0, "Zero KB"}, Case{1, "1 KB"}, Case{999, "1 KB"}, Case{1500, "2 KB"}, Case{999'499, "999 KB"},
          Case{999'500, "1 MB"}, Case{1'234'567, "1.2 MB"}, Case{12'345'678, "12.3 MB"},
          Case{999'949'999, "999.9 MB"}, Case{2'000'000'000, "2 GB"}, Case{2'154'000'000, "2.15 GB"}}) {
        EXPECT_EQ(CacheSize::formatByteCount(c.bytes), c.text) << c.bytes;
    }
    const QString artwork = applicationSupportSubdirectory("ArtworkCache");
    const QString lyrics = applicationSupportSubdirectory("LyricsCache");
    writeBytes(artwork + "/a.png", 1000);
    writeBytes(artwork + "/sub/b.png", 1000);
    // The visible files come to 1000 + 1000 + 1000 bytes, which is 3 KB, the one in the subfolder
    // included. Counting this file as well would give 53 KB.
    writeBytes(artwork + "/.hidden", 50000); // hidden items are not counted
    writeBytes(lyrics + "/c.txt", 1000);
    GeneralSettingsTab* tab = open().generalTab();
    // The size is measured after the tab is built, so the text is awaited and not read at once.
    ASSERT_TRUE(Polling::until([&] { return tab->cacheSizeText() == "3 KB"; }))
        << tab->cacheSizeText().toStdString();

    tab->clearCache();
    // Checked straight after the call, so the button must be disabled before clearing gets under
    // way and a second press cannot start another.
    EXPECT_FALSE(tab->clearCacheButton()->isEnabled());
    ASSERT_TRUE(Polling::until([&] { return !tab->isClearingCache() && tab->cacheSizeText() == "Zero KB"; }));
    EXPECT_TRUE(tab->clearCacheButton()->isEnabled());
    // Clearing takes away the content, subfolder and hidden file included, but leaves the cache
    // folder itself in place. The filter asks for hidden entries because a plain isEmpty() would
    // overlook them.
    EXPECT_TRUE(QDir(artwork).exists() &&
                QDir(artwork).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_TRUE(QDir(lyrics).exists() && QDir(lyrics).isEmpty());
}

TEST_F(SettingsViewGuiTest, LastFMCardSignsInAndOut) {
    LastFMSection* card = open().playbackTab()->lastFMSection();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->face(), LastFMSection::Face::signIn);
    EXPECT_FALSE(card->memoryOnlyNote()->isVisibleTo(card));
    struct Fields {
        const char* user;
        const char* password;
        bool enabled;
    };
    // Both fields need text before Connect is enabled. The last case shows that the text is not
    // trimmed: a single space in each is enough.
    for (const Fields& f : {Fields{"", "", false}, Fields{"alice", "", false}, Fields{"", "pw", false},
                            Fields{" ", " ", true}}) {
        card->usernameField()->setText(f.user);
        card->passwordField()->setText(f.password);
        EXPECT_EQ(card->connectButton()->isEnabled(), f.enabled) << f.user << "/" << f.password;
    }

    // The refusal arrives with HTTP status 200, so the card can learn of it only from the error in
    // the body and not from the status.
    lastFMHarness.server.setResponse("POST", "/2.0/",
                                     {200, R"({"error":4,"message":"Bad"})", "application/json", {}, 300});
    card->usernameField()->setText("alice");
    card->passwordField()->setText("wrong");
    card->connectButton()->click();
    // Read directly after the click, while the request is still open; Connect stays disabled for
    // that time so that the form cannot be sent twice.
    EXPECT_TRUE(card->isConnecting());
    EXPECT_FALSE(card->connectButton()->isEnabled());
    ASSERT_TRUE(Polling::until([&] { return !card->isConnecting(); }, 10000));
    EXPECT_EQ(card->errorLabel()->text(), "Authentication failed");
    EXPECT_TRUE(card->errorLabel()->isVisibleTo(card));
    // A failed sign-in keeps what was typed, so the user can correct one field. The next attempt
    // relies on this and sets only the password.
    EXPECT_EQ(card->usernameField()->text(), "alice");
    EXPECT_EQ(card->passwordField()->text(), "wrong");
    EXPECT_TRUE(card->connectButton()->isEnabled());

    lastFMHarness.answer(200, R"({"session":{"name":"Alice","key":"sk"}})");
    card->passwordField()->setText("right");
    card->connectButton()->click();
    ASSERT_TRUE(Polling::until([&] { return card->face() == LastFMSection::Face::connected; }, 10000));
    // The label uses the name from the service's answer: alice was typed and Alice is shown.
    EXPECT_EQ(card->connectedLabel()->text(), "Connected as Alice");
    EXPECT_TRUE(card->usernameField()->text().isEmpty() && card->passwordField()->text().isEmpty());
    EXPECT_TRUE(card->scrobblingToggle()->isChecked());
    card->scrobblingToggle()->click();
    // The client has preferences of its own in the harness, separate from the fixture's, so the
    // switch has to be looked up there.
    EXPECT_EQ(lastFMHarness.preferences.boolValue(LastFMManager::scrobblingEnabledKey), false);

    // Counted before signing out. The wait after the click gives a request that is sent late the
    // time to arrive and be noticed.
    const qsizetype sent = lastFMHarness.server.requests().size();
    card->disconnectButton()->click();
    EXPECT_EQ(card->face(), LastFMSection::Face::signIn);
    Polling::runFor(100);
    EXPECT_EQ(lastFMHarness.server.requests().size(), sent); // signing out asks the service nothing
}

TEST_F(SettingsViewGuiTest, LibraryButtonsFollowTheFoldersAndTheSelection) {
    const QString one = dir.filePath("One"), two = dir.filePath("Two");
    QDir().mkpath(one);
    // This window is opened without a scanner, so there are no folders and adding one is the only
    // action on offer.
    LibrarySettingsTab* empty = open().libraryTab();
    EXPECT_TRUE(empty->libraryPaths().isEmpty());
    EXPECT_TRUE(empty->addFolderButton()->isEnabled());
    for (QPushButton* b : {empty->removeButton(), empty->updateAccessButton(), empty->scanButton(),
                           empty->fullRescanButton(), empty->verifyButton()}) {
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    }

    scanner = makeTestScanner(library, {one, two}); // "Two" does not exist
    LibrarySettingsTab* tab = open().libraryTab();
    ASSERT_EQ(tab->libraryPaths().size(), 2);
    // Removing depends on a selection, whereas the other buttons need only a folder in the list.
    EXPECT_FALSE(tab->removeButton()->isEnabled());
    for (QPushButton* b :
         {tab->updateAccessButton(), tab->scanButton(), tab->fullRescanButton(), tab->verifyButton()}) {
        EXPECT_TRUE(b->isEnabled()) << b->text().toStdString();
    }
    // Whether a folder can be reached is found out after the tab is shown, so the status of the
    // missing one is awaited.
    ASSERT_TRUE(
        Polling::until([&] { return tab->rowFor(two)->statusText() == LibraryPathStatus::unavailableText; }));
    EXPECT_EQ(tab->rowFor(two)->symbolName(), "exclamationmark.triangle.fill");
    EXPECT_EQ(tab->rowFor(one)->statusText(), "");
    EXPECT_EQ(tab->rowFor(one)->symbolName(), "folder.fill");
    EXPECT_FALSE(tab->rowFor(one)->showsNetworkBadge());

    tab->folderList()->selectAll();
    EXPECT_TRUE(tab->removeButton()->isEnabled());
    tab->scanButton()->click();
    // Either kind of scan blocks both buttons, and does so by the time the click returns.
    EXPECT_FALSE(tab->scanButton()->isEnabled());
    EXPECT_FALSE(tab->fullRescanButton()->isEnabled());
    ASSERT_TRUE(Polling::until([&] { return tab->scanButton()->isEnabled(); }));
    // The button can be enabled again before the scanner has wound up, so its work is waited for
    // before the folders are removed.
    scanner->waitForScans();

    // Called directly instead of through the button, so the test does not depend on any dialog.
    // Once the list is empty the selection must be empty too, or Remove would stay enabled with
    // nothing to act on.
    tab->removeSelectedFolders();
    ASSERT_TRUE(Polling::until([&] { return tab->libraryPaths().isEmpty(); }));
    EXPECT_TRUE(tab->selectedPaths().isEmpty());
    EXPECT_FALSE(tab->removeButton()->isEnabled());
}

// The Library card's row of a folder of real files: the count is the library's at every step, and
// each scan shows on the row while it works.
TEST_F(SettingsViewGuiTest, TheLibraryCardsCountIsTrueAfterAddScanAndFullRescan) {
    const QString music = dir.filePath("Music");
    ASSERT_TRUE(QDir().mkpath(music));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(QFile::copy(sourceFile, music + QString("/%1.flac").arg(i)));
    }
    scanner = makeTestScanner(library, {});
    LibrarySettingsTab* tab = open().libraryTab();
    // Keeps the row's text at every status change, so a state that is shown only briefly can still
    // be checked afterwards.
    QStringList shown;
    // Serves as the connection's context. It is declared after shown and so destroyed before it,
    // which ends the connection while the list is still there to write to.
    QObject owner;
    QObject::connect(scanner.get(), &MediaScannerManager::pathStatusesChanged, &owner, [&] {
        if (LibraryFolderRow* row = tab->rowFor(music)) {
            shown << row->statusText();
        }
    });
    // Reaching the text once is not enough: after the scans have ended and late events have been
    // handled, the row must still show it. This catches a final update that replaces 3 files found
    // with another count.
    const auto settlesOn = [&](const QString& text) {
        const bool settled = Polling::until([&] { return !shown.isEmpty() && shown.last() == text; }, 30000);
        scanner->waitForScans();
        player_fixture::spin(30);
        return settled && tab->rowFor(music)->statusText() == text;
    };

    scanner->addSelectedFolders({music}); // the add-folder panel's completion
    EXPECT_TRUE(settlesOn("3 files found")) << shown.join(" | ").toStdString();
    // This scan finds no new file, so a row that printed only the additions would fall back to 0
    // here.
    scanner->startScan(); // as the folder watch starts one after the add
    EXPECT_TRUE(settlesOn("3 files found")) << shown.join(" | ").toStdString();

    for (QPushButton* button : {tab->scanButton(), tab->fullRescanButton()}) {
        SCOPED_TRACE(button->text().toStdString());
        ASSERT_TRUE(Polling::until([&] { return button->isEnabled(); }));
        // The previous scan ended on the same text. Without clearing the list, settlesOn would be
        // satisfied by that old entry before the new scan had reported anything.
        shown.clear();
        if (button == tab->scanButton()) {
            button->click();
        } else {
            tab->fullRescan(); // the confirmation's "Full Rescan"
        }
        EXPECT_TRUE(settlesOn("3 files found")) << shown.join(" | ").toStdString();
        EXPECT_TRUE(shown.contains("Scanning: 0 files")) << "the row shows the scan at work";
        EXPECT_FALSE(shown.contains("0 files found"));
    }
}

TEST(LibraryFolderRow, PrintsTheScanStatesOfTheScanner) {
    using State = LibraryPathStatus::ScanState;
    for (const auto& [state, text] :
         {std::pair{State::scanning(12, 0), "Scanning: 12 files"},
          std::pair{State::scanning(3, 40), "Scanning: 3/40 files"},
          std::pair{State::complete(250), "250 files found"}, std::pair{State::idle(), ""},
          std::pair{State::unavailable(), "Unavailable \u2014 volume not mounted"}}) {
        EXPECT_EQ(LibraryFolderRow::statusLine(state), QString::fromUtf8(text));
    }
    // The row gets its status from the test and takes badge and symbol from that alone, so no
    // network volume has to be mounted here.
    LibraryFolderRow row("/mnt/share/Music");
    LibraryPathStatus status;
    status.path = "/mnt/share/Music";
    status.isAvailable = true;
    status.isNetworkVolume = true;
    row.setStatus(status);
    EXPECT_TRUE(row.showsNetworkBadge());
    EXPECT_EQ(row.symbolName(), "network");
}

TEST_F(SettingsViewGuiTest, OpenSettingsShowsTheLibraryTab) {
    // The manager takes a function and not a finished bundle, so the services are put together
    // when the window asks for them.
    SettingsWindowManager windows([this] { return services(); });
    windows.show();
    ASSERT_NE(windows.settingsView(), nullptr);
    EXPECT_EQ(windows.settingsView()->selectedTab(), SettingsTab::general);
    windows.show(SettingsTab::library);
    EXPECT_EQ(windows.settingsView()->selectedTab(), SettingsTab::library);
    windows.show(); // the menu's entry keeps the tab
    EXPECT_EQ(windows.settingsView()->selectedTab(), SettingsTab::library);
    // The ideal 600 × 650, shortened (never below 580) where the screen has less room under the title bar.
    const QRect screen = windows.settingsWindow()->screen()->availableGeometry();
    // The height is the room under the title bar held between 580 and 650: with 700 free it is
    // 650, with 600 it is 600, and with 500 it stays at 580 and exceeds the room.
    const int room = screen.height() - WindowPlacement::titleBarAllowance;
    EXPECT_EQ(windows.settingsWindow()->size(), QSize(600, std::clamp(room, 580, 650)));
}

// Pictures of the four tabs and both Last.fm faces, to be looked at.
TEST_F(SettingsViewGuiTest, SavesScreenshotsOfEveryTabAndBothLastFMFaces) {
    scanner = makeTestScanner(library, {dir.filePath("Music")});
    preferences.setString(iCloudBackupManager::folderPreferenceKey, dir.filePath("Cloud"));
    iCloudBackupManager backups(library.db(), preferences);
    SettingsServices s = services();
    s.backup = &backups;
    SettingsView& v = open(s);
    v.resize(600, 650);
    const QString folder = QCoreApplication::applicationDirPath() + "/screenshots";
    QDir().mkpath(folder);
    // Lets pending events run before the picture is taken, so the window is drawn in its new
    // state. The path is printed so that the file can be found from the test's output.
    const auto save = [&](const QString& name) {
        player_fixture::spin(50);
        const QString path = folder + "/settings-" + name + ".png";
        EXPECT_TRUE(v.grab().save(path));
        std::printf("screenshot: %s\n", qPrintable(path));
    };
    // The index is cast to SettingsTab in the loop, so these names must stay in the order of that
    // enum; otherwise pictures would be saved under the wrong name.
    const QStringList names = {"general", "playback", "library", "about"};
    for (int i = 0; i < names.size(); ++i) {
        v.selectTab(static_cast<SettingsTab>(i));
        save(names[i]);
    }
    v.selectTab(SettingsTab::playback);
    LastFMSection* card = v.playbackTab()->lastFMSection();
    card->usernameField()->setText("alice");
    card->passwordField()->setText("wrong");
    lastFMHarness.answer(200, R"({"error":4})");
    card->connectButton()->click();
    ASSERT_TRUE(Polling::until([&] { return !card->isConnecting(); }, 10000));
    save("lastfm-signin");
    lastFMHarness.answer(200, R"({"session":{"name":"Alice","key":"sk"}})");
    // Username and password are still in their fields after the refusal, so pressing Connect again
    // needs no new input; only the server's answer has changed.
    card->connectButton()->click();
    ASSERT_TRUE(Polling::until([&] { return card->face() == LastFMSection::Face::connected; }, 10000));
    save("lastfm-connected");
}

// Each backup's Restore is a control of its own: read by name, pressed by its action, a Tab stop.
TEST_F(SettingsViewGuiTest, TheBackupSheetsRowsAreReadAndPressedByAScreenReader) {
    const QList<BackupInfo> backups{{"/cloud/a.sqlite", QDateTime(QDate(2026, 3, 1), QTime(9, 30)), 2048},
                                    {"/cloud/b.sqlite", QDateTime(QDate(2026, 3, 2), QTime(18, 5)), 4096}};
    CloudBackupsSheet sheet(backups);
    sheet.show();
    player_fixture::spin(30);
    QStringList requested;
    QObject::connect(&sheet, &CloudBackupsSheet::restoreRequested,
                     [&](const BackupInfo& backup) { requested << backup.url; });
    // Any control that a screen reader could not announce is listed by name in the failure
    // message.
    EXPECT_TRUE(AccessibleTree::unnamedControls(&sheet).isEmpty())
        << AccessibleTree::unnamedControls(&sheet).join(", ").toStdString();
    // The name carries the backup's date in local time and in the user's short format, so the
    // expected text is built the same way and the test holds in any locale or time zone.
    const QString second =
        "Restore " + QLocale().toString(backups[1].date.toLocalTime(), QLocale::ShortFormat);
    QAccessibleInterface* button = AccessibleTree::find(&sheet, QAccessible::Button, second);
    ASSERT_NE(button, nullptr);
    AccessibleTree::doAction(button, QAccessibleActionInterface::pressAction());
    // The press may be delivered after doAction returns, so the request is awaited. Comparing the
    // whole list also proves that only the second row answered.
    EXPECT_TRUE(Polling::until([&] { return requested == QStringList{"/cloud/b.sqlite"}; }, 2000));
    const auto restores = sheet.findChildren<QPushButton*>();
    // all_of is true for an empty list too, but the button found above guarantees that there is at
    // least one to check.
    EXPECT_TRUE(std::all_of(restores.begin(), restores.end(),
                            [](QPushButton* b) { return b->focusPolicy() & Qt::TabFocus; }));
    EXPECT_FALSE(sheet.emptyText()->isVisible());

    // Without backups the sheet shows its text in place of the list, so the user is not left with
    // an empty box.
    CloudBackupsSheet none({});
    none.show();
    player_fixture::spin(30);
    EXPECT_TRUE(none.emptyText()->isVisible());
    EXPECT_FALSE(none.list()->isVisible());
}

// The card says where backups go and when the last one was made, also after a restart; a new folder
// gets a first backup at once and says so; the sheet offers the library of before a restore and shows
// a newer version's backup without letting it be restored.
TEST_F(SettingsViewGuiTest, TheBackupCardShowsItsFolderItsLastBackupAndTheLibraryBeforeARestore) {
    preferences.setString(iCloudBackupManager::folderPreferenceKey, dir.filePath("Cloud"));
    iCloudBackupManager backups(library.db(), preferences);
    const Track one = addTrack("one");
    addTrack("two");
    SettingsServices s = services();
    s.backup = &backups;
    BackupSection* card = open(s).libraryTab()->backupSection();
    ASSERT_NE(card, nullptr);
    // Compares the folder down to DatabaseBackups, with the platform's separators, since the card
    // shows where the files end up and not just the folder that was picked.
    const auto shows = [](QLabel* label, const QString& folder) {
        return label->text().contains(QDir::toNativeSeparators(folder + "/Documents/DatabaseBackups"));
    };
    EXPECT_TRUE(shows(card->folderLabel(), dir.filePath("Cloud")))
        << card->folderLabel()->text().toStdString();
    EXPECT_EQ(card->statusLabel()->text(), "No backup made yet");

    card->useFolder(dir.filePath("Synced"));
    EXPECT_TRUE(shows(card->folderLabel(), dir.filePath("Synced")));
    // The button carries another title while a backup runs, so the return of its usual one marks
    // the end.
    ASSERT_TRUE(
        Polling::until([&] { return card->backupButton()->text() == BackupSection::backupTitle; }, 30000));
    EXPECT_TRUE(
        card->statusLabel()->text().startsWith("A first backup was made in this folder. Last backup: "))
        << card->statusLabel()->text().toStdString();
    const QList<BackupInfo> made = backups.listBackups();
    ASSERT_EQ(made.size(), 1);
    // The backup must lie under the folder just chosen; one made under the earlier Cloud folder
    // would fail here.
    EXPECT_TRUE(made[0].url.startsWith(dir.filePath("Synced/Documents/DatabaseBackups/")));

    // A second start of the window reads the last backup from the file.
    const QString lastBackup =
        "Last backup: " + QLocale().toString(made[0].date.toLocalTime(), QLocale::ShortFormat);
    // The card is fetched again because the earlier window is gone. The remark about a first
    // backup belongs to that session, so only the date remains.
    card = open(s).libraryTab()->backupSection();
    EXPECT_EQ(card->statusLabel()->text(), lastBackup);
    EXPECT_TRUE(shows(card->folderLabel(), dir.filePath("Synced")));

    // The live library now has 3 tracks and the backup 2. The restore that follows therefore
    // leaves 2 in the library and 3 in the safety copy.
    addTrack("three");
    ASSERT_TRUE(backups.restoreBackup(made[0]));
    const QString newer = dir.filePath("Synced/Documents/DatabaseBackups/Velmora_2099-01-01_000000.sqlite");
    ASSERT_TRUE(QFile::copy(made[0].url, newer));
    // The copy takes over the permissions of its source, so it is made writable before its version
    // is raised to make it look like a newer program's backup.
    QFile(newer).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    runSqlite3(newer, "UPDATE schema_version SET version = 99");

    CloudBackupsSheet* sheet = card->showCloudBackups();
    sheet->show();
    player_fixture::spin(30);
    const std::optional<BackupInfo> before = backups.preRestoreLibrary();
    ASSERT_TRUE(before);
    const QString beforeName = "Restore Library before the restore of " +
                               QLocale().toString(before->date.toLocalTime(), QLocale::ShortFormat);
    QAccessibleInterface* restoreBefore = AccessibleTree::find(sheet, QAccessible::Button, beforeName);
    ASSERT_NE(restoreBefore, nullptr) << beforeName.toStdString();
    EXPECT_TRUE(AccessibleTree::unnamedControls(sheet).isEmpty());
    QStringList disabled;
    // Exactly one button may be disabled, that of the newer version's backup. Its accessible
    // description gives the reason, so a screen reader user learns why it cannot be pressed.
    for (QPushButton* button : sheet->findChildren<QPushButton*>()) {
        if (!button->isEnabled()) {
            disabled << button->accessibleDescription();
        }
    }
    ASSERT_EQ(disabled.size(), 1);
    EXPECT_TRUE(disabled[0].contains("made by a newer Velmora")) << disabled[0].toStdString();

    QStringList alerts;
    QObject::connect(card, &BackupSection::alertShown, [&](QMessageBox* alert) { alerts << alert->text(); });
    card->restoreBackup(*before);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0], "Backup Restored");
    // Restoring the safety copy brings back the third track, which the backup from the folder did
    // not have.
    EXPECT_EQ(library.scalar("SELECT COUNT(*) FROM tracks"), "3");

    // The library put back is used as any: a scan adds to it and its tracks play.
    ASSERT_TRUE(QFile::copy(sourceFile, dir.filePath("four.flac")));
    scanner = makeTestScanner(library, {dir.path()});
    scanner->startScan();
    EXPECT_TRUE(Polling::until([&] { return library.scalar("SELECT COUNT(*) FROM tracks") == "4"; }, 30000));
    // The new row can appear before the scan is over, so playback waits until the scanner reports
    // itself idle.
    ASSERT_TRUE(Polling::until([&] { return !scanner->isScanningPublished(); }, 30000));
    // The id was taken before both restores and must still lead to the same track in the library
    // that was put back.
    playAndSettle(TrackDAO(library.db()).getTrack(one.id).value());
}

TEST_F(SettingsViewGuiTest, BackupsTellTheirOutcomeAndARestoreLeavesNoStaleIds) {
    preferences.setString(iCloudBackupManager::folderPreferenceKey, dir.filePath("Cloud"));
    iCloudBackupManager backups(library.db(), preferences);
    const Track first = addTrack("one");
    const Track second = addTrack("two");
    SettingsServices s = services();
    s.backup = &backups;
    int restarts = 0;
    // Counts the requests, so pressing the alert's button does not restart the test program.
    s.restart = [&] { ++restarts; };
    LibrarySettingsTab* tab = open(s).libraryTab();
    BackupSection* row = tab->backupSection();
    ASSERT_NE(row, nullptr);
    QStringList alerts;
    QObject::connect(row, &BackupSection::alertShown, [&](QMessageBox* alert) { alerts << alert->text(); });

    row->backupToCloud();
    // Checked before any events are handled, so the card has to show that it is busy as soon as it
    // is asked.
    EXPECT_EQ(row->backupButton()->text(), "Backing up...");
    ASSERT_TRUE(
        Polling::until([&] { return row->backupButton()->text() == BackupSection::backupTitle; }, 15000));
    EXPECT_TRUE(row->statusLabel()->text().startsWith("Last backup: "))
        << row->statusLabel()->text().toStdString();
    ASSERT_EQ(backups.listBackups().size(), 1);

    // A backup whose file has gone: the reason is shown and the library stays open.
    BackupInfo gone = backups.listBackups().first();
    // Only the path is changed, so the entry looks like a real backup whose file was deleted after
    // the list was read.
    gone.url += ".missing";
    row->restoreBackup(gone);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].startsWith("The backup cannot be restored")) << alerts[0].toStdString();
    EXPECT_EQ(library.scalar("SELECT COUNT(*) FROM tracks"), "2");

    // Played from the library of the backup's time, then a track added that the backup lacks.
    const Track third = addTrack("three");
    // The third track stands between two that the backup knows. After the restore its id would
    // point to nothing, so the queue has to be emptied and not merely moved on.
    queue.setQueue({first, third, second}, 0);
    playAndSettle(first);
    row->restoreBackup(backups.listBackups().first());
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_EQ(alerts[1], "Backup Restored");
    // Gives work that playback left unfinished the time to complete. A play counted late would
    // otherwise be written into the restored library, where no track may have a play count.
    settle();
    EXPECT_TRUE(queue.queue().isEmpty());
    EXPECT_EQ(player().playbackState(), PlaybackState::stopped);
    EXPECT_EQ(library.scalar("SELECT COUNT(*) FROM tracks"), "2");
    EXPECT_EQ(library.scalar("SELECT COUNT(*) FROM tracks WHERE play_count > 0"), "0");

    // The alert belongs to the caller, which is why it is deleted at the end.
    QMessageBox* restored = row->makeRestoredAlert();
    // The button is found by its text. If none matches, nothing is clicked and the count of
    // restarts stays 0, so the check after the loop also covers a missing button.
    for (QAbstractButton* button : restored->buttons()) {
        if (button->text() == "Restart Now") {
            button->click();
        }
    }
    EXPECT_EQ(restarts, 1);
    delete restored;
}
