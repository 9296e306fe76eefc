#pragma once

#include <QProcess>
#include <QString>

#include <memory>
#include <optional>

// Records what reaches the test run's PulseAudio null sink (its ".monitor" source) into a WAV file
// with parec, and measures a WAV file with sox.
class SinkRecorder {
public:
    struct Measurement {
        double lengthSeconds = 0;
        double maximumAmplitude = 0;
        double rmsAmplitude = 0;
        double roughFrequency = 0;
    };

    // The sink the test script started; overridable by VELMORA_TEST_SINK.
    static QString sinkName();
    static bool serverAvailable();

    explicit SinkRecorder(QString wavPath);
    ~SinkRecorder();

    bool start();
    void stop();
    QString path() const { return path_; }

    // sox's "stat" of channel 1 (sox's frequency estimate is wrong on stereo).
    static std::optional<Measurement> measure(const QString& wavPath);

private:
    QString path_;
    std::unique_ptr<QProcess> process_;
};
