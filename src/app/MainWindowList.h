#pragma once

#include "app/AppServices.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class MainWindow;

// The program's main windows. Each new window has state of its own; closing the last one quits the
// program (other windows, such as the settings window, do not keep it running). Main thread.
class MainWindowList : public QObject {
    Q_OBJECT
public:
    using Setup = std::function<void(MainWindow*)>;

    // `quit` ends the program through its normal quit path; `setup` runs on every new window.
    MainWindowList(AppServices services, std::function<void()> quit, Setup setup = {},
                   QObject* parent = nullptr);
    ~MainWindowList() override;

    // Made, set up and registered; not shown yet.
    MainWindow* newWindow();
    // The active main window, else the one active last, else the newest; null when there is none.
    MainWindow* active() const;
    QList<MainWindow*> windows() const;
    bool isEmpty() const { return windows().isEmpty(); }
    void closeActive();

private:
    void forget(MainWindow* window);

    AppServices services_;
    std::function<void()> quit_;
    Setup setup_;
    QList<QPointer<MainWindow>> windows_;
    QPointer<MainWindow> lastActive_;
};
