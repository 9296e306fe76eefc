#pragma once

#include "audio/output/AudioOutputBackend.h"

// No device and no thread: whoever holds the output renders it into memory, as fast as it likes.
class OfflineOutputBackend : public AudioOutputBackend {
public:
    QString name() const override { return QStringLiteral("offline"); }
    Status open(double, int, Renderer& renderer) override {
        renderer_ = &renderer;
        return Status::success();
    }
    void close() override { renderer_ = nullptr; }
    bool isOpen() const override { return renderer_ != nullptr; }
    bool isOffline() const override { return true; }
    // Nothing is held, so nothing is rewritten; the renderer still learns where a seek begins.
    void applyNow(const std::function<void()>& change) override {
        change();
        if (renderer_) {
            (void)renderer_->rewindDevice(0);
        }
    }

private:
    Renderer* renderer_ = nullptr;
};
