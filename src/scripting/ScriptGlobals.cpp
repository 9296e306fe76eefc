/*
 * Builds the global objects a script finds when it starts. furnish makes each bridge and hangs it
 * under `velmora`, then evaluates two pieces of JavaScript that add the player accessors and the
 * event functions. The order matters, because later steps look up objects that earlier ones put in
 * place. Failures go to onException and do not stop the sequence, so a script may start with a
 * part of its globals absent.
 */
#include "scripting/ScriptGlobals.h"

#include "platform/js/ScriptContext.h"
#include "scripting/ConsoleBridge.h"
#include "scripting/EffectsBridge.h"
#include "scripting/LibraryBridge.h"
#include "scripting/PlayerBridge.h"
#include "scripting/PlaylistsBridge.h"
#include "scripting/ScriptServices.h"

namespace ScriptGlobals {

const QString eventPrelude = QStringLiteral(R"JS((function() {
    var _handlers = {};
    // " (name.js:LINE)" where a thrown Error was made in one of the script's files.
    function _place(e) {
        try {
            if (!(e instanceof Error) || typeof e.fileName !== 'string' || !(e.lineNumber > 0)) return '';
            var name = e.fileName.substring(e.fileName.lastIndexOf('/') + 1);
            return name ? ' (' + name + ':' + e.lineNumber + ')' : '';
        } catch (ignored) { return ''; }
    }
    velmora.on = function(event, callback) {
        if (!_handlers[event]) _handlers[event] = [];
        _handlers[event].push(callback);
    };
    velmora._emit = function(event, data) {
        var handlers = _handlers[event] || [];
        for (var i = 0; i < handlers.length; i++) {
            try { handlers[i](data); } catch(e) { console.error('Event handler error: ' + e + _place(e)); }
        }
    };
})();)JS");

namespace {

using Report = std::function<void(const QString&)>;

// Hangs a made binding under the global `velmora` as it is at this moment.
void attach(ScriptContext& context, const QString& name, const JsOutcome& made, const Report& onException) {
    // After a failure the name stays unset, so scripts see undefined there.
    if (made.failed()) {
        onException(*made.error);
        return;
    }
    QJSValue velmora = context.globalObject().property(QStringLiteral("velmora"));
    if (velmora.isObject()) {
        velmora.setProperty(name, made.value);
    }
}

// For programs run for their effects: the value is dropped and only an error is passed on.
void run(ScriptContext& context, const QString& program, const Report& onException) {
    const JsOutcome outcome = context.evaluate(program);
    if (outcome.failed()) {
        onException(*outcome.error);
    }
}

} // namespace

void furnish(ScriptContext& context, const QString& scriptName,
             const std::shared_ptr<ScriptServices>& services, const Report& onException) {
    const JsOutcome console = ConsoleBridge::make(context, services->console, scriptName);
    if (console.failed()) {
        onException(*console.error);
    } else {
        context.globalObject().setProperty(QStringLiteral("console"), console.value);
    }
    // Must stand before the first attach, which skips its binding without a report when `velmora`
    // is no object.
    context.globalObject().setProperty(QStringLiteral("velmora"), context.newObject());
    attach(context, QStringLiteral("player"), PlayerBridge::make(context, services), onException);
    // Reads `velmora.player`, so it has to follow that attach. If the player binding failed, this
    // step throws and reports a second error.
    run(context, PlayerBridge::propertyScript, onException);
    attach(context, QStringLiteral("library"), LibraryBridge::make(context, services), onException);
    attach(context, QStringLiteral("playlists"), PlaylistsBridge::make(context, services), onException);
    attach(context, QStringLiteral("effects"), EffectsBridge::make(context, services), onException);
    // Adds `on` and `_emit` to the existing `velmora`; its handlers' errors go to the `console`
    // set above.
    run(context, eventPrelude, onException);
}

} // namespace ScriptGlobals
