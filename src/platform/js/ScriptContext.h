#pragma once

#include "platform/js/JsOutcome.h"

#include <QJSValue>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QJSEngine;
class QObject;
class QThread;
class ScriptWatchdog;

// One script's JavaScript world: a QJSEngine of its own (so no script sees another's globals), made,
// used and destroyed on the scripting thread. No QML and no extensions: a script reaches files, the
// network or processes only through what we hand it. Native functions live on bridge QObjects that
// only the JavaScript shims made by makeShims capture, so nothing a script can reach is a QObject
// (no deleteLater, no signals) and `velmora` stays a plain object it may change as it likes.
// Every entry into JavaScript goes through the watchdog and reports whatever was thrown.
class ScriptContext {
public:
    // `home` is the thread the context belongs to (the scripting thread).
    ScriptContext(ScriptWatchdog& watchdog, QThread* home);
    ~ScriptContext();

    ScriptContext(const ScriptContext&) = delete;
    ScriptContext& operator=(const ScriptContext&) = delete;

    // Contexts made or destroyed on a thread other than their own, since the process started.
    static int threadMismatches() { return threadMismatches_.load(); }

    QJSEngine& engine() { return *engine_; }
    QJSValue globalObject() const;
    QJSValue newObject() const;

    // A top-level run of a program (a syntax error is an exception like any other).
    JsOutcome evaluate(const QString& program, const QString& fileName = {});
    // Calls a function with `self` as `this`; a value that is not callable gives our own TypeError
    // naming it as `what` (QJSValue::call would quietly give undefined).
    JsOutcome call(const QJSValue& function, const QJSValue& self, const QJSValueList& arguments,
                   const QString& what);
    // Calls globalThis[objectName][methodName] with the object as `this`. The reads run under the
    // watchdog too, since either may be a getter of the script's.
    JsOutcome callMethod(const QString& objectName, const QString& methodName, const QJSValueList& arguments);
    // Evaluates `factory`, a function expression taking the wrapped bridge and returning the object of
    // shims, and calls it. The context keeps the bridge for as long as its engine lives.
    JsOutcome makeShims(std::unique_ptr<QObject> bridge, const QString& factory);

    void collectGarbage();

    // The watchdog stopped a job of this context (time, memory or the program quitting), or an
    // allocation failed in it: its script is over and the context is only worth destroying, which
    // gives its memory back.
    bool stopped() const { return stopped_; }
    // The text of the error a script stopped for lack of memory ends with.
    static QString outOfMemoryText();

private:
    JsOutcome guarded(const std::function<JsOutcome()>& body);
    JsOutcome callUnguarded(const QJSValue& function, const QJSValue& self, const QJSValueList& arguments,
                            const QString& what);

    static inline std::atomic<int> threadMismatches_{0};

    ScriptWatchdog& watchdog_;
    QThread* home_;
    // Declared before the engine, so the engine (and its wrappers of them) goes first.
    std::vector<std::unique_ptr<QObject>> bridges_;
    std::unique_ptr<QJSEngine> engine_;
    QJSValue trampoline_;
    bool stopped_ = false;
    bool allocationFailed_ = false; // within the outermost job now running
    int depth_ = 0; // nesting of entries into JavaScript; only the outermost arms the watchdog
};
