#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// playerctl against the player "velmora" on the test run's session bus, while this thread's event
// loop keeps answering D-Bus calls. Standard output and error together, trimmed.
QString playerctl(const QStringList& arguments, int timeoutMs = 10000);
bool havePlayerctl();

// Any bus client (dbus-send, dbus-monitor's one-shot calls) run the same way; by default in this
// process's environment, or in another session's (a private bus and display).
struct ClientRun {
    int exitCode = -1;
    QString output; // standard output and error together, trimmed
};
ClientRun runBusClient(const QString& program, const QStringList& arguments, int timeoutMs = 10000,
                       const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// A method call or property access on our MPRIS object through dbus-send, e.g.
// mprisCall({"org.freedesktop.DBus.Properties.Get", "string:org.mpris.MediaPlayer2", "string:Identity"}).
ClientRun mprisCall(const QStringList& arguments);

// dbus-monitor on the session bus for one match rule, read while this thread's event loop runs.
class QProcess;
class BusMonitor {
public:
    explicit BusMonitor(const QString& matchRule);
    ~BusMonitor();
    // Waits until the monitor's rule is in place: `provoke` is called until `pattern` is heard.
    bool waitUntilListening(const std::function<void()>& provoke, const QString& pattern,
                            int timeoutMs = 5000);
    // Waits until what was heard so far matches the regular expression.
    bool hears(const QString& pattern, int timeoutMs = 5000);
    const QString& heard() const { return heard_; }

private:
    std::unique_ptr<QProcess> process_;
    QString heard_;
};
