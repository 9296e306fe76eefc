#pragma once

#include "platform/js/JsOutcome.h"
#include "platform/js/ScriptContext.h"

#include <QObject>
#include <QString>

#include <memory>

struct ScriptServices;

// What every binding's bridge holds: its context (for the values it hands back) and the services.
// A bridge is reached only through the shims its `make` evaluates.
class ScriptBridge : public QObject {
public:
    ScriptBridge(ScriptContext& context, std::shared_ptr<ScriptServices> services)
        : context_(context), services_(std::move(services)) {}

protected:
    template <class Bridge>
    static JsOutcome make(ScriptContext& context, std::shared_ptr<ScriptServices> services,
                          const QString& shims) {
        return context.makeShims(std::make_unique<Bridge>(context, std::move(services)), shims);
    }

    ScriptContext& context_;
    std::shared_ptr<ScriptServices> services_;
};
