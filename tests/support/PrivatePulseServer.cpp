/*
 * Runs a PulseAudio server with its own folders and socket, holding a single null sink named
 * "private". start() launches it and polls with pactl until it answers; after that pactl() and
 * openOutput() reach it through address(), without touching the user's own server. The server runs
 * until stop(), which the destructor calls.
 */
#include "support/PrivatePulseServer.h"

#include "audio/output/AudioOutput.h"
#include "audio/output/PulseOutputBackend.h"
#include "shared/ThreadCheck.h"
#include "support/AudioFixtures.h"
#include "support/SpawnedProgram.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

PrivatePulseServer::PrivatePulseServer() {
    QDir(dir_.path()).mkpath(QStringLiteral("runtime"));
    QDir(dir_.path()).mkpath(QStringLiteral("home"));
    QFile::setPermissions(dir_.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

PrivatePulseServer::~PrivatePulseServer() {
    stop();
}

QString PrivatePulseServer::address() const {
    return QStringLiteral("unix:") + dir_.filePath(QStringLiteral("native"));
}

bool PrivatePulseServer::start() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("HOME"), dir_.filePath(QStringLiteral("home")));
    // Off the session bus: a server there claims org.PulseAudio1, and a second private server started
    // at the same moment by another test program would then refuse to run.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // "-n" skips the default start-up script, so only the two modules named here are loaded. The
    // idle time of -1 keeps the server up while no client is connected, as between two pactl
    // calls.
    const QStringList arguments{
        "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--system=false",
        "--disallow-exit", "--log-level=error", "--load=module-null-sink sink_name=private",
        "--load=module-native-protocol-unix socket=" + dir_.filePath(QStringLiteral("native"))};
#if defined(VELMORA_THREAD_CHECK)
    // This build starts the server through BackgroundProgram and the other through QProcess;
    // start() fills only one of the two pointers, and isRunning() and stop() handle either.
    spawned_ = std::make_unique<BackgroundProgram>();
    if (!spawned_->start(QStringLiteral("pulseaudio"), arguments, env.toStringList())) {
        return false;
    }
#else
    process_ = std::make_unique<QProcess>();
    process_->setProcessEnvironment(env);
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_->setStandardOutputFile(QProcess::nullDevice());
    process_->start(QStringLiteral("pulseaudio"), arguments);
    if (!process_->waitForStarted(5000)) {
        return false;
    }
#endif
    // A loaded machine may take a while to bring a server up; a server that died is not waited for.
    QElapsedTimer waited;
    waited.start();
    // A started process may not have its socket open yet, so readiness is judged by a pactl call
    // that succeeds.
    while (waited.elapsed() < 30000 && isRunning()) {
        if (pactl({"info"}) == 0) {
            return true;
        }
        QThread::msleep(100);
    }
    return false;
}

bool PrivatePulseServer::isRunning() {
    if (spawned_) {
        return spawned_->isRunning();
    }
    return process_ && process_->state() == QProcess::Running;
}

void PrivatePulseServer::stop() {
    spawned_.reset();
    if (process_) {
        // The server is killed outright, then waited for, so that the process has ended before its
        // QProcess is destroyed.
        process_->kill();
        process_->waitForFinished(5000);
        process_.reset();
    }
}

int PrivatePulseServer::pactl(const QStringList& arguments, QString* output) const {
    // The explicit "-s" takes precedence over the default server, so a command cannot land on the
    // user's.
    return AudioFixtures::run(QStringLiteral("pactl"), QStringList{"-s", address()} + arguments, output,
                              10000);
}

Result<std::shared_ptr<AudioOutput>> PrivatePulseServer::openOutput(int sampleRate) const {
    // "private" is the sink name given to module-null-sink in start(); the two must stay the same.
    return AudioOutput::create(std::make_unique<PulseOutputBackend>(address(), QStringLiteral("private")),
                               sampleRate);
}
