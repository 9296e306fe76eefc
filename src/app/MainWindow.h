#pragma once

#include "app/AppServices.h"

#include <QMainWindow>

#include <optional>

class ContentView;
class PlayerManager;
class Toast;

// A main window: a titled window around its ContentView, which holds the window's own state. The
// title is "Title — Artist" while a track plays, else the page title of the main layout, else the
// program's name.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static inline const QString programTitle = QStringLiteral("Velmora");

    // Over the process's shared managers.
    explicit MainWindow(QWidget* parent = nullptr);
    explicit MainWindow(AppServices services, QWidget* parent = nullptr);
    ~MainWindow() override;

    ContentView* contentView() const { return content_; }
    // The client size a new window opens at on a screen with that much room: 1200 × 800 where it
    // fits with the window manager's frame, else as much as the room allows, never below 1000 × 600.
    static QSize initialSize(QSize available);
    // Known once the window has been shown: its first appearance asks the scanner, which creates the
    // scanner and so starts the scan of the library folders.
    std::optional<bool> isLibraryEmpty() const;
    // A one-line message over the bottom of the window, such as a problem found at start.
    void showNotice(const QString& text);
    Toast* noticeToast() const { return notice_; }

Q_SIGNALS:
    void activated(MainWindow* window);
    void closed(MainWindow* window);

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QString playingTitle() const;
    void updateTitle();

    PlayerManager* player_ = nullptr;
    QString pageTitle_;
    ContentView* content_;
    Toast* notice_ = nullptr;
};
