#include "app/VelmoraApp.h"

#include "app/AppAppearance.h"
#include "app/AppMenus.h"
#include "app/AppServices.h"
#include "app/MainWindow.h"
#include "app/MainWindowList.h"
#include "app/ScrollBarStyle.h"
#include "app/SettingsWindowManager.h"
#include "database/DatabaseManager.h"
#include "library/ExternalTrackManager.h"
#include "library/SecurityBookmarkManager.h"
#include "platform/CommandLineFiles.h"
#include "platform/QuitSignals.h"
#include "platform/SingleInstanceGuard.h"
#include "playback/NowPlayingManager.h"
#include "playback/QueueManager.h"
#include "playback/SystemMediaIntegrationManager.h"
#include "shared/Preferences.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>

#include <cstdio>

namespace {

void showCriticalAlert(const VelmoraApp::Alert& alert) {
    QMessageBox box(QMessageBox::Critical, alert.title, alert.text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText); // the text holds a file name
    box.exec();
}

} // namespace

int VelmoraApp::main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    QApplication::setDesktopFileName(QStringLiteral("velmora"));

    const QList<QUrl> files =
        CommandLineFiles::urlsFromArguments(QApplication::arguments().mid(1), QDir::currentPath());
    SingleInstanceGuard guard;
    switch (guard.claim(files)) {
    case SingleInstanceGuard::Outcome::forwarded:
        return 0;
    case SingleInstanceGuard::Outcome::noAnswer:
        std::fprintf(stderr, "Velmora is already running but does not answer.\n");
        return 1;
    case SingleInstanceGuard::Outcome::primary:
        break;
    }

    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &app, &QApplication::quit);

    VelmoraApp velmora;
    QObject::connect(&guard, &SingleInstanceGuard::filesReceived, &velmora,
                     [&velmora](const QList<QUrl>& urls) {
                         velmora.openFiles(urls);
                         if (MainWindow* window = velmora.mainWindow()) {
                             window->raise();
                             window->activateWindow();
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
      settingsWindows_(std::make_unique<SettingsWindowManager>()) {}

VelmoraApp::~VelmoraApp() = default;

bool VelmoraApp::init() {
    bindAppearance();
    if (!openLibrary()) {
        return false;
    }
    restoreFolderAccess();
    createNowPlaying();
    SystemMediaIntegrationManager::shared();
    // The remote-control server and the scripting engine with its console are created here, in
    // that order, by the subsystems that bring them.
    readRemoteControlSwitch();
    hideScrollBarsUntilScrolling();
    started_ = true;
    if (!pendingFiles_.isEmpty()) {
        handOver(std::exchange(pendingFiles_, {}));
    }
    return true;
}

void VelmoraApp::bindAppearance() {
    if (!style_) {
        style_ = new ScrollBarStyle;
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
    return true;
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
    // Closing the last main window ends the program the way Quit does: the event loop returns and
    // main() writes the queue and the preferences.
    menus_ = std::make_unique<AppMenus>(AppMenus::Commands{
        [this] { newMainWindow()->show(); },
        [this] { mainWindows_->closeActive(); },
        [] { QApplication::quit(); },
        [this] { settingsWindows_->show(); },
    });
    mainWindows_ = std::make_unique<MainWindowList>(
        AppServices::shared(), [] { QApplication::quit(); },
        [this](MainWindow* window) { menus_->install(window); });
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
