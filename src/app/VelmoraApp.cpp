#include "app/VelmoraApp.h"

#include "app/AppAppearance.h"
#include "app/AppMenus.h"
#include "app/AppServices.h"
#include "app/DamagedLibraryPrompt.h"
#include "app/LaunchCommandLine.h"
#include "app/MainWindow.h"
#include "app/MainWindowList.h"
#include "app/AppStyle.h"
#include "app/SettingsWindowManager.h"
#include "database/DatabaseManager.h"
#include "effects/EffectChainManager.h"
#include "effects/views/AudioEffectsWindowManager.h"
#include "library/ExternalTrackManager.h"
#include "library/MediaScannerManager.h"
#include "library/SecurityBookmarkManager.h"
#include "metadata/views/ArtworkPickerWindowManager.h"
#include "platform/HeapSettings.h"
#include "platform/QuitSignals.h"
#include "platform/SingleInstanceGuard.h"
#include "platform/WindowActivation.h"
#include "remote/RemoteServerManager.h"
#include "scripting/ScriptingEngine.h"
#include "scripting/views/ScriptConsoleWindowManager.h"
#include "playback/NowPlayingManager.h"
#include "playback/PlayerManager.h"
#include "playback/QueueManager.h"
#include "playback/SystemMediaIntegrationManager.h"
#include "settings/iCloudBackupManager.h"
#include "shared/DispatchQueue.h"
#include "shared/FilePathCodec.h"
#include "shared/FirstIdle.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "shared/Preferences.h"
#include "ui/AccessibleFactory.h"
#include "views/player/ImmersiveWindowManager.h"
#include "views/player/MiniPlayerWindowManager.h"

#include <QApplication>
#include <QProcess>
#include <QDialog>
#include <QDir>
#include <QMessageBox>
#include <QPointer>

#include <cstdio>
#include <cstdlib>

namespace {

// From argv itself: QApplication::arguments() has already turned bytes that are not UTF-8 into U+FFFD.
QStringList fileArguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << FilePathCodec::decode(QByteArray(argv[i]));
    }
    return arguments;
}

void showCriticalAlert(const VelmoraApp::Alert& alert) {
    QMessageBox box(QMessageBox::Critical, alert.title, alert.text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText); // the text holds a file name
    box.exec();
}

} // namespace

int VelmoraApp::main(int argc, char** argv) {
    HeapSettings::keepFreedMemorySmall(); // before any thread has made a heap of its own
    if (const std::optional<int> answered = LaunchCommandLine::answerInformationRequest(argc, argv)) {
        return *answered;
    }
    // Before the toolkit starts: its X11 plug-in takes the startup id for a first window of its own.
    const QString activationToken = WindowActivation::tokenOfThisLaunch();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    QApplication::setDesktopFileName(QStringLiteral("velmora"));
    QApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    // Before any widget is read: an interface once made stays the widget's for its life.
    AccessibleFactory::install();

    // Each argument that opens nothing is named here, in the terminal it was typed in.
    // From argv itself: a file name that is not UTF-8 keeps its bytes.
    const LaunchCommandLine commandLine(
        QStringList{QApplication::arguments().value(0)} + fileArguments(argc, argv), QDir::currentPath());
    commandLine.printErrors();
    if (const std::optional<int> status = commandLine.stopStatus()) {
        return *status;
    }
    const QList<QUrl>& files = commandLine.files();
    SingleInstanceGuard guard;
    switch (guard.claim(files, 30000, activationToken)) {
    case SingleInstanceGuard::Outcome::forwarded:
        return commandLine.handOverStatus();
    case SingleInstanceGuard::Outcome::noAnswer:
        std::fprintf(stderr, "Velmora is already running but does not answer.\n");
        return 1;
    case SingleInstanceGuard::Outcome::primary:
        break;
    }

    QuitSignals quitSignals;
    quitOnSignals(quitSignals);

    VelmoraApp velmora;
    QObject::connect(&guard, &SingleInstanceGuard::filesReceived, &velmora,
                     [&velmora](const QList<QUrl>& urls, const QString& token) {
                         velmora.openFiles(urls);
                         if (MainWindow* window = velmora.mainWindow()) {
                             WindowActivation::activate(window->windowHandle(), token);
                         }
                     });
    if (!velmora.init()) {
        return 1;
    }
    velmora.showMainWindow();
    velmora.openFiles(files);
    const int status = QApplication::exec();
    // The queue's save waits 0.5 s after a change and the preferences debounce their writes;
    // neither timer runs once the event loop has ended.
    QueueManager::shared().savePendingChanges();
    Preferences::standard().flush();
    if (velmora.isRestartRequested()) {
        // The new program must find the socket free to become the running one.
        guard.release();
        QProcess::startDetached(QApplication::applicationFilePath(), {});
    }
    // Background work still running (a slow web lookup, an open file chooser) would read the windows
    // and the static objects the exit tears down. Past a bound the program ends without that
    // teardown, once the library has written what it was handed.
    constexpr int kBackgroundWorkWaitMs = 3000;
    if (!DispatchQueue::global().waitForTasksFor(kBackgroundWorkWaitMs)) {
        DatabaseManager::shared().dbQueue().waitForTasks();
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

std::optional<VelmoraApp::Alert> VelmoraApp::libraryOpenFailure(const DatabaseManager& database) {
    const std::optional<QString> error = database.openError();
    if (!error) {
        return std::nullopt;
    }
    // Running on would show an empty library and silently drop every change.
    return Alert{QStringLiteral("Cannot Open the Library"),
                 *error + QStringLiteral(
                              "\n\nVelmora cannot run without its library and will quit. Check that "
                              "the folder is writable and the disk is not full, then start Velmora again.")};
}

VelmoraApp::VelmoraApp(AlertPresenter present, QObject* parent)
    : QObject(parent), present_(present ? std::move(present) : AlertPresenter(showCriticalAlert)),
      settingsWindows_(std::make_unique<SettingsWindowManager>(
          [this] { return SettingsWindowManager::sharedServices([this] { requestRestart(); }); })) {}

void VelmoraApp::requestRestart() {
    restartRequested_ = true;
    QApplication::quit();
}

VelmoraApp::~VelmoraApp() = default;

bool VelmoraApp::init() {
    bindAppearance();
    if (!openLibrary()) {
        return false;
    }
    restoreFolderAccess();
    EffectChainManager::startUp(); // the chain is there before the first track is opened
    createNowPlaying();
    // The desktop's media controls can wait until the window is up: joining the session bus takes
    // milliseconds of the start and puts nothing on screen.
    FirstIdle::after([] { SystemMediaIntegrationManager::shared(); });
    // The remote-control server and the scripting engine with its console are created here, in
    // that order, by the subsystems that bring them.
    readRemoteControlSwitch();
    startRemoteControl();
    startScripting();
    hideScrollBarsUntilScrolling();
    started_ = true;
    if (!pendingFiles_.isEmpty()) {
        handOver(std::exchange(pendingFiles_, {}));
    }
    return true;
}

void VelmoraApp::bindAppearance() {
    if (!style_) {
        style_ = new AppStyle;
        QApplication::setStyle(style_); // the application takes ownership
    }
    appearance_ = std::make_unique<AppAppearance>(Preferences::standard());
}

bool VelmoraApp::openLibrary() {
    // Opens, creates or migrates the library file before returning.
    if (std::optional<Alert> failure = libraryOpenFailure(DatabaseManager::shared())) {
        present_(*failure);
        return false;
    }
    if (!recoverDamagedLibrary()) {
        return false;
    }
    watchForLibraryDamage();
    // The file's check reads all of it (a quarter of a second at 100,000 tracks): it runs once the
    // window is up, and a damage it finds is asked about like one a statement finds.
    FirstIdle::after([] { DatabaseManager::shared().checkIntegrityInBackground(); });
    return true;
}

bool VelmoraApp::recoverDamagedLibrary() {
    const QStringList folders = SecurityBookmarkManager::shared().loadBookmarkStore().keys();
    return DamagedLibraryPrompt().resolve(DatabaseManager::shared(), iCloudBackupManager::shared(), folders);
}

void VelmoraApp::watchForLibraryDamage() {
    // Found by a statement while the program runs: asked once, on the main thread.
    QPointer<VelmoraApp> self(this);
    DatabaseManager::shared().setDamageHandler([self](const QString&) {
        QMetaObject::invokeMethod(qApp, [self] {
            if (!self) {
                return;
            }
            if (!self->recoverDamagedLibrary()) {
                QApplication::exit(1);
                return;
            }
            NotificationCenter::defaultCenter().post(Notifications::libraryPathsChanged);
            NotificationCenter::defaultCenter().post(Notifications::libraryDidUpdate);
            MediaScannerManager::shared().startScan();
        });
    });
}

void VelmoraApp::quitOnSignals(QuitSignals& quitSignals) {
    // Quit signals end the program in every state: an open modal dialog (the start-up's library
    // alerts run before the event loop, whose quit would do nothing then) is ended first, and a start-up
    // ended this way exits with status 1.
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, qApp, [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QDialog*>(widget);
                dialog && dialog->isVisible() && dialog->isModal()) {
                dialog->done(QDialog::Rejected);
            }
        }
        QApplication::quit();
    });
}

void VelmoraApp::restoreFolderAccess() {
    // Creating the manager restores every folder; the second pass must not forget what the first
    // found missing, which the main window shows as lost folder access.
    SecurityBookmarkManager::shared().restoreAllBookmarks(SecurityBookmarkManager::EarlierFailures::keep);
}

void VelmoraApp::createNowPlaying() {
    // Brings the player with its settings and the queue with the saved tracks; nothing plays yet.
    NowPlayingManager::shared();
}

void VelmoraApp::readRemoteControlSwitch() {
    remoteControlEnabled_ = Preferences::standard().boolForKey(remoteControlKey);
}

void VelmoraApp::startRemoteControl() {
    // The token is not read here: the keychain is first asked by a request or the settings sheet.
    RemoteServerManager& server = RemoteServerManager::shared();
    if (remoteControlEnabled_) {
        server.start();
    }
}

void VelmoraApp::startScripting() {
    // The load and the first events are queued in order now and run once the window is up, so that
    // making the scripts' contexts does not slow the start down.
    ScriptingEngine& engine = ScriptingEngine::shared();
    engine.holdWork();
    engine.createScriptsFolder();
    engine.loadScripts();
    engine.observePlayerNotifications();
    // The watch is set before the held load reads the folder, so a script added meanwhile is loaded.
    FirstIdle::after([&engine] {
        engine.startWatchingScriptsFolder();
        engine.releaseWork();
    });
    // It follows the console toggle from now on; its window is made when first shown.
    ScriptConsoleWindowManager::shared();
}

void VelmoraApp::hideScrollBarsUntilScrolling() {
    Preferences& preferences = Preferences::standard();
    preferences.setString(scrollBarsKey, QStringLiteral("WhenScrolling"));
    style_->setScrollBarsWhenScrolling(preferences.stringValue(scrollBarsKey) ==
                                       QStringLiteral("WhenScrolling"));
}

void VelmoraApp::showMainWindow() {
    MainWindow* window = mainWindow();
    if (!window) {
        window = newMainWindow();
    }
    window->show();
    showEffectChainNotices();
}

// Problems found restoring the effect chain are told once, in the window in front.
void VelmoraApp::showEffectChainNotices() {
    MainWindow* window = mainWindow();
    if (!window) {
        return;
    }
    const QStringList notices = EffectChainManager::shared().takeNotices();
    if (!notices.isEmpty()) {
        window->showNotice(notices.join(QLatin1Char(' ')));
    }
}

MainWindow* VelmoraApp::newMainWindow() {
    if (!mainWindows_) {
        createWindowList();
    }
    return mainWindows_->newWindow();
}

MainWindow* VelmoraApp::mainWindow() const {
    return mainWindows_ ? mainWindows_->active() : nullptr;
}

void VelmoraApp::createWindowList() {
    AppServices services = AppServices::shared();
    // Closing the last main window ends the program the way Quit does: the event loop returns and
    // main() writes the queue and the preferences.
    menus_ = std::make_unique<AppMenus>(AppMenus::Commands{
        [this] { newMainWindow()->show(); },
        [this] { mainWindows_->closeActive(); },
        [] { QApplication::quit(); },
        [this] { settingsWindows_->show(); },
        &PlayerManager::shared(),
        [] { MiniPlayerWindowManager::shared().toggle(); },
        [] { ImmersiveWindowManager::shared().toggle(); },
        [] { AudioEffectsWindowManager::shared().toggle(); },
        services.scripts,
        [] { ScriptConsoleWindowManager::shared().toggle(); },
    });
    connect(&EffectChainManager::shared(), &EffectChainManager::noticesAdded, this,
            &VelmoraApp::showEffectChainNotices, Qt::UniqueConnection);
    services.showSettings = [this](std::optional<SettingsTab> tab) { settingsWindows_->show(tab); };
    services.chooseArtwork = [](const Album& album) { ArtworkPickerWindowManager::shared().showPicker(album); };
    mainWindows_ = std::make_unique<MainWindowList>(
        services, [] { QApplication::quit(); }, [this](MainWindow* window) { menus_->install(window); });
}

void VelmoraApp::openFiles(const QList<QUrl>& urls) {
    if (urls.isEmpty()) {
        return;
    }
    if (!started_) {
        pendingFiles_ += urls;
        return;
    }
    handOver(urls);
}

void VelmoraApp::handOver(const QList<QUrl>& urls) {
    ExternalTrackManager::shared().openFiles(urls);
}
