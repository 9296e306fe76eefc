/*
 * Runs command-line D-Bus clients as child processes while the calling thread keeps handling its
 * own events. playerctl() and mprisCall() go through runBusClient(), which waits for the client to
 * end; BusMonitor keeps dbus-monitor running and gathers its text for hears() to search. Call
 * waitUntilListening() before causing the signal under test, or it may pass unheard.
 */
#include "support/Playerctl.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

ClientRun runBusClient(const QString& program, const QStringList& arguments, int timeoutMs,
                       const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    QElapsedTimer timer;
    timer.start();
    // The client may be waiting for an answer from this very thread, so one blocking wait would
    // stall both until the time-out; short turns of event handling and waiting let each move on.
    while (process.state() != QProcess::NotRunning && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        process.waitForFinished(5);
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    // A program that never started still has the exit status NormalExit, so the error is checked
    // too; a client killed at the time-out counts as crashed and gives -1.
    const bool finished =
        process.exitStatus() == QProcess::NormalExit && process.error() != QProcess::FailedToStart;
    return {finished ? process.exitCode() : -1, QString::fromUtf8(process.readAll()).trimmed()};
}

QString playerctl(const QStringList& arguments, int timeoutMs) {
    return runBusClient(QStringLiteral("playerctl"),
                        QStringList{QStringLiteral("-p"), QStringLiteral("velmora")} + arguments, timeoutMs)
        .output;
}

bool havePlayerctl() {
    return !QStandardPaths::findExecutable(QStringLiteral("playerctl")).isEmpty();
}

ClientRun mprisCall(const QStringList& arguments) {
    return runBusClient(QStringLiteral("dbus-send"),
                        QStringList{QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                    QStringLiteral("--dest=org.mpris.MediaPlayer2.velmora"),
                                    QStringLiteral("/org/mpris/MediaPlayer2")} +
                            arguments);
}

BusMonitor::BusMonitor(const QString& matchRule) : process_(std::make_unique<QProcess>()) {
    process_->start(QStringLiteral("dbus-monitor"), {QStringLiteral("--session"), matchRule});
    process_->waitForStarted();
}

BusMonitor::~BusMonitor() {
    process_->kill();
    process_->waitForFinished();
}

bool BusMonitor::waitUntilListening(const std::function<void()>& provoke, const QString& pattern,
                                    int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        // A running process may not have registered its rule yet, so the signal is caused again
        // after each 100 ms of silence.
        provoke();
        if (hears(pattern, 100)) {
            return true;
        }
    }
    return false;
}

bool BusMonitor::hears(const QString& pattern, int timeoutMs) {
    const QRegularExpression wanted(pattern);
    QElapsedTimer timer;
    timer.start();
    // Text from earlier calls stays in heard_, so a pattern seen before matches at once.
    while (!heard_.contains(wanted) && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        process_->waitForReadyRead(10);
        heard_ += QString::fromUtf8(process_->readAll());
    }
    return heard_.contains(wanted);
}
