/*
 * Captures a sink's output by running parec as a child process, and reads levels back from sox's
 * text report. start() returns true only once data is arriving in the file, so playback begun
 * after it is recorded from its beginning. stop() waits for the child to exit, so a measure()
 * after it reads a file that no longer grows.
 */
#include "support/SinkRecorder.h"

#include "support/AudioFixtures.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

QString SinkRecorder::sinkName() {
    const QString fromEnv = qEnvironmentVariable("VELMORA_TEST_SINK");
    return fromEnv.isEmpty() ? QStringLiteral("test") : fromEnv;
}

bool SinkRecorder::serverAvailable() { return AudioFixtures::run("pactl", {"info"}, nullptr, 5000) == 0; }

SinkRecorder::SinkRecorder(QString wavPath) : path_(std::move(wavPath)) {}

SinkRecorder::~SinkRecorder() { stop(); }

bool SinkRecorder::start() {
    process_ = std::make_unique<QProcess>();
    process_->start("parec", {"-d", sinkName() + ".monitor", "--file-format=wav", path_});
    if (!process_->waitForStarted(5000)) {
        process_.reset();
        return false;
    }
    // parec takes a while (up to a second here) to connect; recording has begun once audio data
    // follows the WAV header.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000) {
        if (QFileInfo(path_).size() > 8192) {
            return true;
        }
        QThread::msleep(20);
    }
    // The child is still running after a time-out, so it is ended here before the failure is
    // reported.
    stop();
    return false;
}

void SinkRecorder::stop() {
    if (!process_) {
        return;
    }
    // The polite request comes first so that parec can end by itself; it is killed only after five
    // seconds.
    process_->terminate();
    if (!process_->waitForFinished(5000)) {
        process_->kill();
        process_->waitForFinished();
    }
    process_.reset();
}

std::optional<SinkRecorder::Measurement> SinkRecorder::measure(const QString& wavPath) {
    QString out;
    if (AudioFixtures::run("sox", {wavPath, "-n", "remix", "1", "stat"}, &out) != 0) {
        return std::nullopt;
    }
    auto field = [&out](const QString& name) {
        // The name is escaped because the parentheses in "Length (seconds)" would otherwise form a
        // group. A field that is not found reads as 0.
        const QRegularExpression re(QRegularExpression::escape(name) + R"(:\s*(-?[0-9.eE+-]+))");
        const auto match = re.match(out);
        return match.hasMatch() ? match.captured(1).toDouble() : 0.0;
    };
    Measurement m;
    m.lengthSeconds = field("Length (seconds)");
    m.maximumAmplitude = field("Maximum amplitude");
    // The run of spaces is part of sox's column layout and has to match exactly.
    m.rmsAmplitude = field("RMS     amplitude");
    m.roughFrequency = field("Rough   frequency");
    return m;
}
