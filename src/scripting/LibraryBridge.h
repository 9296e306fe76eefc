#pragma once

#include "scripting/ScriptBridge.h"

#include <QJSValue>
#include <QObject>

#include <memory>

class ScriptContext;
struct ScriptServices;

// `velmora.library`: searches and single rows through the engine's data-access objects, synchronously
// on the scripting thread. Searches give at most 100 objects, except a blank track search, which is
// the whole library in album order.
class LibraryBridge : public ScriptBridge {
    Q_OBJECT

public:
    static constexpr int searchLimit = 100;

    using ScriptBridge::ScriptBridge;

    static JsOutcome make(ScriptContext& context, std::shared_ptr<ScriptServices> services);

    Q_INVOKABLE QJSValue searchTracks(const QJSValue& query) const;
    Q_INVOKABLE QJSValue searchAlbums(const QJSValue& query) const;
    Q_INVOKABLE QJSValue searchArtists(const QJSValue& query) const;
    Q_INVOKABLE QJSValue getTrack(const QJSValue& id) const;
    Q_INVOKABLE QJSValue getAlbum(const QJSValue& id) const;
};
