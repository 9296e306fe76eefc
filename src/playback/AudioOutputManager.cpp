/*
 * Follows the sound server's sinks, the default sink and its sample rate, and moves the output
 * between the server and exclusive use of the card. A first snapshot is read either in the
 * constructor or on a worker thread and then published; later server events post a refresh to the
 * main queue. Queries share one connection that is reopened after a failure, while the listener
 * has a connection of its own. Two mutexes guard the shared connection and the held sink's id,
 * because queries also run on the worker thread.
 */
#include "playback/AudioOutputManager.h"

#include "audio/output/AlsaOutputBackend.h"
#include "audio/output/AudioOutput.h"
#include "audio/output/PulseDevices.h"
#include "audio/output/PulseOutputBackend.h"
#include "shared/DispatchQueue.h"
#include "shared/FirstIdle.h"
#include "shared/Formatting.h"
#include "shared/Preferences.h"

#include <QCoreApplication>
#include <QPointer>

#include <cmath>

namespace {
const QString kSampleRateSwitchingKey = QStringLiteral("sampleRateSwitchingEnabled");
const QString kHogModeKey = QStringLiteral("hogModeEnabled");
// What the sound server accepts in shared mode: it converts any stream rate to the sink's.
constexpr AudioOutputManager::SampleRateRange kSharedRates{8000.0, 384000.0};

AudioDevice deviceFrom(const PulseDevices::Sink& sink) {
    return AudioDevice{sink.name, sink.description, sink.isNetwork};
}

// Empty for a sink without a card, which enableHogMode takes as a sink that cannot be held. Card
// "PCH" with device "3" gives "hw:PCH,3"; with no device it gives "hw:PCH,0".
QString hardwareDevice(const PulseDevices::Sink& sink) {
    if (sink.alsaCard.isEmpty()) {
        return {};
    }
    return QStringLiteral("hw:%1,%2")
        .arg(sink.alsaCard, sink.alsaDevice.isEmpty() ? QStringLiteral("0") : sink.alsaDevice);
}
} // namespace

AudioOutputManager& AudioOutputManager::shared() {
    // The application object is the parent and deletes the manager, so the destructor runs with
    // the application's teardown and not among the static destructors. The first call therefore
    // has to come after the application object exists.
    static AudioOutputManager* instance =
        new AudioOutputManager(Preferences::standard(), AudioOutput::shared(), {},
                               QCoreApplication::instance(), FirstRead::onceIdle);
    return *instance;
}

// The result of one read, handed as a whole from the reading thread to the main thread. Ownership
// of the listener moves with it.
struct AudioOutputManager::DeviceSnapshot {
    QList<AudioDevice> devices;
    std::optional<AudioDevice> current;
    double rate = 0;
    std::unique_ptr<PulseDevices> listener;
    // Set by a change the listener heard while the devices were being read.
    std::shared_ptr<std::atomic<bool>> changedWhileRead = std::make_shared<std::atomic<bool>>(false);
};

AudioOutputManager::AudioOutputManager(Preferences& preferences, std::shared_ptr<AudioOutput> output,
                                       QString server, QObject* parent, FirstRead firstRead)
    : QObject(parent), preferences_(preferences), output_(std::move(output)), server_(std::move(server)) {
    setSampleRateSwitchingEnabled(preferences_.boolForKey(kSampleRateSwitchingKey));
    // Nobody can be connected to the signals while the constructor runs, so the values are stored
    // without announcing them.
    if (firstRead == FirstRead::now) {
        publish(readDevices(), false);
        return;
    }
    QPointer<AudioOutputManager> self(this);
    const auto startReader = [this, self] {
        // The thread uses this directly, which holds only because the destructor joins it before
        // any member goes away. The posted block may run after that, so it checks the QPointer
        // instead.
        firstReader_ = std::thread([this, self] {
            // A snapshot owns its listener and cannot be copied; the shared pointer lets the
            // lambda that carries it be copied.
            auto snapshot = std::make_shared<DeviceSnapshot>(readDevices());
            DispatchQueue::main().async([self, snapshot] {
                if (self) {
                    self->publish(std::move(*snapshot), true);
                }
            });
        });
    };
    if (firstRead == FirstRead::onceIdle) {
        FirstIdle::after([self, startReader] {
            // The manager may be gone by the time the program is idle, and startReader uses the
            // raw pointer.
            if (self) {
                startReader();
            }
        });
        return;
    }
    startReader();
}

// Thread-safe queries only: runs on the first reader's thread too.
AudioOutputManager::DeviceSnapshot AudioOutputManager::readDevices() const {
    DeviceSnapshot snapshot;
    // Listening before reading: a device added or removed in between is heard, not lost until the
    // next change.
    if (Result<std::unique_ptr<PulseDevices>> listener = PulseDevices::connect(server_)) {
        snapshot.listener = std::move(listener).value();
        // The handler holds its own reference to the flag and not to the snapshot, which is moved
        // while the handler is still installed.
        snapshot.listener->setChangeHandler([changed = snapshot.changedWhileRead] { changed->store(true); });
    }
    const std::vector<AudioDevice> devices = listOutputDevices();
    snapshot.devices = QList<AudioDevice>(devices.begin(), devices.end());
    // The default sink's name and its details are separate queries. If the sink disappears in
    // between, the snapshot has no current device and a rate of 0.
    if (const std::optional<QString> id = defaultOutputDeviceId()) {
        snapshot.current = deviceInfo(*id);
    }
    if (snapshot.current) {
        snapshot.rate = nominalSampleRate(snapshot.current->id);
    }
    return snapshot;
}

void AudioOutputManager::publish(DeviceSnapshot snapshot, bool announce) {
    // After construction the values go through the setters so the interface hears of them. The
    // devices are set first, since the rate counts only with a current device.
    if (announce) {
        setAvailableDevices(std::move(snapshot.devices));
        setCurrentDevice(std::move(snapshot.current));
        if (currentDevice_ && snapshot.rate != currentSampleRate_) {
            setCurrentSampleRate(snapshot.rate);
        }
    } else {
        availableDevices_ = std::move(snapshot.devices);
        currentDevice_ = std::move(snapshot.current);
        currentSampleRate_ = currentDevice_ ? snapshot.rate : 0;
    }
    listenForChanges(std::move(snapshot.listener));
    // Checked once the manager's own handler listens, so no change falls between the two.
    if (snapshot.changedWhileRead->load()) {
        refreshCurrentDevice();
    }
}

AudioOutputManager::~AudioOutputManager() {
    // The order matters. The reader uses members, so it is joined first, which may wait for its
    // queries to finish. The listener goes next, and last the card is given back, as the sink
    // would otherwise stay suspended.
    if (firstReader_.joinable()) {
        firstReader_.join();
    }
    listener_.reset();
    if (isHogModeEnabled_) {
        releaseHogMode();
    }
}

// Null when the server cannot be reached; the next call tries again. Callers get a shared pointer,
// so a connection in use on one thread survives being replaced by another. The lock is held while
// connecting, so two threads cannot each open one.
std::shared_ptr<PulseDevices> AudioOutputManager::connection() const {
    std::lock_guard lock(connectionMutex_);
    if (!connection_ || connection_->hasFailed()) {
        Result<std::unique_ptr<PulseDevices>> fresh = PulseDevices::connect(server_);
        connection_ = fresh ? std::shared_ptr<PulseDevices>(std::move(fresh).value()) : nullptr;
    }
    return connection_;
}

// The server's callback only flags and posts; several events in a burst give one refresh.
void AudioOutputManager::listenForChanges(std::unique_ptr<PulseDevices> listener) {
    if (!listener) {
        return;
    }
    listener_ = std::move(listener);
    QPointer<AudioOutputManager> self(this);
    // The callback holds the flag through its own shared pointer, so it need not touch the
    // manager, which may already be gone.
    std::shared_ptr<std::atomic<bool>> pending = refreshPending_;
    listener_->setChangeHandler([self, pending] {
        // exchange returns the old value: of three quick events the first finds false and posts,
        // the other two find true and leave.
        if (pending->exchange(true)) {
            return;
        }
        DispatchQueue::main().async([self, pending] {
            // Cleared before the refresh, not after: an event that arrives while the devices are
            // being read then posts another refresh instead of being swallowed.
            pending->store(false);
            if (self) {
                self->refreshCurrentDevice();
            }
        });
    });
}

// An unreachable server, a failed query and a server without sinks all give an empty list.
std::vector<AudioDevice> AudioOutputManager::listOutputDevices() const {
    std::vector<AudioDevice> devices;
    const std::shared_ptr<PulseDevices> pulse = connection();
    if (!pulse) {
        return devices;
    }
    Result<std::vector<PulseDevices::Sink>> sinks = pulse->sinks();
    if (!sinks) {
        return devices;
    }
    for (const PulseDevices::Sink& sink : *sinks) {
        devices.push_back(deviceFrom(sink));
    }
    return devices;
}

std::optional<QString> AudioOutputManager::deviceName(const QString& id) const {
    const std::optional<AudioDevice> device = deviceInfo(id);
    return device ? std::optional<QString>(device->name) : std::nullopt;
}

std::optional<AudioDevice> AudioOutputManager::deviceInfo(const QString& id) const {
    const std::shared_ptr<PulseDevices> pulse = connection();
    const std::optional<PulseDevices::Sink> sink = pulse ? pulse->sink(id) : std::nullopt;
    return sink ? std::optional<AudioDevice>(deviceFrom(*sink)) : std::nullopt;
}

std::optional<QString> AudioOutputManager::defaultOutputDeviceId() const {
    const std::shared_ptr<PulseDevices> pulse = connection();
    if (!pulse) {
        return std::nullopt;
    }
    Result<QString> name = pulse->defaultSinkName();
    return name ? std::optional<QString>(*name) : std::nullopt;
}

std::vector<AudioOutputManager::SampleRateRange>
AudioOutputManager::availableSampleRates(const QString& id) const {
    const std::shared_ptr<PulseDevices> pulse = connection();
    const std::optional<PulseDevices::Sink> sink = pulse ? pulse->sink(id) : std::nullopt;
    if (!sink) {
        return {};
    }
    // Copied under the lock and compared outside it, so the slower hardware query does not hold up
    // setHogMode.
    QString held;
    {
        std::lock_guard lock(hogMutex_);
        held = hoggedForQueries_;
    }
    if (!held.isEmpty() && held == id) {
        // The sink is suspended and the card is ours: what the hardware can do.
        const QString hardware = hardwareDevice(*sink);
        if (const auto range = AlsaOutputBackend::rateRange(hardware)) {
            return {*range};
        }
    }
    // Also reached for a held sink when the hardware reports no range.
    return {kSharedRates};
}

double AudioOutputManager::nominalSampleRate(const QString& id) const {
    const std::optional<QString> current = defaultOutputDeviceId();
    // For the default sink the output's own rate counts, not the one the server lists for the
    // sink. Other sinks report the server's figure, and an unknown one gives 0.
    if (current == id && output_) {
        return output_->sampleRate();
    }
    const std::shared_ptr<PulseDevices> pulse = connection();
    const std::optional<PulseDevices::Sink> sink = pulse ? pulse->sink(id) : std::nullopt;
    return sink ? sink->sampleRate : 0;
}

bool AudioOutputManager::setNominalSampleRate(const QString& id, double rate) {
    // Written as !(rate > 0) so that NaN is refused along with zero and negative rates. Only the
    // default sink can be changed, because the rate is set on the output that plays to it.
    if (!output_ || !(rate > 0) || defaultOutputDeviceId() != id) {
        return false;
    }
    return output_->setSampleRate(rate).ok();
}

// Whole kilohertz are shown without decimals: 48000 gives "48 kHz", 44100 gives "44.1 kHz".
QString AudioOutputManager::formatSampleRate(double rate) {
    const double kilohertz = rate / 1000.0;
    if (kilohertz == std::floor(kilohertz)) {
        return QStringLiteral("%1 kHz").arg(static_cast<long long>(kilohertz));
    }
    return cfmt("%.1f kHz", kilohertz);
}

// Signals even when the rate is the same; publish and refreshCurrentDevice compare before they
// call it.
void AudioOutputManager::setCurrentSampleRate(double rate) {
    currentSampleRate_ = rate;
    Q_EMIT currentSampleRateChanged();
}

void AudioOutputManager::setSampleRateSwitchingEnabled(bool enabled) {
    isSampleRateSwitchingEnabled_ = enabled;
    preferences_.setBool(kSampleRateSwitchingKey, enabled);
    Q_EMIT sampleRateSwitchingEnabledChanged();
}

void AudioOutputManager::setAvailableDevices(QList<AudioDevice> devices) {
    // Equality is by identity; a renamed sink must still reach the picker.
    const auto same = [](const QList<AudioDevice>& a, const QList<AudioDevice>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](const AudioDevice& x, const AudioDevice& y) {
                              return x.id == y.id && x.name == y.name && x.isAirPlay == y.isAirPlay;
                          });
    };
    if (!same(devices, availableDevices_)) {
        availableDevices_ = std::move(devices);
        Q_EMIT availableDevicesChanged();
    }
}

void AudioOutputManager::setCurrentDevice(std::optional<AudioDevice> device) {
    // Compares the name as well, since the device's own equality looks at the id only and would
    // miss a renamed sink. When exactly one side is empty the first test settles it, so the
    // current device is read only if it exists.
    const bool changed =
        device.has_value() != currentDevice_.has_value() ||
        (device && (device->id != currentDevice_->id || device->name != currentDevice_->name));
    currentDevice_ = std::move(device);
    if (changed) {
        Q_EMIT currentDeviceChanged();
    }
}

void AudioOutputManager::setHogMode(bool enabled, std::optional<QString> device) {
    {
        std::lock_guard lock(hogMutex_);
        // A copy of the held id for availableSampleRates, which may run on another thread;
        // hoggedDeviceId_ itself is used without the lock.
        hoggedForQueries_ = enabled && device ? *device : QString();
    }
    hoggedDeviceId_ = std::move(device);
    if (isHogModeEnabled_ != enabled) {
        isHogModeEnabled_ = enabled;
        Q_EMIT hogModeEnabledChanged();
    }
}

bool AudioOutputManager::selectOutputDevice(const AudioDevice& device) {
    // The old sink is resumed and the output returned to the server before the default moves,
    // since exclusive output is tied to the old sink's card.
    if (isHogModeEnabled_ && hoggedDeviceId_) {
        releaseHogMode();
    }
    const std::shared_ptr<PulseDevices> pulse = connection();
    if (!pulse || !pulse->setDefaultSink(device.id)) {
        return false;
    }
    setCurrentDevice(device);
    setCurrentSampleRate(nominalSampleRate(device.id));
    return true;
}

void AudioOutputManager::refreshCurrentDevice() {
    const std::vector<AudioDevice> devices = listOutputDevices();
    setAvailableDevices(QList<AudioDevice>(devices.begin(), devices.end()));
    const std::optional<QString> id = defaultOutputDeviceId();
    setCurrentDevice(id ? deviceInfo(*id) : std::nullopt);
    // Without a default sink the last known rate stays in place.
    if (currentDevice_) {
        const double rate = nominalSampleRate(currentDevice_->id);
        if (rate != currentSampleRate_) {
            setCurrentSampleRate(rate);
        }
    }
}

// Exclusive access: the sink is suspended so the server lets go of the card, and the output moves
// to the card's hw: device. Sinks without a card (null, network) cannot be held.
void AudioOutputManager::enableHogMode() {
    if (!currentDevice_ || !output_) {
        return;
    }
    const std::shared_ptr<PulseDevices> pulse = connection();
    const std::optional<PulseDevices::Sink> sink = pulse ? pulse->sink(currentDevice_->id) : std::nullopt;
    const QString hardware = sink ? hardwareDevice(*sink) : QString();
    // A hardware name exists only if a sink was found, and a sink only through a connection, so
    // pulse is not null past the first test.
    if (hardware.isEmpty() || !pulse->suspendSink(sink->name, true)) {
        return;
    }
    // If the card cannot be opened, the sink is resumed, or it would stay silent for every program
    // that uses it.
    if (!output_->replaceBackend(std::make_unique<AlsaOutputBackend>(hardware))) {
        (void)pulse->suspendSink(sink->name, false);
        return;
    }
    // The sink's name is kept because the release has to resume this sink even if another one has
    // become current by then.
    setHogMode(true, sink->name);
}

bool AudioOutputManager::releaseHogMode() {
    if (!hoggedDeviceId_ || !output_) {
        return false;
    }
    // The reverse of enabling: the output leaves the card first, and only then is the sink
    // resumed, so the server finds the card free. If the switch fails, the held state stays as it
    // is and false is returned.
    if (!output_->replaceBackend(std::make_unique<PulseOutputBackend>(server_))) {
        return false;
    }
    if (const std::shared_ptr<PulseDevices> pulse = connection()) {
        (void)pulse->suspendSink(*hoggedDeviceId_, false);
    }
    setHogMode(false, std::nullopt);
    return true;
}

void AudioOutputManager::toggleHogMode() {
    if (isHogModeEnabled_) {
        releaseHogMode();
    } else {
        enableHogMode();
    }
    // Stores the state reached, not the one asked for: when the card cannot be held, false is
    // saved.
    preferences_.setBool(kHogModeKey, isHogModeEnabled_);
}
