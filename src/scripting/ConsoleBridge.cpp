/*
 * Gives a script its console: JavaScript shims join the arguments into one text and pass it with a
 * level number to write(), which logs it under the script's name.
 */
#include "scripting/ConsoleBridge.h"

#include "platform/js/ScriptContext.h"
#include "scripting/ScriptConsoleManager.h"

#include <memory>

namespace {

// String is captured first, so a script that replaces it later does not change the conversion. A
// value whose conversion throws costs only its own part: log('a', Object.create(null)) writes "a
// undefined".
const QString shims = QStringLiteral(R"JS((function(bridge) {
    var toText = String;
    function message(values) {
        var parts = [];
        for (var i = 0; i < values.length; i++) {
            var text;
            try { text = toText(values[i]); } catch (e) { text = 'undefined'; }
            parts.push(text);
        }
        return parts.join(' ');
    }
    return {
        log: function() { bridge.write(0, message(arguments)); },
        warn: function() { bridge.write(1, message(arguments)); },
        error: function() { bridge.write(2, message(arguments)); }
    };
}))JS");

} // namespace

ConsoleBridge::ConsoleBridge(ScriptConsoleManager& console, QString scriptName)
    : console_(console), scriptName_(std::move(scriptName)) {}

JsOutcome ConsoleBridge::make(ScriptContext& context, ScriptConsoleManager& console,
                              const QString& scriptName) {
    return context.makeShims(std::make_unique<ConsoleBridge>(console, scriptName), shims);
}

void ConsoleBridge::write(int level, const QString& message) {
    // The order must match the shims' 0, 1 and 2; any other number logs as plain log.
    const ConsoleLevel levels[] = {ConsoleLevel::log, ConsoleLevel::warn, ConsoleLevel::error};
    console_.log(message, scriptName_, levels[level >= 0 && level <= 2 ? level : 0]);
}
