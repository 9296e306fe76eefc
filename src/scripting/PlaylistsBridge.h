#pragma once

#include "scripting/ScriptBridge.h"

#include <QJSValue>
#include <QObject>

#include <memory>

class ScriptContext;
struct ScriptServices;

// `velmora.playlists`: reads and track edits through the engine's data-access objects on the scripting
// thread; creating and deleting are handed to the playlist service and finish later. Ids that are
// not whole numbers name nothing.
class PlaylistsBridge : public ScriptBridge {
    Q_OBJECT

public:
    using ScriptBridge::ScriptBridge;

    static JsOutcome make(ScriptContext& context, std::shared_ptr<ScriptServices> services);

    Q_INVOKABLE QJSValue list() const;
    Q_INVOKABLE QJSValue getTracks(const QJSValue& playlistId) const;
    Q_INVOKABLE void create(const QJSValue& name);
    Q_INVOKABLE void deletePlaylist(const QJSValue& id);
    Q_INVOKABLE void addTrack(const QJSValue& playlistId, const QJSValue& trackId);
    Q_INVOKABLE void removeTrack(const QJSValue& playlistId, const QJSValue& trackId);

private:
    void announceContentChange(std::int64_t playlistId);
};
