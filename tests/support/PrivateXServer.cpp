/*
 * Starts Xvfb, learns from a file which display number it took, and runs X11 client tools against
 * that display. start() moves the process and the display name into the members only once the
 * server has reported its number, so a failed start leaves both as they were. windowNames() and
 * screenshot() pass the name on to their tools and need a successful start() first. stop(), which
 * the destructor also calls, ends the process and then clears what it may have left under /tmp.
 */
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
#include <QTemporaryDir>
#include <QThread>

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
    // An X lock file holds the process id as padded text with a newline, hence the trimming. Text
    // that is not a number also gives 0.
    return pid_t(lock.readAll().trimmed().toLongLong());
}

// Not owned: whoever calls setCurrent() must keep the server alive for as long as current() is
// used.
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
    // The server picks a free display itself and names it once it accepts connections (-displayfd),
    // so test programs starting side by side never race for one.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return false;
    }
    const QString named = folder.filePath(QStringLiteral("display"));
    auto server = std::make_unique<BackgroundProgram>();
    // The number goes to standard output (descriptor 1), which ends up in the file `named`.
    // "-noreset" keeps the server from resetting when its last client leaves, so a test may open
    // and close windows one after another.
    const QStringList arguments{"-displayfd", "1",   "-screen",  "0", QStringLiteral("%1x%2x24").arg(width).arg(height),
                                "-nolisten",  "tcp", "-noreset"};
    if (!server->start(QStringLiteral("Xvfb"), arguments, QProcessEnvironment::systemEnvironment().toStringList(),
                       named)) {
        return false;
    }
    // Generous: a loaded machine can take long to start a server, and nothing else waits on this.
    QElapsedTimer waited;
    waited.start();
    // Ends early when the server exits, so a failed launch does not use up the whole wait.
    while (server->isRunning() && waited.elapsed() < 120000) {
        QFile file(named);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray line = file.readAll();
            // The newline marks the number as complete: a read that catches "1" of "12\n" must try
            // again and not take display 1.
            if (line.endsWith('\n')) {
                bool ok = false;
                const int number = line.trimmed().toInt(&ok);
                if (!ok) {
                    return false;
                }
                server_ = std::move(server);
                display_ = QStringLiteral(":%1").arg(number);
                return true;
            }
        }
        QThread::msleep(20);
    }
    return false;
}

void PrivateXServer::stop() {
    if (server_) {
        // Read before the process is stopped and the object released, as it is needed afterwards
        // to recognise the lock file.
        const pid_t ours = server_->pid();
        server_->stop();
        server_.reset();
        // Killed outright, the server leaves its lock and socket behind.
        const int number = display_.mid(1).toInt();
        // By now another server may have taken the same number, so the files go only if the lock
        // still names our process. With display ":7" these are /tmp/.X7-lock and
        // /tmp/.X11-unix/X7; a lock already gone reads as 0 and nothing is removed.
        if (lockOwner(number) == ours) {
            QFile::remove(lockFile(number));
            QFile::remove(socketFile(number));
        }
    }
    display_.clear();
}

QString PrivateXServer::windowNames() const {
    // "-children" lists just the direct children of the root window. Windows without a name are
    // printed without quotes, so the pattern below passes over them.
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
    // The file is checked as well as the exit code, so a returned path always named an existing
    // file.
    if (shot.exitCode != 0 || !QFileInfo::exists(path)) {
        std::fprintf(stderr, "screenshot %s failed: %s\n", qPrintable(name), shot.output.constData());
        return {};
    }
    std::printf("screenshot: %s\n", qPrintable(path));
    std::fflush(stdout);
    return path;
}
