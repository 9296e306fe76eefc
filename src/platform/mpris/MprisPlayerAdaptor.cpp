/*
 * Passes D-Bus calls from desktop media controls on to the commands held by the service. Playback
 * status and metadata come from the service's stored copies; volume, position, loop status and
 * shuffle are asked of the commands on each read, with a fixed fallback when a command is unset.
 * Nothing is cached here, so replacing the commands takes effect on the next call. Time is in
 * microseconds on the bus and in seconds in the commands, and the conversion happens here.
 */
#include "platform/mpris/MprisPlayerAdaptor.h"

#include "platform/CommandLineFiles.h"
#include "platform/mpris/MprisService.h"

#include <QDBusConnection>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

// Serves both directions, reading and writing. A loop state missing here would read as "None" and
// could not be set by a client.
constexpr std::array kLoopStatuses{std::pair{MprisLoopStatus::none, "None"},
                                   std::pair{MprisLoopStatus::track, "Track"},
                                   std::pair{MprisLoopStatus::playlist, "Playlist"}};

} // namespace

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(service) {}

QString MprisPlayerAdaptor::playbackStatus() const {
    return service_->playbackStatus();
}
QVariantMap MprisPlayerAdaptor::metadata() const {
    return service_->metadataMap();
}

qlonglong MprisPlayerAdaptor::position() const {
    const auto& position = service_->commands().position;
    const double seconds = position ? position() : 0.0;
    // Converting NaN or infinity to an integer is undefined, so both are reported as 0, like
    // negative values. 12.5 seconds become 12500000.
    return std::isfinite(seconds) && seconds > 0 ? static_cast<qlonglong>(seconds * 1e6) : 0;
}

void MprisPlayerAdaptor::setRate(double rate) {
    if (rate == 0.0) {
        Pause();
    }
}

double MprisPlayerAdaptor::volume() const {
    const auto& volume = service_->commands().volume;
    return volume ? volume() : 1.0;
}

void MprisPlayerAdaptor::setVolume(double volume) {
    const auto& setter = service_->commands().setVolume;
    // NaN has to be stopped before the clamp: it compares false with both bounds, so std::clamp
    // would hand it through. Infinity needs no such check and ends up as 1.0.
    if (setter && !std::isnan(volume)) {
        setter(std::clamp(volume, 0.0, 1.0));
    }
}

QString MprisPlayerAdaptor::loopStatus() const {
    const auto& status = service_->commands().loopStatus;
    const MprisLoopStatus current = status ? status() : MprisLoopStatus::none;
    for (const auto& [value, text] : kLoopStatuses) {
        if (value == current) {
            return QString::fromLatin1(text);
        }
    }
    return QStringLiteral("None");
}

void MprisPlayerAdaptor::setLoopStatus(const QString& status) {
    const auto& setter = service_->commands().setLoopStatus;
    // The comparison is exact and case-sensitive: "Track" sets the track loop, "track" matches no
    // entry and changes nothing.
    for (const auto& [value, text] : kLoopStatuses) {
        if (setter && status == QLatin1String(text)) {
            setter(value);
        }
    }
}

bool MprisPlayerAdaptor::shuffle() const {
    const auto& shuffle = service_->commands().shuffle;
    return shuffle && shuffle();
}

void MprisPlayerAdaptor::setShuffle(bool shuffle) {
    if (const auto& setter = service_->commands().setShuffle) {
        setter(shuffle);
    }
}

// True when a command is set, not when a next track exists. MprisService::setCommands announces
// the same test, so the two have to stay alike.
bool MprisPlayerAdaptor::canGoNext() const {
    return bool(service_->commands().next);
}
bool MprisPlayerAdaptor::canGoPrevious() const {
    return bool(service_->commands().previous);
}
bool MprisPlayerAdaptor::canPlay() const {
    return bool(service_->commands().play);
}
bool MprisPlayerAdaptor::canPause() const {
    return bool(service_->commands().pause);
}
bool MprisPlayerAdaptor::canSeek() const {
    return bool(service_->commands().setPosition);
}

void MprisPlayerAdaptor::Next() {
    if (service_->commands().next)
        service_->commands().next();
}
void MprisPlayerAdaptor::Previous() {
    if (service_->commands().previous)
        service_->commands().previous();
}
void MprisPlayerAdaptor::Pause() {
    if (service_->commands().pause)
        service_->commands().pause();
}
void MprisPlayerAdaptor::PlayPause() {
    if (service_->commands().playPause)
        service_->commands().playPause();
}
void MprisPlayerAdaptor::Stop() {
    if (service_->commands().stop)
        service_->commands().stop();
}
void MprisPlayerAdaptor::Play() {
    if (service_->commands().play)
        service_->commands().play();
}

void MprisPlayerAdaptor::Seek(qlonglong offsetMicroseconds) {
    const auto& commands = service_->commands();
    if (!commands.setPosition) {
        return;
    }
    const double now = commands.position ? commands.position() : 0.0;
    // At 10 seconds an offset of -15000000 gives -5, which is raised to 0. There is no upper bound
    // here: a target past the end of the track reaches the command as it is.
    commands.setPosition(std::max(0.0, now + double(offsetMicroseconds) / 1e6));
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& trackId, qlonglong positionMicroseconds) {
    // The protocol ignores requests for a track that is no longer current, and negative positions.
    if (trackId.path() != service_->currentTrackPath() || positionMicroseconds < 0 ||
        !service_->commands().setPosition) {
        return;
    }
    service_->commands().setPosition(double(positionMicroseconds) / 1e6);
}

void MprisPlayerAdaptor::OpenUri(const QString& uri, const QDBusMessage& message) {
    const auto& open = service_->commands().openFile;
    const std::optional<QUrl> file = CommandLineFiles::localFileUrl(uri);
    if (open && file) {
        open(*file);
        return;
    }
    // The caller learns that nothing will be opened instead of waiting for it to play.
    message.setDelayedReply(true);
    // The delayed-reply mark keeps Qt from sending its automatic empty reply when the slot
    // returns, so this error is the only answer to the call.
    QDBusConnection::sessionBus().send(message.createErrorReply(
        QDBusError::NotSupported,
        QStringLiteral("Velmora opens local files (file:// URIs) only: %1").arg(uri)));
}
