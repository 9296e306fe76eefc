#pragma once

#include <QString>

#include <functional>
#include <memory>

class ScriptContext;
struct ScriptServices;

// Furnishes a fresh context before the script's own text runs, in this order: `console`, the empty
// `velmora`, then under it player (with its accessors), library, playlists, effects, and last the
// event prelude with `on` and `_emit`. An exception in any step is reported and the next step runs.
namespace ScriptGlobals {

// The event prelude, as every context runs it.
extern const QString eventPrelude;

void furnish(ScriptContext& context, const QString& scriptName,
             const std::shared_ptr<ScriptServices>& services,
             const std::function<void(const QString& message)>& onException);

} // namespace ScriptGlobals
