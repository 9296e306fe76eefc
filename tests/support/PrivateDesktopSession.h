#pragma once

#include "support/Playerctl.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

class BackgroundProgram;

// The desktop the built program meets in an end-to-end test: the sandbox folders as its home
// (sandboxEnvironment), a D-Bus session bus of the test's own — so its MPRIS name, the
// accessibility bus and the keyring belong to no other test of the run — and the given X display;
// on request the accessibility bus (what a screen reader reads) and an unlocked Secret Service.
// The bus activates nothing by itself, so every service on it is one this object stops.
class PrivateDesktopSession {
public:
    struct Services {
        bool accessibility = false;
        bool keyring = false;
    };

    // `sandbox` exists; its "runtime" folder (mode 0700) is made here.
    PrivateDesktopSession(QString sandbox, QString display);
    ~PrivateDesktopSession(); // stops the services, the accessibility bus first
    PrivateDesktopSession(const PrivateDesktopSession&) = delete;
    PrivateDesktopSession& operator=(const PrivateDesktopSession&) = delete;

    static bool available(Services services);
    bool start(Services services);
    void stop();

    // For programs on this session; a program of Qt's then reads its windows out to the
    // accessibility bus when that runs.
    QProcessEnvironment environment() const;
    // A short-lived client on this session (playerctl, xdotool, dbus-send, the reader scripts).
    ClientRun run(const QString& program, const QStringList& arguments, int timeoutMs = 20000) const;
    // Whether `name` has an owner on the bus, as asked without starting anything.
    bool hasOwner(const QString& name) const;

private:
    bool startBus();
    bool startService(BackgroundProgram& service, const QString& program, const QStringList& arguments,
                      const QString& busName);

    QString sandbox_;
    QString display_;
    QString busAddress_;
    std::unique_ptr<BackgroundProgram> bus_;
    std::unique_ptr<BackgroundProgram> accessibilityBus_;
    std::unique_ptr<BackgroundProgram> keyring_;
};
