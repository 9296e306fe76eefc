/*
 * Runs the engine end to end: scripts are written into a folder, the engine loads them,
 * notifications are posted, and the outcome is read from console lines, script statuses and the
 * number of live contexts. Scripts run on a thread of their own and their results reach the main
 * thread through the event loop, so a drain or a poll has to stand between an action and its
 * check. Files meant for the first load must be there before start(). Tests that need the engine
 * stuck or held build it themselves, and the last one runs the memory test again in a child
 * process.
 */
#include "ScriptingEngineFixture.h"

#include "support/SpawnedProgram.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <sys/resource.h>
#include <unistd.h>

#include <thread>

using namespace std::chrono_literals;

using ScriptingEngineTest = ScriptingEngineFixture;

TEST_F(ScriptingEngineTest, ListsOnlyUtf8JsFilesOfTheFolderItselfSortedByName) {
    writeScript("b.js", "// @name beta\n");
    writeScript("c.js", "// @name Charlie\n");
    writeScript("a.js", "// @name Alpha\n");
    writeScript("noname.js", "");
    writeScript("A.JS", "console.log('upper');\n");
    writeScript("notes.txt", "console.log('text');\n");
    writeScript("latin1.js", "// @name Caf\xe9\n");
    QDir().mkpath(scriptsFolder() + "/sub");
    writeScript("sub/b.js", "console.log('nested');\n");
    start();
    // Sorting ignores case, since by character code beta would come after Charlie. The empty
    // noname.js is listed under its base name, and A.JS is left out because the extension has to
    // be in lower case.
    EXPECT_EQ(names(), QStringList({"Alpha", "beta", "Charlie", "noname"}));
    EXPECT_EQ(engine->contextCount(), 4);
    // A.JS, notes.txt and sub/b.js would each log if they were run, so an empty console shows that
    // they were not merely left off the list.
    EXPECT_TRUE(lines().isEmpty()) << lines().join("\n").toStdString();
}

// The switch lasts as long as the engine object: loadScripts() on the same engine keeps it, while
// a new engine starts with the script on. A script that is off has no context, so contextCount()
// follows the switch, and switching it on runs the file again.
TEST_F(ScriptingEngineTest, ASwitchedOffScriptStaysOffOverAReloadAndIsOnAfterARelaunch) {
    writeScript("quiet.js", "// @name Quiet\nconsole.log('quiet ran');\n");
    writeScript("loud.js", "// @name Loud\nconsole.log('loud ran');\n");
    start();
    ASSERT_EQ(lines(), QStringList({"Loud|log|loud ran", "Quiet|log|quiet ran"}));
    engine->toggleScript(script("Quiet")->id);
    drain();
    EXPECT_FALSE(script("Quiet")->isEnabled);
    EXPECT_EQ(engine->contextCount(), 1);

    console.clear();
    engine->loadScripts();
    drain();
    EXPECT_FALSE(script("Quiet")->isEnabled);
    EXPECT_EQ(lines(), QStringList({"Loud|log|loud ran"}));
    EXPECT_EQ(engine->contextCount(), 1);

    console.clear();
    engine->toggleScript(script("Quiet")->id);
    drain();
    EXPECT_EQ(lines(), QStringList({"Quiet|log|quiet ran"}));

    // Off once more, so that the new engine has a switch to forget. Without this the last checks
    // would pass even if the switch were kept.
    engine->toggleScript(script("Quiet")->id);
    drain();
    engine.reset();
    start();
    EXPECT_TRUE(script("Quiet")->isEnabled);
    EXPECT_EQ(engine->contextCount(), 2);
}

TEST_F(ScriptingEngineTest, AnEditedFileIsReloadedAboutTwoSecondsLater) {
    writeScript("watched.js", "// @name Watched\nconsole.log('first');\n");
    start();
    engine->startWatchingScriptsFolder();
    ASSERT_TRUE(Polling::until([&] { return lines().size() == 1; }));
    QElapsedTimer timer;
    timer.start();
    writeScript("watched.js", "// @name Watched Again\nconsole.log('second');\n");
    ASSERT_TRUE(Polling::until([&] { return lines().size() == 2; }, 10000));
    // The poll alone would also pass for a reload at once. The lower bound shows that the engine
    // waits after a change, with 500 ms of slack below the two seconds.
    EXPECT_GE(timer.elapsed(), 1500);
    EXPECT_EQ(lines().last(), "Watched Again|log|second");
    // A new name in the tag renames the entry and does not add a second one.
    EXPECT_EQ(names(), QStringList({"Watched Again"}));
}

TEST_F(ScriptingEngineTest, HandlerErrorsAreReportedAndTheNextHandlerRuns) {
    writeScript("events.js", R"(// @name Events
velmora.on('queueChanged', function() { throw new Error('boom'); });
velmora.on('queueChanged', function() { console.log('second'); });
velmora.on('queueChanged', function() { throw 'plain'; });
console.log();
console.log(1, 'a', undefined);
console.warn(Object.create(null), {});
)");
    start();
    post(Notifications::queueDidChange);
    // The first three lines come from the load: no argument gives an empty message, several are
    // joined by a space, and an object without a prototype, which has no toString, is printed as
    // undefined. The other three come from the event, one for each handler in the order they were
    // added.
    EXPECT_EQ(lines(),
              QStringList({"Events|log|", "Events|log|1 a undefined", "Events|warn|undefined [object Object]",
                           "Events|error|Event handler error: Error: boom (events.js:2)", "Events|log|second",
                           "Events|error|Event handler error: plain"}));
    // An error thrown by a handler goes to the console but leaves the status alone, unlike one
    // that escapes from _emit.
    EXPECT_EQ(script("Events")->status, ScriptStatus::idle());
}

TEST_F(ScriptingEngineTest, EveryKindOfEscapedExceptionIsCaughtWithItsMessage) {
    // The engine delivers an event by calling velmora._emit in the script's context. The first
    // three scripts break that path, by replacing the function with a number, by making it throw
    // and by deleting velmora, so their errors appear only with the first event.
    writeScript("a-number.js", "// @name Number\nvelmora._emit = 5;\n");
    writeScript("b-thrower.js", "// @name Thrower\nvelmora._emit = function() { throw 7; };\n");
    writeScript("c-gone.js", "// @name Gone\ndelete velmora;\n");
    // The handler is added before the throw, and a failed load does not take the context away: the
    // event below still reaches the handler, which logs "got undefined".
    writeScript("d-top.js",
                "// @name Top\nvelmora.on('trackChanged', function(t) { console.log('got', typeof t); });\n"
                "throw 'top';\n");
    writeScript("e-syntax.js", "// @name Syntax\nvar = ;\n");
    writeScript("f-deep.js", "// @name Deep\nfunction f() { return f() + 1; }\nf();\n");
    writeScript(
        "g-fine.js",
        "// @name Fine\nvelmora.on('trackChanged', function(t) { console.log('fine', typeof t); });\n");
    start();
    EXPECT_EQ(script("Top")->status, ScriptStatus::error("top (d-top.js:3)"));
    EXPECT_EQ(script("Syntax")->status.kind(), ScriptStatus::Kind::error);
    EXPECT_TRUE(script("Syntax")->status.message().startsWith("SyntaxError: "))
        << script("Syntax")->status.message().toStdString();
    // The engine places a stack overflow at a line of the recursion of its own choosing.
    EXPECT_TRUE(script("Deep")->status.message().startsWith(
        "RangeError: Maximum call stack size exceeded. (f-deep.js:"))
        << script("Deep")->status.message().toStdString();
    EXPECT_EQ(script("Number")->status, ScriptStatus::idle());
    console.clear();
    drain();

    post(Notifications::trackDidChange); // nothing is playing: no payload
    QStringList got = lines();
    // Sorting makes the check independent of the order in which the scripts got the event.
    got.sort();
    EXPECT_EQ(got, QStringList({"Fine|log|fine undefined", "Gone|error|TypeError: velmora is not an object",
                                "Number|error|TypeError: velmora._emit is not a function", "Thrower|error|7",
                                "Top|log|got undefined"}));
    // A failed delivery puts the script into the error state. A thrown number becomes text, 7
    // becomes "7".
    EXPECT_EQ(script("Number")->status, ScriptStatus::error("TypeError: velmora._emit is not a function"));
    EXPECT_EQ(script("Thrower")->status, ScriptStatus::error("7"));
    EXPECT_EQ(script("Fine")->status, ScriptStatus::idle());
}

TEST_F(ScriptingEngineTest, ARunawayHandlerIsInterruptedAndLaterEventsGoOn) {
    writeScript("a.js", "// @name Runaway\nvelmora.on('queueChanged', function() { while (true) {} });\n");
    writeScript("b.js",
                "// @name Steady\nvelmora.on('queueChanged', function() { console.log('queue'); });\n");
    writeScript("c.js", "// @name Spinner\nwhile (true) {}\n");
    writeScript("d.js", "// @name Getter\nObject.defineProperty(velmora, '_emit', { get: function() { while "
                        "(true) {} } });\n");
    // A limit of 400 ms keeps the endless loops short. Spinner runs into it while loading, Runaway
    // and Getter only once an event comes.
    start(400ms);
    EXPECT_EQ(script("Spinner")->status, ScriptStatus::error("Error: Interrupted"));
    console.clear();
    // Posted without the drain in post(), so that the second event is already waiting while the
    // first one is still timing out.
    NotificationCenter::defaultCenter().post(Notifications::queueDidChange);
    NotificationCenter::defaultCenter().post(Notifications::queueDidChange);
    // Three lines from the first event and one from the second make four.
    ASSERT_TRUE(Polling::until([&] { return lines().size() == 4; }, 10000))
        << lines().join("\n").toStdString();
    // Gives a fifth, unexpected line the time to show up.
    drain();
    QStringList got = lines();
    got.sort();
    // A getter of `_emit` that never returns is stopped like a handler; a stopped script's context is
    // destroyed, so the second event reaches only the steady one.
    EXPECT_EQ(got, QStringList({"Getter|error|Error: Interrupted", "Runaway|error|Error: Interrupted",
                                "Steady|log|queue", "Steady|log|queue"}));
    EXPECT_EQ(engine->contextCount(), 1);
    EXPECT_EQ(script("Runaway")->status, ScriptStatus::error("Error: Interrupted"));
    EXPECT_EQ(script("Steady")->status, ScriptStatus::idle());
}

TEST_F(ScriptingEngineTest, ARunShowsRunningThenIdleOrTheError) {
    writeScript("run.js", "// @name Run\nconsole.log('ran');\n");
    writeScript("fail.js", "// @name Fail\nthrow new Error('nope');\n");
    start();
    ASSERT_EQ(script("Fail")->status, ScriptStatus::error("Error: nope (fail.js:2)"));
    QStringList seen;
    // Each entry holds the message and kind of Run, a slash, then the same for Fail. Idle and
    // running have an empty message, so "0/1" reads as Run idle and Fail running. The connection
    // is made after start(), which keeps the changes of the load out of the list.
    QObject::connect(engine.get(), &ScriptCatalog::scriptsChanged, [&] {
        seen << script("Run")->status.message() + QString::number(int(script("Run")->status.kind())) + "/" +
                    script("Fail")->status.message() + QString::number(int(script("Fail")->status.kind()));
    });
    engine->runScript(script("Run")->id);
    drain();
    engine->runScript(script("Fail")->id);
    drain();
    // An unknown id changes nothing, so it adds no fifth entry to the list.
    engine->runScript(QUuid::createUuid());
    drain();
    // Kinds: 0 idle, 1 running, 2 error.
    EXPECT_EQ(seen, QStringList({"1/Error: nope (fail.js:2)2", "0/Error: nope (fail.js:2)2", "0/1",
                                 "0/Error: nope (fail.js:2)2"}));
    // Once when the file was loaded and once through runScript().
    EXPECT_EQ(lines().count("Run|log|ran"), 2);
}

TEST_F(ScriptingEngineTest, ScriptsReachOnlyTheirApiAndNotEachOther) {
    writeScript("probe.js", R"(// @name Probe
var secret = 'mine';
var standard = 'Object,String,Symbol,Number,Boolean,Array,Function,Date,RegExp,Error,EvalError,RangeError,' +
    'ReferenceError,SyntaxError,TypeError,URIError,Promise,URL,URLSearchParams,SharedArrayBuffer,ArrayBuffer,' +
    'DataView,WeakSet,Set,WeakMap,Map,Int8Array,Uint8Array,Int16Array,Uint16Array,Int32Array,Uint32Array,' +
    'Uint8ClampedArray,Float32Array,Float64Array,Atomics,Math,JSON,Reflect,Proxy,undefined,NaN,Infinity,eval,' +
    'parseInt,parseFloat,isNaN,isFinite,decodeURI,decodeURIComponent,encodeURI,encodeURIComponent,escape,' +
    'unescape'.split(',');
var own = Object.getOwnPropertyNames(this).filter(function(n) {
    return standard.indexOf(n) < 0 && n !== 'secret' && n !== 'standard' && n !== 'own';
});
console.log(own.join());
console.log(Object.keys(velmora).join());
console.log([typeof XMLHttpRequest, typeof require, typeof Qt, typeof print, typeof gc, typeof importScripts].join());
console.log(typeof velmora.player.play.deleteLater, Object.keys(velmora.player).length);
)");
    // Probe declares secret as a global variable. Spy asks for it when the event comes, after both
    // have loaded, and the answer "undefined" shows that the two do not share a global object. The
    // 300000 rounds leave garbage behind, which makes a collection likely before the handler is
    // called.
    writeScript("spy.js",
                "// @name Spy\nvelmora.on('queueChanged', function() { console.log(typeof secret); });\n"
                "for (var i = 0; i < 300000; i++) { var junk = { i: i, list: [i, i] }; }\n");
    start();
    post(Notifications::queueDidChange);
    // The first line shows console and velmora as the globals given to scripts. Names known from
    // other JavaScript hosts, such as require, are undefined. The last line shows that a bridged
    // function has no deleteLater, a method of Qt objects, and that velmora.player has 11 keys, so
    // a member added to the player changes this number.
    EXPECT_EQ(lines(),
              QStringList({"Probe|log|console,velmora", "Probe|log|player,library,playlists,effects,on,_emit",
                           "Probe|log|undefined,undefined,undefined,undefined,undefined,undefined",
                           "Probe|log|undefined 11", "Spy|log|undefined"}));
}

TEST_F(ScriptingEngineTest, BridgesSurviveCollectionAndContextsDieOnTheirThread) {
    // Each event makes 600000 short-lived objects, two a round, before the bridges are used. A
    // bridge that the collector took too early would fail in the calls after the loop. The second
    // event repeats this on a heap that has been filled once.
    writeScript("gc.js", R"(// @name Collector
velmora.on('queueChanged', function() {
    for (var i = 0; i < 300000; i++) { var junk = { i: i, list: [i, i] }; }
    console.log(velmora.player.getIsPlaying(), velmora.library.searchAlbums('').length);
});
)");
    start();
    post(Notifications::queueDidChange);
    post(Notifications::queueDidChange);
    // Nothing is playing and the library is empty, hence false and 0.
    EXPECT_EQ(lines(), QStringList({"Collector|log|false 0", "Collector|log|false 0"}));
    engine->toggleScript(script("Collector")->id); // the context is dropped on the main thread
    drain();
    EXPECT_EQ(engine->contextCount(), 0);
    EXPECT_EQ(ScriptContext::threadMismatches(), 0);
}

TEST_F(ScriptingEngineTest, AScriptSwitchedOffDuringADeliveryFinishesItSafely) {
    // The handler stays busy for 400 ms, long enough for the main thread to switch the script off
    // in the middle of it.
    writeScript("slow.js", R"(// @name Slow
velmora.on('queueChanged', function() {
    console.log('start');
    var until = Date.now() + 400;
    while (Date.now() < until) {}
    console.log('end', velmora.player.getVolume() > 0, velmora.effects.chain().length);
});
)");
    start();
    NotificationCenter::defaultCenter().post(Notifications::queueDidChange);
    // Once "start" is seen the handler is running, so the switch below falls into the delivery and
    // not before it.
    ASSERT_TRUE(Polling::until([&] { return lines().contains("Slow|log|start"); }));
    QElapsedTimer timer;
    timer.start();
    engine->toggleScript(script("Slow")->id);
    // The main thread never waits for JavaScript.
    EXPECT_LT(timer.elapsed(), 200);
    // The context is no longer counted although its handler is still in the loop. It has to live
    // on until the delivery ends, because the handler goes on to call the player and effects
    // bridges.
    EXPECT_EQ(engine->contextCount(), 0);
    ASSERT_TRUE(Polling::until([&] { return lines().size() == 2; }));
    EXPECT_EQ(lines().last(), "Slow|log|end true 8");
    drain();
    EXPECT_EQ(ScriptContext::threadMismatches(), 0);
}

TEST_F(ScriptingEngineTest, ATightLoggingLoopReachesTheConsoleInFewBatches) {
    writeScript("chatty.js", "// @name Chatty\nfor (var i = 0; i < 5000; i++) console.log('line ' + i);\n");
    // The spy is made before the engine, so that the batches of the load are counted.
    QSignalSpy batches(&console, &ScriptConsoleManager::entriesChanged);
    start();
    // last() may not be called on an empty list, hence the check before it. The wait is for the
    // last message and not for a size, since the size stops growing at maxEntries.
    ASSERT_TRUE(Polling::until(
        [&] { return !console.entries().isEmpty() && console.entries().last().message == "line 4999"; }));
    EXPECT_EQ(console.entries().size(), ScriptConsoleManager::maxEntries);
    // One signal for each line would give 5000.
    EXPECT_LT(batches.count(), 100);
}

TEST_F(ScriptingEngineTest, QuittingStopsARunningScriptAndDropsWhatIsQueued) {
    writeScript("a.js", "// @name Stuck\nwhile (true) {}\n");
    writeScript("b.js", "// @name Zulu\nconsole.log('should not run');\n");
    // start() does not fit here, as its drain would wait for the stuck script. The limit of a
    // minute makes sure that quitting, and not the time limit, stops the script within the five
    // seconds checked below.
    engine = std::make_unique<ScriptingEngine>(ScriptingEngine::Dependencies{
        player(), library.db(), playlists, effects, console, scriptsFolder(), std::chrono::minutes(1)});
    engine->loadScripts();
    Polling::runFor(300); // the first script is stuck by now
    QElapsedTimer timer;
    timer.start();
    // A direct connection runs what is tied to the signal before the call returns, so the timer
    // covers the whole stop and contextCount() can be read at once.
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(engine->contextCount(), 0);
    // Zulu was waiting behind Stuck. If it ran after all, its line would have this time to arrive.
    Polling::runFor(50);
    EXPECT_FALSE(lines().contains("Zulu|log|should not run"));
}

TEST_F(ScriptingEngineTest, HeldWorkRunsInItsOrderOnceReleased) {
    writeScript("a.js", "// @name Held\nconsole.log('loaded');\nvelmora.on('queueChanged', function() { "
                        "console.log('queue'); });\n");
    engine = std::make_unique<ScriptingEngine>(
        ScriptingEngine::Dependencies{player(), library.db(), playlists, effects, console, scriptsFolder()});
    // The hold has to come before loadScripts(), or the load would not be held back. start() is
    // not used because it loads right after making the engine.
    engine->holdWork();
    engine->loadScripts();
    engine->observePlayerNotifications();
    post(Notifications::queueDidChange);
    EXPECT_TRUE(lines().isEmpty());
    // The list is filled by the load itself, so it stays empty while the load is held.
    EXPECT_TRUE(engine->scripts().isEmpty());
    // The event was posted before the script had run. It is still heard, because held work keeps
    // its order and the load comes first; the other way round there would be no handler yet.
    engine->releaseWork();
    drain();
    EXPECT_EQ(lines(), QStringList({"Held|log|loaded", "Held|log|queue"}));
}

TEST_F(ScriptingEngineTest, AScriptThatEatsMemoryEndsOutOfMemoryAndTheRestGoesOn) {
    // Each round keeps a string of 1048575 characters, as joining 1 << 20 empty elements puts an
    // 'x' between each two. At one byte a character, some 64 rounds reach the bound of 64 << 20,
    // or 67108864, bytes.
    const char* hog = "var keep = []; while (true) keep.push(new Array(1 << 20).join('x'));";
    writeScript("a.js", QByteArray("// @name Top Hog\n") + hog + "\n");
    writeScript("b.js", QByteArray("// @name Handler Hog\nvelmora.on('queueChanged', function() { ") + hog +
                            " });\n");
    writeScript("c.js", "// @name Steady\nvelmora.on('queueChanged', function() { console.log('queue', "
                        "velmora.player.isPlaying); });\n");
    // The track plays before the scripts start, so that isPlaying is true for Steady and playback
    // can be seen to outlive both hogs.
    playAndSettle(addTrack("Tune"));
    start(ScriptingEngine::defaultTimeLimit, std::size_t(64) << 20);
    // script() returns null until the load has listed the file, so the pointer is checked first.
    ASSERT_TRUE(
        Polling::until([&] { return script("Top Hog") && script("Top Hog")->status.isError(); }, 30000));
    EXPECT_EQ(script("Top Hog")->status, ScriptStatus::error("Error: out of memory"));
    EXPECT_TRUE(lines().contains("Top Hog|error|Error: out of memory")) << lines().join("\n").toStdString();
    // The stopped script's context, and with it what it kept, is gone (just after its error is said).
    EXPECT_TRUE(Polling::until([&] { return engine->contextCount() == 2; }, 30000)) << engine->contextCount();

    console.clear();
    NotificationCenter::defaultCenter().post(Notifications::queueDidChange);
    ASSERT_TRUE(Polling::until([&] { return lines().size() == 2; }, 30000))
        << lines().join("\n").toStdString();
    QStringList got = lines();
    got.sort();
    EXPECT_EQ(got, QStringList({"Handler Hog|error|Error: out of memory", "Steady|log|queue true"}));
    // Three contexts at the start, two after Top Hog and one after Handler Hog: only Steady is
    // left.
    EXPECT_TRUE(Polling::until([&] { return engine->contextCount() == 1; }, 30000)) << engine->contextCount();
    EXPECT_EQ(player().playbackState(), PlaybackState::playing);

    console.clear();
    post(Notifications::queueDidChange);
    EXPECT_EQ(lines(), QStringList({"Steady|log|queue true"}));
}

TEST_F(ScriptingEngineTest, EachTrackChangeReachesEveryScriptOnce) {
    for (const char* name : {"a", "b", "c"}) {
        writeScript(QString(name) + ".js", QByteArray("// @name ") + name +
                                               "\nvelmora.on('trackChanged', function(t) { console.log(t && "
                                               "t.title); });\n");
    }
    const Track one = addTrack("One");
    const Track two = addTrack("Two");
    start();
    constexpr int changes = 20;
    for (int i = 0; i < changes; ++i) {
        // Even rounds play One and odd rounds Two, so each round is a real change and 20 rounds
        // give ten of each title.
        const Track& track = i % 2 ? two : one;
        playAndSettle(track);
        // Without this wait a track could be replaced before it became the current one, and fewer
        // than 20 changes would be seen.
        ASSERT_TRUE(Polling::until(
            [&] { return player().currentTrack() && player().currentTrack()->id == track.id; }));
    }
    drain();
    // Fewer than 20 lines for a script would mean a lost event, more a repeated one. section('|',
    // 2) takes the text from the third field to the end, which is the title.
    for (const char* name : {"a", "b", "c"}) {
        QStringList seen;
        for (const QString& line : lines()) {
            if (line.startsWith(QString(name) + "|"))
                seen << line.section('|', 2);
        }
        EXPECT_EQ(seen.size(), changes) << name << ": " << seen.join(",").toStdString();
        EXPECT_EQ(seen.count("Two"), changes / 2) << name;
    }
}

TEST_F(ScriptingEngineTest, ErrorsNameTheFileAndLineTheyCameFrom) {
    writeScript("syntax.js", "// @name Syntax\nvar a = 1;\nvar b = (a;\n");
    writeScript("top.js", "// @name Top\n\nvar t = 1;\nthrow 'top';\n");
    writeScript("top-error.js", "// @name Top Error\nnoSuchFunction();\n");
    writeScript("handler.js", R"(// @name Handler
velmora.on('queueChanged', function() {
    var x = 1;
    noSuchFunction();
});
velmora.on('queueChanged', function() { throw 'plain'; });
velmora.on('queueChanged', function() { null.x; });
)");
    start();
    struct Case {
        const char* script;
        const char* status;
    };
    const Case cases[] = {
        {"Syntax", "SyntaxError: Expected token `,' (syntax.js:3)"},
        {"Top", "top (top.js:4)"},
        {"Top Error", "ReferenceError: noSuchFunction is not defined (top-error.js:2)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(script(c.script)->status.message(), c.status) << c.script;
        EXPECT_TRUE(lines().contains(QString(c.script) + "|error|" + c.status))
            << lines().join("\n").toStdString();
    }
    console.clear();
    post(Notifications::queueDidChange);
    EXPECT_EQ(lines(),
              QStringList({
                  "Handler|error|Event handler error: ReferenceError: noSuchFunction is not defined "
                  "(handler.js:4)",
                  "Handler|error|Event handler error: plain", // nothing tells where a string came from
                  "Handler|error|Event handler error: TypeError: Cannot read property 'x' of null "
                  "(handler.js:7)",
              }));
}

TEST_F(ScriptingEngineTest, AnEditedAddedOrRemovedFileReloadsOnlyItself) {
    // The count lives in the script's context. A script that is left alone goes on counting, while
    // a reloaded one starts again at 1.
    const QByteArray counter = "\nvar count = 0;\nvelmora.on('queueChanged', function() { count++; "
                               "console.log('count', count); });\n";
    writeScript("a.js", "// @name A" + counter);
    writeScript("b.js", "// @name B" + counter);
    writeScript("c.js", "// @name C" + counter);
    writeScript("gone.js", "// @name Gone" + counter);
    start();
    engine->startWatchingScriptsFolder();
    post(Notifications::queueDidChange);
    post(Notifications::queueDidChange);
    engine->toggleScript(script("C")->id); // a switch survives the reload of another file
    drain();
    // A copy and not the pointer, as the reload may change the list that script() points into.
    const ScriptMetadata before = *script("A");

    console.clear();
    // The extra line logged on loading makes the reload of this file visible in the console.
    writeScript("b.js", "// @name B Again" + counter + "console.log('b loaded');\n");
    writeScript("new.js", "// @name New" + counter);
    QFile::remove(scriptsFolder() + "/gone.js");
    ASSERT_TRUE(Polling::until(
        [&] {
            return names() == QStringList({"A", "B Again", "C", "New"});
        },
        30000))
        << names().join(",").toStdString();
    // The names may be right before the new scripts have run, so their work is awaited as well.
    drain();
    EXPECT_EQ(lines(), QStringList({"B Again|log|b loaded"}));
    EXPECT_EQ(*script("A"), before);
    EXPECT_FALSE(script("C")->isEnabled);
    // A, B Again and New have a context; C is switched off and Gone is removed.
    EXPECT_EQ(engine->contextCount(), 3);

    console.clear();
    post(Notifications::queueDidChange);
    QStringList got = lines();
    got.sort();
    // A heard two events before the edit and now its third, while B Again and New hear their
    // first.
    EXPECT_EQ(got, QStringList({"A|log|count 3", "B Again|log|count 1", "New|log|count 1"}));
}

namespace {

// The address space the process has mapped now, in bytes.
std::size_t mappedBytes() {
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    // The first field of statm is the total size in pages: 50000 pages of 4096 bytes would give
    // 204800000.
    return std::size_t(statm.readAll().split(' ').value(0).toULongLong()) * std::size_t(::sysconf(_SC_PAGESIZE));
}

} // namespace

// The way users meet it: the address space already large and limited, the default bound, music
// playing. Run by the test below in a child process, since the limit cannot be lifted again.
TEST_F(ScriptingEngineTest, MemoryEaterChild) {
    // In a normal run the variable is not set and the test is skipped, because the limit set below
    // would also bind the tests that follow in the same process.
    if (qEnvironmentVariableIsEmpty("VELMORA_SCRIPT_MEMORY_CHILD")) {
        GTEST_SKIP() << "run by AMemoryEaterUnderALimitedAddressSpaceEndsItselfOnly in a child process";
    }
    writeScript("a.js", "// @name Hog\nvar keep = []; while (true) keep.push(new Array(1 << 20).join('x'));\n");
    writeScript("b.js", "// @name Steady\nvelmora.on('queueChanged', function() { console.log('queue', "
                        "velmora.player.isPlaying); });\n");
    playAndSettle(addTrack("Tune"));
    // Room for the bound and the overshoot of one look of the watchdog, as when the program is large.
    const rlimit limit{mappedBytes() + (std::size_t(800) << 20), RLIM_INFINITY};
    // The size is measured with the track already playing, so the player's own mappings are
    // counted in and the 800 MiB, or 838860800 bytes, are left for what comes after. The limit
    // must be in force before start() lets the hog run.
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &limit), 0);
    start();
    ASSERT_TRUE(Polling::until([&] { return script("Hog") && script("Hog")->status.isError(); }, 60000));
    EXPECT_EQ(script("Hog")->status, ScriptStatus::error("Error: out of memory"));
    EXPECT_TRUE(lines().contains("Hog|error|Error: out of memory")) << lines().join("\n").toStdString();
    EXPECT_EQ(player().playbackState(), PlaybackState::playing);
    console.clear();
    post(Notifications::queueDidChange);
    EXPECT_EQ(lines(), QStringList({"Steady|log|queue true"}));
}

TEST(ScriptingEngineChildTest, AMemoryEaterUnderALimitedAddressSpaceEndsItselfOnly) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit a limited address space";
#endif
    // The program runs itself again. env sets the variable for the child alone and the filter
    // picks the one test, so the limit ends with the child.
    const QString self = QCoreApplication::applicationFilePath();
    const SpawnedProgram run = spawnProgram(
        QStringLiteral("/usr/bin/env"),
        {QStringLiteral("VELMORA_SCRIPT_MEMORY_CHILD=1"), self,
         QStringLiteral("--gtest_filter=ScriptingEngineTest.MemoryEaterChild")},
        true, 120000);
    EXPECT_EQ(run.exitCode, 0) << run.failure.toStdString() << run.output.toStdString();
    // An exit code of 0 is not enough, since a skipped test gives that as well. This text shows
    // that the one test ran and passed.
    EXPECT_TRUE(run.output.contains("[  PASSED  ] 1 test")) << run.output.toStdString();
}
