/*
 * Runs small scripts in ScriptContext and checks what comes back as a JsOutcome, which carries
 * either a value or an error text. The cases cover thrown values, calls to functions, runs cut off
 * by the watchdog, the separation of two contexts, and a native object that scripts reach through
 * plain functions. The watchdog is created first and handed to each context, and one watchdog can
 * serve several. The JsValues tests cover the conversions between script values and C++ types.
 */
#include "platform/js/ScriptContext.h"
#include "platform/js/JsValues.h"
#include "platform/js/ScriptWatchdog.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJSEngine>
#include <QPointer>
#include <QThread>
#include <QVariantMap>

#include <cmath>
#include <limits>
#include <thread>

using namespace std::chrono_literals;

namespace {

// The watchdog is declared first because the context is built from it; members are destroyed in
// reverse order, so it also outlives the context.
struct Context {
    ScriptWatchdog watchdog{500ms};
    ScriptContext context{watchdog, QThread::currentThread()};
};

} // namespace

TEST(ScriptContextTest, ReportsWhateverATopLevelRunThrows) {
    struct Case {
        const char* program;
        const char* error;
    };
    // The texts are compared whole. A thrown string or number appears as it is, while an Error
    // object has its type name in front.
    const Case cases[] = {
        {"throw 'top'", "top"},
        {"throw 42", "42"},
        {"throw new TypeError('bad')", "TypeError: bad"},
        {"var x = ;", "SyntaxError: Expected token `numeric literal'"},
        {"missing()", "ReferenceError: missing is not defined"},
        {"function f() { return f() + 1; } f()", "RangeError: Maximum call stack size exceeded."},
    };
    // One context runs all the cases, so each one also shows that the failure before it left the
    // context usable.
    Context js;
    for (const Case& c : cases) {
        const JsOutcome outcome = js.context.evaluate(QString::fromUtf8(c.program));
        ASSERT_TRUE(outcome.failed()) << c.program;
        EXPECT_EQ(*outcome.error, QString::fromUtf8(c.error)) << c.program;
    }
    // An exception the script catches itself is no failure, and the value of a program is that of
    // its last expression, here 6 * 7.
    const JsOutcome fine = js.context.evaluate("try { throw 'caught'; } catch (e) {} 6 * 7");
    // The streamed message is evaluated only when the assertion fails, so the error is not
    // dereferenced while it is empty.
    ASSERT_FALSE(fine.failed()) << fine.error->toStdString();
    EXPECT_EQ(fine.value.toInt(), 42);
}

TEST(ScriptContextTest, CallsReportThrownValuesAndRefuseWhatIsNotAFunction) {
    Context js;
    // The parentheses turn the function into an expression, which makes the function itself the
    // value of the run.
    const JsOutcome thrower = js.context.evaluate("(function(a) { throw 'inner ' + a; })");
    const JsOutcome thrown = js.context.call(thrower.value, QJSValue(), {QJSValue(7)}, "f");
    ASSERT_TRUE(thrown.failed());
    EXPECT_EQ(*thrown.error, "inner 7");

    // The last argument of call() is the name that the error text shows for the callee.
    const JsOutcome notCallable = js.context.call(QJSValue(5), QJSValue(), {}, "velmora._emit");
    ASSERT_TRUE(notCallable.failed());
    EXPECT_EQ(*notCallable.error, "TypeError: velmora._emit is not a function");

    // A script that replaces Reflect.apply does not break calls made for it.
    js.context.evaluate("Reflect.apply = function() { throw 'hijacked'; }");
    const JsOutcome sum = js.context.call(js.context.evaluate("(function(a, b) { return a + b; })").value,
                                          QJSValue(), {QJSValue(2), QJSValue(3)}, "sum");
    ASSERT_FALSE(sum.failed()) << sum.error->toStdString();
    EXPECT_EQ(sum.value.toInt(), 5);
}

TEST(ScriptContextTest, TheWatchdogStopsARunawayRunAndTheContextGoesOn) {
    Context js;
    QElapsedTimer timer;
    timer.start();
    // The inner catch and the outer loop would together swallow an ordinary exception and carry
    // on, so the interruption has to get past script handlers.
    const JsOutcome runaway = js.context.evaluate("while (true) { try { while (true) {} } catch (e) {} }");
    ASSERT_TRUE(runaway.failed());
    EXPECT_EQ(*runaway.error, "Error: Interrupted");
    // The limit is 500 ms. The lower bound shows that the run was given its time, with 50 ms of
    // slack for the timers; the upper one leaves room for a slow machine.
    EXPECT_GE(timer.elapsed(), 450);
    EXPECT_LT(timer.elapsed(), 5000);

    // This evaluation merely creates the function and returns at once. The endless loop starts in
    // call(), which must be under the time limit as well.
    const JsOutcome loop = js.context.evaluate("(function() { for (;;) {} })");
    const JsOutcome called = js.context.call(loop.value, QJSValue(), {}, "loop");
    ASSERT_TRUE(called.failed());
    EXPECT_EQ(*called.error, "Error: Interrupted");

    // An interruption ends one run and must not stay pending for the next.
    const JsOutcome after = js.context.evaluate("1 + 1");
    ASSERT_FALSE(after.failed());
    EXPECT_EQ(after.value.toInt(), 2);
}

TEST(ScriptContextTest, ContextsKeepTheirGlobalsToThemselves) {
    ScriptWatchdog watchdog(1s);
    ScriptContext a(watchdog, QThread::currentThread());
    ScriptContext b(watchdog, QThread::currentThread());
    a.evaluate("var secret = 1; Array.prototype.leak = 2;");
    // typeof gives "undefined" for a name that does not exist instead of throwing. The second half
    // checks that built-in prototypes are separate too, not just global variables.
    EXPECT_EQ(b.evaluate("typeof secret + ' ' + typeof [].leak").value.toString(), "undefined undefined");
}

TEST(ScriptContextTest, BridgesStayOutOfReachAndSurviveCollection) {
    Context js;
    auto bridge = std::make_unique<QObject>();
    bridge->setObjectName("bridge");
    // A QPointer becomes null when its object is destroyed. It has to be taken before the move,
    // which leaves the unique_ptr empty.
    QPointer<QObject> alive(bridge.get());
    const JsOutcome shims = js.context.makeShims(
        std::move(bridge), "(function(b) { return { name: function() { return b.objectName; } }; })");
    ASSERT_FALSE(shims.failed());
    // Scripts get the object returned by the shim function. The bridge itself is held by the
    // closure behind name(), so the collection below must not destroy it.
    js.context.globalObject().setProperty("api", shims.value);
    js.context.collectGarbage();
    EXPECT_TRUE(alive);
    EXPECT_EQ(js.context.evaluate("api.name()").value.toString(), "bridge");
    // Nothing a script can reach is a wrapped QObject.
    EXPECT_EQ(js.context.evaluate("typeof api.deleteLater + typeof api.destroyed").value.toString(),
              "undefinedundefined");
}

TEST(JsValuesTest, IntegersAreCheckedNotRounded) {
    struct Case {
        QJSValue value;
        std::optional<std::int64_t> expected;
    };
    // Nothing is rounded or coerced: -12.0 is whole and passes, 3.7 and the string "3" give
    // nullopt. 2^60 is whole and would fit 64 bits, yet it is refused; beyond 2^53 a double can no
    // longer represent each integer.
    const Case cases[] = {
        {QJSValue(3), 3},
        {QJSValue(-12.0), -12},
        {QJSValue(3.7), std::nullopt},
        {QJSValue(std::numeric_limits<double>::quiet_NaN()), std::nullopt},
        {QJSValue(std::numeric_limits<double>::infinity()), std::nullopt},
        {QJSValue(std::ldexp(1.0, 60)), std::nullopt},
        {QJSValue("3"), std::nullopt},
        {QJSValue(QJSValue::UndefinedValue), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JsValues::integer(c.value), c.expected) << c.value.toString().toStdString();
    }
}

TEST(JsValuesTest, NullAndUndefinedStayApart) {
    QJSEngine engine;
    // A QVariant holding nullptr becomes null and an invalid QVariant becomes undefined, but the
    // key of the latter must still exist in the object.
    const QVariantMap map{{"n", QVariant::fromValue(nullptr)},
                          {"u", QVariant()},
                          {"i", QVariant::fromValue(qint64(5))},
                          {"b", true},
                          {"list", QVariantList{1.5, "x"}}};
    QJSValue object = JsValues::toJs(engine, map);
    engine.globalObject().setProperty("o", object);
    // Joining the results compares everything at once: six booleans, then the two list elements.
    // The strict === also shows that the qint64 arrives as a plain number.
    EXPECT_EQ(engine
                  .evaluate("[o.n === null, o.u === undefined, 'u' in o, o.i === 5, o.b === true, "
                            "Array.isArray(o.list), o.list[0], o.list[1]].join()")
                  .toString(),
              "true,true,true,true,true,true,1.5,x");
}

TEST(ScriptContextTest, AHaltedWatchdogStopsTheRunningJobAndEveryLaterOne) {
    // With a limit of 60 s the timeout cannot explain a stop within 5 s, so halt() must be what
    // ended the run.
    ScriptWatchdog watchdog(60s);
    ScriptContext context(watchdog, QThread::currentThread());
    std::thread quit([&] {
        std::this_thread::sleep_for(200ms);
        watchdog.halt();
    });
    QElapsedTimer timer;
    timer.start();
    const JsOutcome running = context.evaluate("while (true) {}");
    // The thread uses the watchdog by reference and must be joined before leaving the scope;
    // destroying a joinable std::thread terminates the program.
    quit.join();
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(running.error, "Error: Interrupted");
    // Halting is permanent, unlike a timeout: a run started afterwards is interrupted too, without
    // waiting for the limit.
    EXPECT_EQ(context.evaluate("for (;;) {}").error, "Error: Interrupted");
}
