#pragma once

#include "audio/output/PulseContext.h"
#include "shared/Result.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What the sound server says about its sinks, and the few changes we make to them (default sink,
// suspension for exclusive access). Calls block briefly; run them off the output thread.
class PulseDevices {
public:
    struct Sink {
        std::uint32_t index = 0;
        QString name;        // stable identifier
        QString description; // what a person reads
        int sampleRate = 0;
        int channels = 0;
        bool sixteenBit = false; // 16-bit samples in the machine's byte order
        bool isNetwork = false;
        QString alsaCard;   // "0" for sinks on ALSA card 0, empty otherwise
        QString alsaDevice; // the PCM device number on that card, empty otherwise
    };

    // `server` empty: the user's default server.
    static Result<std::unique_ptr<PulseDevices>> connect(const QString& server = {});
    ~PulseDevices();

    Result<std::vector<Sink>> sinks() const;
    Result<QString> defaultSinkName() const;
    std::optional<Sink> sink(const QString& name) const;
    Status setDefaultSink(const QString& name);
    Status suspendSink(const QString& name, bool suspend);

    // The same readings on a connection of the caller's, with its lock held.
    static Result<QString> defaultSinkName(const PulseContext& pulse);
    static std::optional<Sink> sink(const PulseContext& pulse, const QString& name);

    // Called on the server's thread after a sink or the server changed; keep it short (post it on).
    // The first call subscribes; later ones only replace the handler.
    void setChangeHandler(std::function<void()> handler);
    bool hasFailed() const { return pulse_->hasFailed(); }

private:
    explicit PulseDevices(std::unique_ptr<PulseContext> pulse);

    std::unique_ptr<PulseContext> pulse_;
    std::function<void()> changeHandler_;
    bool subscribed_ = false; // under the connection's lock
};
