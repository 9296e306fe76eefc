#pragma once

#include "playback/AudioDevice.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

class AudioOutput;
class Preferences;
class PulseDevices;

// The program's view of the output devices: the sound server's sinks, the default one and its
// rate, switching the default, exclusive (direct hardware) access and the user's switch for
// automatic rate switching. Published state lives on the main thread; the device queries are
// thread-safe and keep no state of the instance.
class AudioOutputManager : public QObject {
    Q_OBJECT
public:
    using SampleRateRange = std::pair<double, double>;

    // How the devices are first read: before the constructor returns, or on a thread of its own and
    // published on the main thread (the program's start does not wait for the sound server), that
    // thread started at once or once the main loop first idles (FirstIdle). The program's own
    // manager waits for the idle: the sound server's libraries load with the first read, and the
    // window's own loading would wait for the dynamic loader meanwhile.
    enum class FirstRead { now, inBackground, onceIdle };

    static AudioOutputManager& shared();

    // `server` empty: the user's sound server.
    AudioOutputManager(Preferences& preferences, std::shared_ptr<AudioOutput> output, QString server = {},
                       QObject* parent = nullptr, FirstRead firstRead = FirstRead::now);
    ~AudioOutputManager() override;

    // Device queries, any thread.
    std::vector<AudioDevice> listOutputDevices() const;
    std::optional<QString> deviceName(const QString& id) const;
    std::optional<AudioDevice> deviceInfo(const QString& id) const;
    std::optional<QString> defaultOutputDeviceId() const;
    std::vector<SampleRateRange> availableSampleRates(const QString& id) const;
    // The rate the device runs at for us; 0 when it cannot be read.
    double nominalSampleRate(const QString& id) const;
    // Our stream (or the device itself, in exclusive mode) at another rate.
    bool setNominalSampleRate(const QString& id, double rate);
    static QString formatSampleRate(double rate);

    // Published state, main thread.
    QList<AudioDevice> availableDevices() const { return availableDevices_; }
    std::optional<AudioDevice> currentDevice() const { return currentDevice_; }
    double currentSampleRate() const { return currentSampleRate_; }
    void setCurrentSampleRate(double rate);
    bool isHogModeEnabled() const { return isHogModeEnabled_; }
    bool isSampleRateSwitchingEnabled() const { return isSampleRateSwitchingEnabled_; }
    void setSampleRateSwitchingEnabled(bool enabled);

    bool selectOutputDevice(const AudioDevice& device);
    void refreshCurrentDevice();
    void enableHogMode();
    void toggleHogMode();

Q_SIGNALS:
    void availableDevicesChanged();
    void currentDeviceChanged();
    void currentSampleRateChanged();
    void hogModeEnabledChanged();
    void sampleRateSwitchingEnabledChanged();

private:
    std::shared_ptr<PulseDevices> connection() const;
    bool releaseHogMode();
    void setAvailableDevices(QList<AudioDevice> devices);
    void setCurrentDevice(std::optional<AudioDevice> device);
    void setHogMode(bool enabled, std::optional<QString> device);
    struct DeviceSnapshot;
    DeviceSnapshot readDevices() const;
    void publish(DeviceSnapshot snapshot, bool announce);
    void listenForChanges(std::unique_ptr<PulseDevices> listener);

    Preferences& preferences_;
    std::shared_ptr<AudioOutput> output_;
    QString server_;

    // Guards the shared connection only.
    mutable std::mutex connectionMutex_;
    mutable std::shared_ptr<PulseDevices> connection_;
    std::unique_ptr<PulseDevices> listener_;
    std::shared_ptr<std::atomic<bool>> refreshPending_ = std::make_shared<std::atomic<bool>>(false);

    QList<AudioDevice> availableDevices_;
    std::optional<AudioDevice> currentDevice_;
    double currentSampleRate_ = 0;
    bool isHogModeEnabled_ = false;
    bool isSampleRateSwitchingEnabled_ = false;
    std::optional<QString> hoggedDeviceId_;
    // The held device as the thread-safe queries see it; guards only this copy.
    mutable std::mutex hogMutex_;
    QString hoggedForQueries_;
    // The background first read; joined before the members it reads go.
    std::thread firstReader_;
};
