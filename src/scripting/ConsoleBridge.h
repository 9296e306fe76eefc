#pragma once

#include "platform/js/JsOutcome.h"

#include <QJSValue>
#include <QObject>
#include <QString>

class ScriptConsoleManager;
class ScriptContext;

// A script's `console`: log, warn and error with any number of values, each turned into text by the
// script's own string conversion ("undefined" for a value that has none) and joined by one blank.
class ConsoleBridge : public QObject {
    Q_OBJECT

public:
    ConsoleBridge(ScriptConsoleManager& console, QString scriptName);

    // The object of shims, or the exception that stopped making it.
    static JsOutcome make(ScriptContext& context, ScriptConsoleManager& console, const QString& scriptName);

    Q_INVOKABLE void write(int level, const QString& message);

private:
    ScriptConsoleManager& console_;
    QString scriptName_;
};
