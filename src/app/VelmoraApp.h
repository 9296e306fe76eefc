#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class AppAppearance;
class AppMenus;
class DatabaseManager;
class MainWindow;
class MainWindowList;
class QuitSignals;
class AppStyle;
class SettingsWindowManager;

// The application: its start-up sequence, which creates the process-wide managers in their order
// before any window exists, then the main window, and the files it is asked to open.
class VelmoraApp : public QObject {
    Q_OBJECT
public:
    struct Alert {
        QString title;
        QString text;
    };
    using AlertPresenter = std::function<void(const Alert&)>;

    static inline const QString scrollBarsKey = QStringLiteral("AppleShowScrollBars");
    static inline const QString remoteControlKey = QStringLiteral("remoteControlEnabled");

    // The program's entry: becomes the running program (or hands the files given to the one already
    // running), starts up and runs the event loop. Returns the process's exit code.
    static int main(int argc, char** argv);
    // Makes quit signals end the program in every state, modal dialogs included.
    static void quitOnSignals(QuitSignals& quitSignals);

    // What to tell the user when the library file cannot be used; nothing when it can.
    static std::optional<Alert> libraryOpenFailure(const DatabaseManager& database);

    // `present` shows a start-up alert and returns when the user has read it (a critical message box
    // by default).
    explicit VelmoraApp(AlertPresenter present = {}, QObject* parent = nullptr);
    ~VelmoraApp() override;

    // The start-up sequence; false when the program cannot run (the user has been told why).
    bool init();
    // Shows the main window, making the first one when there is none yet.
    void showMainWindow();
    // File ▸ New Window: another main window with state of its own.
    MainWindow* newMainWindow();
    // All files of one launch (or one hand-over) together; before start-up has finished they wait.
    void openFiles(const QList<QUrl>& urls);

    bool isRemoteControlEnabled() const { return remoteControlEnabled_; }
    // The active main window (or the one active last); null before the first is made.
    MainWindow* mainWindow() const;
    MainWindowList* mainWindows() const { return mainWindows_.get(); }
    SettingsWindowManager& settingsWindowManager() const { return *settingsWindows_; }
    // "Restart Now": the event loop ends the normal way and main() starts the program again.
    void requestRestart();
    bool isRestartRequested() const { return restartRequested_; }

private:
    void bindAppearance();
    bool openLibrary();
    bool recoverDamagedLibrary();
    void watchForLibraryDamage();
    void restoreFolderAccess();
    void createNowPlaying();
    void readRemoteControlSwitch();
    void startRemoteControl();
    void startScripting();
    void hideScrollBarsUntilScrolling();
    void handOver(const QList<QUrl>& urls);
    void createWindowList();
    void showEffectChainNotices();

    AlertPresenter present_;
    AppStyle* style_ = nullptr; // owned by the application once set
    std::unique_ptr<AppAppearance> appearance_;
    std::unique_ptr<SettingsWindowManager> settingsWindows_;
    std::unique_ptr<AppMenus> menus_;
    std::unique_ptr<MainWindowList> mainWindows_;
    bool started_ = false;
    bool remoteControlEnabled_ = false;
    bool restartRequested_ = false;
    QList<QUrl> pendingFiles_;
};
