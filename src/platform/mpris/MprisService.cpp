/*
 * Keeps the player state that D-Bus clients see and signals changes to it. Metadata and playback
 * status are stored here, while volume, loop status and shuffle are fetched through the player
 * adaptor when they are announced. The setters may be called before registration: values are kept,
 * signals are dropped, and clients read the current state once the object is on the bus.
 */
#include "platform/mpris/MprisService.h"

#include "platform/mpris/MprisPlayerAdaptor.h"
#include "platform/mpris/MprisRootAdaptor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>

namespace {

const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

// An object path may hold only letters, digits, underscores and slashes, so a minus sign is not
// allowed. Id 42 ends in "42" and id -7 in "m7", which also keeps it apart from id 7.
QString trackPath(std::int64_t id) {
    return id >= 0 ? QStringLiteral("/org/velmora/track/%1").arg(id)
                   : QStringLiteral("/org/velmora/track/m%1").arg(-id);
}

} // namespace

MprisService::MprisService(QObject* parent) : QObject(parent) {
    // Being children of this object is what attaches the adaptors: Qt exports them with it and
    // deletes them with it.
    new MprisRootAdaptor(this);
    player_ = new MprisPlayerAdaptor(this);
}

MprisService::~MprisService() {
    if (registered_) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(objectPath());
        bus.unregisterService(serviceName());
    }
}

bool MprisService::registerOnSessionBus() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    // The object goes first, so a client that reacts to the name appearing finds something to
    // query. If the name cannot be had, the object is withdrawn again.
    if (!bus.registerObject(objectPath(), this)) {
        return false;
    }
    if (!bus.registerService(serviceName())) {
        bus.unregisterObject(objectPath());
        return false;
    }
    registered_ = true;
    return true;
}

void MprisService::setCommands(MprisCommands commands) {
    commands_ = std::move(commands);
    emitPropertiesChanged({{"CanPlay", bool(commands_.play)},
                           {"CanPause", bool(commands_.pause)},
                           {"CanGoNext", bool(commands_.next)},
                           {"CanGoPrevious", bool(commands_.previous)},
                           {"CanSeek", bool(commands_.setPosition)}});
}

QString MprisService::currentTrackPath() const {
    // Without a track the entry is missing and the path comes out empty. No valid object path is
    // empty, so SetPosition then ignores every request.
    return metadata_.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path();
}

void MprisService::setMetadata(const std::optional<MprisMetadata>& metadata) {
    // Built afresh each time, so no field of the previous track lingers. No metadata publishes an
    // empty map.
    QVariantMap map;
    if (metadata) {
        map.insert(QStringLiteral("mpris:trackid"),
                   QVariant::fromValue(QDBusObjectPath(trackPath(metadata->trackId))));
        map.insert(QStringLiteral("mpris:length"),
                   QVariant::fromValue<qlonglong>(metadata->lengthMicroseconds));
        map.insert(QStringLiteral("xesam:title"), metadata->title);
        if (metadata->artist) {
            map.insert(QStringLiteral("xesam:artist"), QStringList{*metadata->artist});
        }
        if (metadata->album) {
            map.insert(QStringLiteral("xesam:album"), *metadata->album);
        }
        if (metadata->albumArtist) {
            map.insert(QStringLiteral("xesam:albumArtist"), QStringList{*metadata->albumArtist});
        }
        if (metadata->genre) {
            map.insert(QStringLiteral("xesam:genre"), QStringList{*metadata->genre});
        }
        if (metadata->year) {
            // The year is padded to four digits, as the date form needs: 987 becomes
            // "0987-01-01T00:00:00Z".
            map.insert(QStringLiteral("xesam:contentCreated"),
                       QStringLiteral("%1-01-01T00:00:00Z").arg(*metadata->year, 4, 10, QLatin1Char('0')));
        }
        if (metadata->trackNumber && *metadata->trackNumber > 0) {
            map.insert(QStringLiteral("xesam:trackNumber"), *metadata->trackNumber);
        }
        if (metadata->url) {
            map.insert(QStringLiteral("xesam:url"), *metadata->url);
        }
        if (metadata->userRating) {
            map.insert(QStringLiteral("xesam:userRating"), *metadata->userRating);
        }
        if (metadata->artUrl) {
            map.insert(QStringLiteral("mpris:artUrl"), *metadata->artUrl);
        }
    }
    metadata_ = map;
    emitPropertiesChanged({{"Metadata", metadata_}});
}

void MprisService::setPlaybackStatus(const QString& status) {
    if (status == playbackStatus_) {
        return;
    }
    playbackStatus_ = status;
    emitPropertiesChanged({{"PlaybackStatus", playbackStatus_}});
}

void MprisService::announceVolume() {
    // Read through the adaptor, so the signal carries what a client reading the property would
    // get, including the fallback for an unset command.
    emitPropertiesChanged({{"Volume", player_->volume()}});
}

void MprisService::announceLoopStatus() {
    emitPropertiesChanged({{"LoopStatus", player_->loopStatus()}});
}

void MprisService::announceShuffle() {
    emitPropertiesChanged({{"Shuffle", player_->shuffle()}});
}

void MprisService::emitSeeked(double seconds) {
    // Negative values and NaN both fail the comparison and are sent as 0.
    Q_EMIT player_->Seeked(seconds > 0 ? static_cast<qlonglong>(seconds * 1e6) : 0);
}

void MprisService::emitPropertiesChanged(const QVariantMap& changed) {
    if (!registered_) {
        return;
    }
    // Qt's adaptors do not announce property changes; clients such as playerctl --follow need them.
    QDBusMessage signal = QDBusMessage::createSignal(
        objectPath(), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    // The empty last list names properties that changed without their value; here the new values
    // always travel in the map.
    signal << kPlayerInterface << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}
