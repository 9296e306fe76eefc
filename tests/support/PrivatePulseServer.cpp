#include "support/PrivatePulseServer.h"

#include "support/AudioFixtures.h"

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
    process_ = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("HOME"), dir_.filePath(QStringLiteral("home")));
    process_->setProcessEnvironment(env);
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_->setStandardOutputFile(QProcess::nullDevice());
    process_->start(QStringLiteral("pulseaudio"),
                    {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--system=false",
                     "--disallow-exit", "--log-level=error", "--load=module-null-sink sink_name=private",
                     "--load=module-native-protocol-unix socket=" + dir_.filePath(QStringLiteral("native"))});
    if (!process_->waitForStarted(5000)) {
        return false;
    }
    // A loaded machine may take a while to bring a server up; a server that died is not waited for.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30000 && process_->state() == QProcess::Running) {
        if (pactl({"info"}) == 0) {
            return true;
        }
        QThread::msleep(100);
    }
    return false;
}

void PrivatePulseServer::stop() {
    if (process_) {
        process_->kill();
        process_->waitForFinished(5000);
        process_.reset();
    }
}

int PrivatePulseServer::pactl(const QStringList& arguments, QString* output) const {
    return AudioFixtures::run(QStringLiteral("pactl"), QStringList{"-s", address()} + arguments, output,
                              10000);
}
