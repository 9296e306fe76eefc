#pragma once

#include "scripting/PendingWrite.h"
#include "scripting/ScriptBridge.h"

#include <QJSValue>
#include <QObject>

#include <memory>

class PlayerManager;
class ScriptContext;
struct ScriptServices;

// `velmora.player`: commands go to the main queue through PlayerCommands and return at once; readers
// copy one field under the player's state lock on the scripting thread and never wait for the main one.
// A volume the script set reads back at once, before the player has stored it.
class PlayerBridge : public ScriptBridge {
    Q_OBJECT

public:
    using ScriptBridge::ScriptBridge;

    static JsOutcome make(ScriptContext& context, std::shared_ptr<ScriptServices> services);
    // The accessors currentTrack, position, isPlaying and volume, defined on `velmora.player`.
    static const QString propertyScript;

    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void next();
    Q_INVOKABLE void previous();
    Q_INVOKABLE void seek(const QJSValue& seconds);
    Q_INVOKABLE QJSValue currentTrack() const;
    Q_INVOKABLE double position() const;
    Q_INVOKABLE bool isPlaying() const;
    Q_INVOKABLE double volume() const;
    Q_INVOKABLE void setVolume(const QJSValue& volume);

private:
    PendingWrite<float> pendingVolume_;
};
