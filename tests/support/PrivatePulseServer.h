#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include "shared/Result.h"

#include <memory>

class AudioOutput;
class BackgroundProgram;

// A sound server of the test's own (one null sink, "private"), which a test may kill, restart or
// reconfigure without disturbing the shared one.
class PrivatePulseServer {
public:
    PrivatePulseServer();
    ~PrivatePulseServer();

    PrivatePulseServer(const PrivatePulseServer&) = delete;
    PrivatePulseServer& operator=(const PrivatePulseServer&) = delete;

    // The address for libpulse and "pactl -s".
    QString address() const;
    bool start();
    void stop();
    // Runs pactl against this server; returns its exit code.
    int pactl(const QStringList& arguments, QString* output = nullptr) const;
    // The program's output, opened at `sampleRate` on a stream into the "private" sink.
    Result<std::shared_ptr<AudioOutput>> openOutput(int sampleRate) const;

private:
    bool isRunning();

    QTemporaryDir dir_;
    std::unique_ptr<QProcess> process_;
    std::unique_ptr<BackgroundProgram> spawned_; // instead of process_ in a thread-checked build
};
