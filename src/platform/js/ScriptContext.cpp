#include "platform/js/ScriptContext.h"

#include "platform/js/ScriptWatchdog.h"

#include <QJSEngine>
#include <QObject>
#include <QThread>

#include <functional>
#include <new>

namespace {

// QJSValue::call cannot tell a thrown string or number from a returned one, so calls go through this:
// [true, result] or [false, thrown]. Reflect.apply is taken now, before a script can replace it.
const QString trampolineSource = QStringLiteral(
    "(function(apply) { return function(f, self, args) {"
    " try { return [true, apply(f, self, args)]; } catch (e) { return [false, e]; } }; })(Reflect.apply)");

QString errorText(const QJSValue& thrown) {
    const QString text = thrown.toString();
    return text.isNull() ? QStringLiteral("Unknown error") : text;
}

QString lastPathComponent(const QString& fileName) {
    return fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1);
}

// " (name.js:LINE)" of where a script's exception was raised, or nothing when that is not one of the
// script's own files (the bindings are evaluated without a name). An Error knows its place; anything
// else thrown at the top level only the stack does, as "function:line:column:file".
QString placeOf(const QJSValue& thrown, const QStringList& stack = {}) {
    QString file;
    int line = 0;
    if (thrown.isError()) {
        file = thrown.property(QStringLiteral("fileName")).toString();
        line = thrown.property(QStringLiteral("lineNumber")).toInt();
    } else if (!stack.isEmpty()) {
        const QStringList fields = stack.first().split(QLatin1Char(':'));
        if (fields.size() >= 4) {
            line = fields[1].toInt();
            file = fields.mid(3).join(QLatin1Char(':'));
        }
    }
    if (line <= 0 || lastPathComponent(file).isEmpty() || file == QLatin1String("undefined")) {
        return {};
    }
    return QStringLiteral(" (%1:%2)").arg(lastPathComponent(file)).arg(line);
}

} // namespace

ScriptContext::ScriptContext(ScriptWatchdog& watchdog, QThread* home)
    : watchdog_(watchdog), home_(home), engine_(std::make_unique<QJSEngine>()) {
    if (QThread::currentThread() != home_) {
        ++threadMismatches_;
    }
    trampoline_ = engine_->evaluate(trampolineSource);
}

ScriptContext::~ScriptContext() {
    if (QThread::currentThread() != home_) {
        ++threadMismatches_;
    }
    trampoline_ = QJSValue();
    engine_.reset();
    bridges_.clear();
}

QJSValue ScriptContext::globalObject() const {
    return engine_->globalObject();
}

QJSValue ScriptContext::newObject() const {
    return engine_->newObject();
}

JsOutcome ScriptContext::guarded(const std::function<JsOutcome()>& body) {
    const bool outermost = depth_++ == 0;
    if (outermost) {
        watchdog_.arm(*engine_);
    }
    JsOutcome outcome;
    try {
        outcome = body();
    } catch (const std::bad_alloc&) {
        // The last resort when an allocation fails before the watchdog saw the growth: the engine may
        // be left inconsistent, so the context is spent and is only ever destroyed.
        stopped_ = true;
        allocationFailed_ = true;
        if (!outermost) {
            engine_->setInterrupted(true);
        }
        outcome = JsOutcome{QJSValue(), outOfMemoryText()};
    }
    // Whatever came back, an interrupted job ended there (a getter stopped by the watchdog hands its
    // error back as a plain value, which would read as some other failure).
    if (outermost) {
        const ScriptWatchdog::Stop stop = watchdog_.disarm();
        if (stop != ScriptWatchdog::Stop::none) {
            stopped_ = true;
            outcome = JsOutcome{QJSValue(), stop == ScriptWatchdog::Stop::memoryLimit
                                                ? outOfMemoryText()
                                                : QStringLiteral("Error: Interrupted")};
        } else if (allocationFailed_) {
            engine_->setInterrupted(false);
            outcome = JsOutcome{QJSValue(), outOfMemoryText()};
        }
        allocationFailed_ = false;
    }
    --depth_;
    return outcome;
}

QString ScriptContext::outOfMemoryText() {
    return QStringLiteral("Error: out of memory");
}

JsOutcome ScriptContext::evaluate(const QString& program, const QString& fileName) {
    return guarded([&] {
        QStringList stack;
        QJSValue result = engine_->evaluate(program, fileName, 1, &stack);
        // A thrown non-Error value comes back like a result; only the stack tells it was thrown. An
        // interruption leaves no stack but is an Error.
        if (result.isError() || !stack.isEmpty()) {
            return JsOutcome{QJSValue(), errorText(result) + placeOf(result, stack)};
        }
        return JsOutcome{result, std::nullopt};
    });
}

JsOutcome ScriptContext::call(const QJSValue& function, const QJSValue& self, const QJSValueList& arguments,
                              const QString& what) {
    return guarded([&] { return callUnguarded(function, self, arguments, what); });
}

JsOutcome ScriptContext::callMethod(const QString& objectName, const QString& methodName,
                                    const QJSValueList& arguments) {
    return guarded([&] {
        const QJSValue object = engine_->globalObject().property(objectName);
        if (!object.isObject()) {
            return JsOutcome{QJSValue(), QStringLiteral("TypeError: %1 is not an object").arg(objectName)};
        }
        return callUnguarded(object.property(methodName), object, arguments, objectName + '.' + methodName);
    });
}

JsOutcome ScriptContext::callUnguarded(const QJSValue& function, const QJSValue& self,
                                       const QJSValueList& arguments, const QString& what) {
    if (!function.isCallable()) {
        return JsOutcome{QJSValue(), QStringLiteral("TypeError: %1 is not a function").arg(what)};
    }
    QJSValue args = engine_->newArray(static_cast<quint32>(arguments.size()));
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        args.setProperty(static_cast<quint32>(i), arguments[i]);
    }
    const QJSValue result = trampoline_.call({function, self, args});
    if (result.isError()) { // the trampoline itself was stopped (an interruption)
        return JsOutcome{QJSValue(), errorText(result)};
    }
    if (!result.property(0).toBool()) {
        const QJSValue thrown = result.property(1);
        return JsOutcome{QJSValue(), errorText(thrown) + placeOf(thrown)};
    }
    return JsOutcome{result.property(1), std::nullopt};
}

JsOutcome ScriptContext::makeShims(std::unique_ptr<QObject> bridge, const QString& factory) {
    // The engine would delete a parentless wrapped object once it is collected.
    QJSEngine::setObjectOwnership(bridge.get(), QJSEngine::CppOwnership);
    const QJSValue wrapped = engine_->newQObject(bridge.get());
    bridges_.push_back(std::move(bridge));
    const JsOutcome made = evaluate(factory);
    if (made.failed()) {
        return made;
    }
    return call(made.value, QJSValue(), {wrapped}, QStringLiteral("the binding's factory"));
}

void ScriptContext::collectGarbage() {
    engine_->collectGarbage();
}
