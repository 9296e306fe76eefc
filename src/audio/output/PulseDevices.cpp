/*
 * Asks the sound server about its sinks and changes them by turning libpulse's asynchronous calls
 * into blocking ones. Each query takes the connection's lock, starts an operation whose callback
 * writes into a local of the caller, and awaits it before reading that local. The overloads taking
 * a PulseContext leave locking to their caller, and the members lock and then delegate to them.
 * Change events run the other way: the server's thread calls the stored handler, which shares that
 * same lock.
 */
#include "audio/output/PulseDevices.h"
#include "audio/output/PulseLibrary.h"

namespace {
// A missing list and a missing key both give an empty string, which is how a sink without ALSA
// properties ends up with empty card and device fields.
QString property(pa_proplist* list, const char* key) {
    const char* value = list ? PulseLibrary::api().pa_proplist_gets(list, key) : nullptr;
    return value ? QString::fromUtf8(value) : QString();
}

PulseDevices::Sink sinkFrom(const pa_sink_info& info) {
    PulseDevices::Sink sink;
    sink.index = info.index;
    sink.name = QString::fromUtf8(info.name);
    sink.description = QString::fromUtf8(info.description ? info.description : info.name);
    sink.sampleRate = static_cast<int>(info.sample_spec.rate);
    sink.channels = info.sample_spec.channels;
    // Only the machine's own byte order counts: a 16-bit sink of the opposite order leaves this
    // false.
    sink.sixteenBit = info.sample_spec.format == PA_SAMPLE_S16NE;
    sink.isNetwork = (info.flags & PA_SINK_NETWORK) != 0;
    sink.alsaCard = property(info.proplist, "alsa.card");
    sink.alsaDevice = property(info.proplist, "alsa.device");
    return sink;
}

// Runs once per sink with eol 0, then once more with a nonzero eol and no sink to end the list or
// report an error, so two sinks mean three calls and two entries.
void collectSink(pa_context*, const pa_sink_info* info, int eol, void* list) {
    if (eol == 0 && info) {
        static_cast<std::vector<PulseDevices::Sink>*>(list)->push_back(sinkFrom(*info));
    }
}

// Without a default sink the caller's string stays empty, which defaultSinkName turns into an
// error.
void collectServer(pa_context*, const pa_server_info* info, void* name) {
    if (info && info->default_sink_name) {
        *static_cast<QString*>(name) = QString::fromUtf8(info->default_sink_name);
    }
}

void storeSuccess(pa_context*, int success, void* result) {
    *static_cast<bool*>(result) = success != 0;
}

void onEvent(pa_context*, pa_subscription_event_type_t, std::uint32_t, void* handler) {
    const auto& call = *static_cast<std::function<void()>*>(handler);
    if (call) {
        call();
    }
}
} // namespace

Result<std::unique_ptr<PulseDevices>> PulseDevices::connect(const QString& server) {
    Result<std::unique_ptr<PulseContext>> pulse =
        PulseContext::connect(server, QStringLiteral("Velmora devices"));
    if (!pulse) {
        return pulse.error();
    }
    return std::unique_ptr<PulseDevices>(new PulseDevices(std::move(pulse).value()));
}

PulseDevices::PulseDevices(std::unique_ptr<PulseContext> pulse) : pulse_(std::move(pulse)) {}

PulseDevices::~PulseDevices() {
    // The callback holds the address of changeHandler_, which is destroyed before pulse_. Clearing
    // it under the lock keeps a late event from reaching a dead handler.
    PulseContext::Lock lock(*pulse_);
    PulseLibrary::api().pa_context_set_subscribe_callback(pulse_->context(), nullptr, nullptr);
}

Result<std::vector<PulseDevices::Sink>> PulseDevices::sinks() const {
    std::vector<Sink> list;
    PulseContext::Lock lock(*pulse_);
    // An empty list is a valid answer here; only a failed await is an error.
    if (!pulse_->await(
            PulseLibrary::api().pa_context_get_sink_info_list(pulse_->context(), collectSink, &list))) {
        return Error{QStringLiteral("The sound server did not list its outputs")};
    }
    return list;
}

Result<QString> PulseDevices::defaultSinkName() const {
    PulseContext::Lock lock(*pulse_);
    return defaultSinkName(*pulse_);
}

std::optional<PulseDevices::Sink> PulseDevices::sink(const QString& name) const {
    PulseContext::Lock lock(*pulse_);
    return sink(*pulse_, name);
}

Result<QString> PulseDevices::defaultSinkName(const PulseContext& pulse) {
    QString name;
    if (!pulse.await(PulseLibrary::api().pa_context_get_server_info(pulse.context(), collectServer, &name)) ||
        name.isEmpty()) {
        return Error{QStringLiteral("The sound server has no default output")};
    }
    return name;
}

std::optional<PulseDevices::Sink> PulseDevices::sink(const PulseContext& pulse, const QString& name) {
    std::vector<Sink> list;
    const QByteArray utf8 = name.toUtf8();
    // A failed request and an unknown name look the same to the caller: no sink.
    if (!pulse.await(PulseLibrary::api().pa_context_get_sink_info_by_name(pulse.context(), utf8.constData(),
                                                                          collectSink, &list)) ||
        list.empty()) {
        return std::nullopt;
    }
    return list.front();
}

Status PulseDevices::setDefaultSink(const QString& name) {
    bool success = false;
    const QByteArray utf8 = name.toUtf8();
    PulseContext::Lock lock(*pulse_);
    // Two checks: await tells whether the operation completed, success whether the server agreed
    // to it.
    if (!pulse_->await(PulseLibrary::api().pa_context_set_default_sink(pulse_->context(), utf8.constData(),
                                                                       storeSuccess, &success)) ||
        !success) {
        return Status::failure(QStringLiteral("Could not make %1 the default output").arg(name));
    }
    return Status::success();
}

Status PulseDevices::suspendSink(const QString& name, bool suspend) {
    bool success = false;
    const QByteArray utf8 = name.toUtf8();
    PulseContext::Lock lock(*pulse_);
    if (!pulse_->await(PulseLibrary::api().pa_context_suspend_sink_by_name(
            pulse_->context(), utf8.constData(), suspend ? 1 : 0, storeSuccess, &success)) ||
        !success) {
        return Status::failure(QStringLiteral("Could not %1 %2").arg(suspend ? "suspend" : "resume", name));
    }
    return Status::success();
}

void PulseDevices::setChangeHandler(std::function<void()> handler) {
    PulseContext::Lock lock(*pulse_);
    changeHandler_ = std::move(handler);
    if (subscribed_) {
        return; // the server already reports to the handler's place
    }
    subscribed_ = true;
    // The server's thread gets the member's address, not a copy of the handler, so a later
    // replacement needs no new registration. Set before subscribing, so the first event already
    // finds it.
    PulseLibrary::api().pa_context_set_subscribe_callback(pulse_->context(), onEvent, &changeHandler_);
    // A new default sink is reported as a server change, not a sink change, hence both masks.
    const auto mask =
        static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER);
    // Awaited: a change made after this returns is then one the server reports.
    (void)pulse_->await(PulseLibrary::api().pa_context_subscribe(pulse_->context(), mask, nullptr, nullptr));
}
