#include "support/PrivateXServer.h"

#include "support/SpawnedProgram.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

QString lockFile(int number) {
    return QStringLiteral("/tmp/.X%1-lock").arg(number);
}

QString socketFile(int number) {
    return QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
}

// The process named in a display's lock file; 0 without a readable one.
pid_t lockOwner(int number) {
    QFile lock(lockFile(number));
    if (!lock.open(QIODevice::ReadOnly)) {
        return 0;
    }
    return pid_t(lock.readAll().trimmed().toLongLong());
}

// A lock left by a server that was killed names a process that is gone; an X server starting on
// that display clears such a lock itself, so the display counts as free.
bool displayInUse(int number) {
    if (QFileInfo::exists(lockFile(number))) {
        const pid_t owner = lockOwner(number);
        return owner <= 0 || ::kill(owner, 0) == 0 || errno == EPERM;
    }
    return QFileInfo::exists(socketFile(number));
}

PrivateXServer* currentServer = nullptr;

} // namespace

PrivateXServer* PrivateXServer::current() {
    return currentServer;
}

void PrivateXServer::setCurrent(PrivateXServer* server) {
    currentServer = server;
}

PrivateXServer::PrivateXServer() = default;

PrivateXServer::~PrivateXServer() {
    stop();
}

bool PrivateXServer::available() {
    return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty();
}

bool PrivateXServer::start(int width, int height) {
    // Test programs run side by side: each starts its search somewhere else.
    const int first = 100 + int(getpid() % 300);
    for (int attempt = 0; attempt < 40; ++attempt) {
        const int number = first + attempt;
        if (displayInUse(number)) {
            continue;
        }
        const QString display = QStringLiteral(":%1").arg(number);
        auto server = std::make_unique<BackgroundProgram>();
        const QStringList arguments{
            display,     "-screen", "0",       QStringLiteral("%1x%2x24").arg(width).arg(height),
            "-nolisten", "tcp",     "-noreset"};
        if (!server->start(QStringLiteral("Xvfb"), arguments,
                           QProcessEnvironment::systemEnvironment().toStringList())) {
            return false;
        }
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 20000 && server->isRunning()) {
            // A socket of another server starting at the same moment does not count.
            if (QFileInfo::exists(socketFile(number)) && lockOwner(number) == server->pid()) {
                // The socket is there; the server answers once xwininfo does. Under load the socket
                // can exist a moment before the server accepts on it, so the probe is tried again.
                QElapsedTimer probing;
                probing.start();
                while (server->isRunning() && probing.elapsed() < 10000) {
                    const SpawnedProgram probe =
                        spawnProgram(QStringLiteral("xwininfo"), {"-display", display, "-root"}, true, 10000);
                    if (probe.exitCode == 0 && server->isRunning()) {
                        server_ = std::move(server);
                        display_ = display;
                        return true;
                    }
                    QThread::msleep(100);
                }
                break; // the socket was another server's, or ours never answered: the next display
            }
            QThread::msleep(50);
        }
        // Lost the display to another server starting at the same moment: try the next.
    }
    return false;
}

void PrivateXServer::stop() {
    if (server_) {
        const pid_t ours = server_->pid();
        server_->stop();
        server_.reset();
        // Killed outright, the server leaves its lock and socket behind.
        const int number = display_.mid(1).toInt();
        if (lockOwner(number) == ours) {
            QFile::remove(lockFile(number));
            QFile::remove(socketFile(number));
        }
    }
    display_.clear();
}

QString PrivateXServer::windowNames() const {
    const SpawnedProgram tree =
        spawnProgram(QStringLiteral("xwininfo"), {"-display", display_, "-root", "-children"}, false, 10000);
    // Lines like: 0x200008 "Home — Velmora": ("velmora" "velmora")  1200x800+0+0  +0+0
    static const QRegularExpression named(QStringLiteral("0x[0-9a-f]+ \"(.*)\": \\("));
    QStringList names;
    for (const QString& line : QString::fromUtf8(tree.output).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = named.match(line);
        if (match.hasMatch()) {
            names << match.captured(1);
        }
    }
    return names.join(QLatin1Char('\n'));
}

QString PrivateXServer::screenshot(const QString& name) const {
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    const SpawnedProgram shot =
        spawnProgram(QStringLiteral("import"), {"-display", display_, "-window", "root", path}, true, 30000);
    if (shot.exitCode != 0 || !QFileInfo::exists(path)) {
        std::fprintf(stderr, "screenshot %s failed: %s\n", qPrintable(name), shot.output.constData());
        return {};
    }
    std::printf("screenshot: %s\n", qPrintable(path));
    std::fflush(stdout);
    return path;
}
