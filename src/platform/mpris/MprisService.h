#pragma once

#include "platform/mpris/MprisTypes.h"

#include <QObject>
#include <QVariantMap>

#include <optional>

class MprisPlayerAdaptor;

// The MPRIS2 service on the session bus ("org.mpris.MediaPlayer2.velmora" at /org/mpris/MediaPlayer2),
// through which media keys, desktop shells and playerctl see and drive the player. Without a session
// bus it stays quiet. Main thread only.
class MprisService : public QObject {
    Q_OBJECT
public:
    explicit MprisService(QObject* parent = nullptr);
    ~MprisService() override;

    // False when there is no session bus or the name is taken.
    bool registerOnSessionBus();
    bool isRegistered() const { return registered_; }

    void setCommands(MprisCommands commands);
    const MprisCommands& commands() const { return commands_; }

    void setMetadata(const std::optional<MprisMetadata>& metadata);
    // "Playing", "Paused" or "Stopped".
    void setPlaybackStatus(const QString& status);
    // Tells clients that the volume, loop status or shuffle changed; they read the new value back.
    void announceVolume();
    void announceLoopStatus();
    void announceShuffle();
    // Tells clients that the position jumped (a seek); regular progress is not signalled, by the protocol.
    void emitSeeked(double seconds);

    QVariantMap metadataMap() const { return metadata_; }
    QString playbackStatus() const { return playbackStatus_; }
    QString currentTrackPath() const;

    static QString serviceName() { return QStringLiteral("org.mpris.MediaPlayer2.velmora"); }
    static QString objectPath() { return QStringLiteral("/org/mpris/MediaPlayer2"); }

private:
    void emitPropertiesChanged(const QVariantMap& changed);

    MprisCommands commands_;
    QVariantMap metadata_;
    QString playbackStatus_ = QStringLiteral("Stopped");
    bool registered_ = false;
    MprisPlayerAdaptor* player_ = nullptr; // owned by this object (Qt parent)
};
