#pragma once

#include <QString>

// A null sink of the test's own on the running sound server (pactl load-module), unloaded again
// by the destructor. While it is loaded, SinkRecorder records from it.
class PrivateNullSink {
public:
    PrivateNullSink();
    ~PrivateNullSink();

    PrivateNullSink(const PrivateNullSink&) = delete;
    PrivateNullSink& operator=(const PrivateNullSink&) = delete;

    bool load();
    void unload();
    const QString& name() const { return name_; }

private:
    QString name_;
    QString module_;
    QByteArray previousSink_;
};
