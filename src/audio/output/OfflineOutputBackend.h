#pragma once

#include "audio/output/AudioOutputBackend.h"

// No device and no thread: whoever holds the output renders it into memory, as fast as it likes.
class OfflineOutputBackend : public AudioOutputBackend {
public:
    QString name() const override { return QStringLiteral("offline"); }
    Status open(double, int, Renderer&) override {
        open_ = true;
        return Status::success();
    }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    bool isOffline() const override { return true; }

private:
    bool open_ = false;
};
