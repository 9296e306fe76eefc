/*
 * Moves the default output device to a track's sample rate through a chain of early exits: the
 * setting, the rate, the device, its present rate and the ranges it offers. The manager's current
 * rate is updated only after the device took the new one, and on the main thread.
 */
#include "playback/OutputSampleRateSwitcher.h"

#include "playback/AudioOutputManager.h"
#include "shared/DispatchQueue.h"
#include "shared/Preferences.h"

#include <QPointer>

#include <cmath>

void OutputSampleRateSwitcher::switchTo(std::optional<std::int64_t> sampleRate) const {
    if (!manager_ || !preferences_.boolForKey(QStringLiteral("sampleRateSwitchingEnabled")) || !sampleRate ||
        *sampleRate <= 0) {
        return;
    }
    const std::optional<QString> device = manager_->defaultOutputDeviceId();
    if (!device || !manager_->deviceInfo(*device)) {
        return;
    }
    const auto target = static_cast<double>(*sampleRate);
    // Half a hertz of clock drift is not another rate.
    if (std::abs(manager_->nominalSampleRate(*device) - target) <= 1.0) {
        return;
    }
    bool offered = false;
    // Both bounds count, so a range of 48000 to 48000 still matches a 48000 Hz track.
    for (const auto& [minimum, maximum] : manager_->availableSampleRates(*device)) {
        if (minimum <= target && target <= maximum) {
            offered = true;
            break;
        }
    }
    if (!offered || !manager_->setNominalSampleRate(*device, target)) {
        return;
    }
    DispatchQueue::main().async([manager = QPointer<AudioOutputManager>(manager_), target] {
        if (manager) {
            manager->setCurrentSampleRate(target);
        }
    });
}
