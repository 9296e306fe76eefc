/*
 * Moves script work between two threads: the main thread owns the published list in scripts_, and
 * the scripting queue evaluates files, delivers events and owns listedTexts_. Requests go out
 * through postToScriptQueue with copies of the list data they need, and lists and statuses come
 * back as jobs on the main queue. The context table is touched from both sides and is therefore
 * reached under lock_. Loading, refreshing, running and switching on a script all end in
 * createContext, while notifications travel through emitEvent to dispatchEvent. After shutDown
 * clears alive_, jobs still queued do nothing.
 */
#include "scripting/ScriptingEngine.h"

#include "database/DatabaseManager.h"
#include "effects/EffectChainManager.h"
#include "library/FileSystemMonitor.h"
#include "platform/js/JsValues.h"
#include "platform/js/ScriptContext.h"
#include "platform/js/ScriptWatchdog.h"
#include "playback/PlayerManager.h"
#include "playlists/PlaylistManager.h"
#include "scripting/ScriptConsoleManager.h"
#include "scripting/ScriptGlobals.h"
#include "scripting/ScriptServices.h"
#include "scripting/ScriptValueObjects.h"
#include "shared/Collation.h"
#include "shared/DispatchQueue.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "shared/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJSEngine>
#include <QPointer>
#include <QThread>

#include <algorithm>

namespace {

// Compares with the thread the application object lives on, so that object must exist when this is
// called.
bool onMainThread() {
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

QString eventForState(PlaybackState state) {
    switch (state) {
    case PlaybackState::playing:
        return QStringLiteral("playbackStarted");
    case PlaybackState::paused:
        return QStringLiteral("playbackPaused");
    case PlaybackState::stopped:
        break;
    }
    return QStringLiteral("playbackStopped");
}

} // namespace

ScriptingEngine& ScriptingEngine::shared() {
    // Allocated once and not deleted, so no destructor runs during static destruction; the
    // aboutToQuit connection made in the constructor is what ends its work. The first call should
    // therefore come after the application object exists.
    static ScriptingEngine* engine = new ScriptingEngine(
        {PlayerManager::shared(), DatabaseManager::shared(), PlaylistManager::shared(),
         EffectChainManager::shared(), ScriptConsoleManager::shared(), Paths::scriptsDirectory()});
    return *engine;
}

ScriptingEngine::ScriptingEngine(Dependencies dependencies, QObject* parent)
    : ScriptCatalog(parent), scriptsFolder_(std::move(dependencies.scriptsFolder)),
      player_(dependencies.player),
      services_(std::make_shared<ScriptServices>(dependencies.player, dependencies.database,
                                                 dependencies.playlists, dependencies.effects,
                                                 dependencies.console)),
      watchdog_(std::make_unique<ScriptWatchdog>(dependencies.timeLimit, dependencies.memoryLimit)),
      scriptQueue_(std::make_unique<DispatchQueue>(QStringLiteral("com.velmora.scripting"))) {
    // A script still loading or running when the program ends would outlive the application object.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, &ScriptingEngine::shutDown);
    }
}

// The second shutDown is a no-op if the application has already quit. The queue goes before the
// other members are destroyed, because its jobs capture a plain pointer to the engine.
ScriptingEngine::~ScriptingEngine() {
    shutDown();
    scriptQueue_.reset();
}

// Clearing alive_ comes first, so every job that starts afterwards returns at once, and the
// exchange lets only the first call go on. Halting the watchdog before the sync keeps the wait
// short, since the sync has to wait for the job now running. Swapping the table inside the sync
// means the contexts are released on the scripting thread, after lock_ is free again.
void ScriptingEngine::shutDown() {
    if (!alive_.exchange(false)) {
        return;
    }
    releaseWork(); // held work finds the engine gone
    NotificationCenter::defaultCenter().removeObservers(this);
    fileMonitor_.reset();
    watchdog_->halt();
    // Work still queued finds the engine gone; the contexts go on their own thread.
    scriptQueue_->sync([this] {
        ContextTable dropped;
        {
            std::lock_guard guard(lock_);
            dropped.swap(contexts_);
        }
    });
}

int ScriptingEngine::contextCount() const {
    std::lock_guard guard(lock_);
    return static_cast<int>(contexts_.size());
}

QVariantMap ScriptingEngine::trackDictionary(const Track& track) {
    return ScriptValueObjects::track(track);
}

QVariantMap ScriptingEngine::albumDictionary(const Album& album) {
    return ScriptValueObjects::album(album);
}

// The wrapper tests alive_ when the job starts, not when it is posted, so work queued before
// shutDown is dropped too. While holding_ is set the job goes to held_ instead of the queue.
// Capturing this directly relies on shutDown draining the queue before the engine is destroyed.
void ScriptingEngine::postToScriptQueue(std::function<void()> work) {
    std::function<void()> task = [this, work = std::move(work)] {
        if (alive_) {
            work();
        }
    };
    {
        std::lock_guard guard(heldLock_);
        if (holding_) {
            held_.push_back(std::move(task));
            return;
        }
    }
    scriptQueue_->async(std::move(task));
}

void ScriptingEngine::holdWork() {
    std::lock_guard guard(heldLock_);
    holding_ = true;
}

void ScriptingEngine::releaseWork() {
    // Handed over under the lock, so work posted meanwhile cannot overtake what was held.
    std::lock_guard guard(heldLock_);
    // With A and B held and C posted during this loop, C waits for heldLock_, then sees holding_
    // false and goes straight to the queue behind both. With nothing held, the call changes
    // nothing.
    for (std::function<void()>& task : held_) {
        scriptQueue_->async(std::move(task));
    }
    held_.clear();
    holding_ = false;
}

// ---- the list (main thread)

void ScriptingEngine::createScriptsFolder() {
    QDir().mkpath(scriptsFolder_);
}

// Reloads everything: unlike reloadChangedScripts, it discards all contexts and runs every enabled
// script again.
void ScriptingEngine::loadScripts() {
    if (!onMainThread()) {
        QPointer<ScriptingEngine> self(this);
        DispatchQueue::main().async([self] {
            if (self)
                self->loadScripts();
        });
        return;
    }
    // The switch is not stored in the file, so it is carried over by file name. On the first load
    // scripts_ is empty, and listScripts then falls back to enabled.
    QHash<QString, bool> enabledByFileName;
    for (const ScriptMetadata& script : scripts_) {
        enabledByFileName.insert(QFileInfo(script.filePath).fileName(), script.isEnabled);
    }
    postToScriptQueue([this, enabledByFileName] { loadScriptsFromDisk(enabledByFileName); });
}

void ScriptingEngine::reloadChangedScripts() {
    if (!onMainThread()) {
        QPointer<ScriptingEngine> self(this);
        DispatchQueue::main().async([self] {
            if (self)
                self->reloadChangedScripts();
        });
        return;
    }
    // The list is copied here because scripts_ belongs to the main thread and must not be read
    // from the queue.
    postToScriptQueue([this, previous = scripts_] { refreshScriptsFromDisk(previous); });
}

// The list in hand was copied before the folder was read, so a toggle or an error may have reached
// scripts_ since. For kept scripts the live values win; new or changed ones keep the fresh status
// from parsing. A kept script no longer in scripts_ is published as it came.
void ScriptingEngine::publishRefreshed(QList<ScriptMetadata> scripts, const QSet<QUuid>& kept) {
    // A kept script's status and switch may have changed since the list was read for the refresh.
    for (ScriptMetadata& script : scripts) {
        if (!kept.contains(script.id)) {
            continue;
        }
        const auto now = std::find_if(scripts_.cbegin(), scripts_.cend(),
                                      [&](const ScriptMetadata& current) { return current.id == script.id; });
        if (now != scripts_.cend()) {
            script.status = now->status;
            script.isEnabled = now->isEnabled;
        }
    }
    publish(std::move(scripts));
}

void ScriptingEngine::publish(QList<ScriptMetadata> scripts) {
    scripts_ = std::move(scripts);
    emit scriptsChanged();
}

// An id that is no longer listed is ignored without a signal, which happens when a script is
// removed while its status is still on its way to the main thread.
void ScriptingEngine::updateStatus(const QUuid& id, const ScriptStatus& status) {
    for (ScriptMetadata& script : scripts_) {
        if (script.id == id) {
            script.status = status;
            emit scriptsChanged();
            return;
        }
    }
}

// Works on a snapshot of the list taken now, so the job does not touch scripts_ from the scripting
// thread. The script gets a new context that replaces its old one, and its earlier JavaScript
// state is lost. An unknown id ends the job before any status is posted.
void ScriptingEngine::runScript(const QUuid& id) {
    const QList<ScriptMetadata> snapshot = scripts_;
    QPointer<ScriptingEngine> self(this);
    postToScriptQueue([this, self, id, snapshot] {
        const auto found = std::find_if(snapshot.cbegin(), snapshot.cend(),
                                        [&](const ScriptMetadata& script) { return script.id == id; });
        if (found == snapshot.cend()) {
            return;
        }
        // Running, any error of the run, then its end: one FIFO, the main queue, keeps that order.
        DispatchQueue::main().async([self, id] {
            if (self)
                self->updateStatus(id, ScriptStatus::running());
        });
        createContext(*found);
        DispatchQueue::main().async([self, id] {
            if (!self)
                return;
            // Reads the status as it stands after the run's own jobs: an error posted by
            // handleException has already arrived and must stay visible, so only a status without
            // an error returns to idle.
            for (const ScriptMetadata& script : self->scripts_) {
                if (script.id == id) {
                    if (!script.status.isError())
                        self->updateStatus(id, ScriptStatus::idle());
                    return;
                }
            }
        });
    });
}

void ScriptingEngine::toggleScript(const QUuid& id) {
    const auto found = std::find_if(scripts_.begin(), scripts_.end(),
                                    [&](const ScriptMetadata& script) { return script.id == id; });
    if (found == scripts_.end()) {
        return;
    }
    found->isEnabled = !found->isEnabled;
    // Copied before the signal, because a slot may change scripts_ and leave the iterator
    // dangling.
    const ScriptMetadata script = *found;
    emit scriptsChanged();
    if (script.isEnabled) {
        postToScriptQueue([this, script] { createContext(script); });
        return;
    }
    // Declared outside the locked block so that the context is let go only after lock_ is
    // released. When the script had no live context, take returns an empty entry and nothing
    // happens.
    LiveContext removed;
    {
        std::lock_guard guard(lock_);
        removed = contexts_.take(id);
    }
    // Its last owner hands the context to the scripting thread to be destroyed there.
}

void ScriptingEngine::startWatchingScriptsFolder() {
    fileMonitor_ = std::make_unique<FileSystemMonitor>();
    QPointer<ScriptingEngine> self(this);
    // The callback may come on any thread, since reloadChangedScripts moves itself to the main
    // queue when needed.
    fileMonitor_->onPathsChanged = [self] {
        if (self)
            self->reloadChangedScripts();
    };
    fileMonitor_->startMonitoring({scriptsFolder_});
}

// ---- the scripting thread

std::optional<QList<ScriptMetadata>>
ScriptingEngine::listScripts(const QHash<QString, bool>& enabledByFileName,
                             QHash<QUuid, QString>& texts) const {
    const QDir folder(scriptsFolder_);
    if (!folder.exists()) {
        // A missing folder is not the same as an empty one: callers return on nothing and leave
        // the list and contexts as they are, while an empty list clears both.
        return std::nullopt;
    }
    QList<ScriptMetadata> loaded;
    for (const QFileInfo& entry :
         folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        // The comparison is case-sensitive and looks at the last suffix only, so "a.min.js" is
        // taken and "a.JS" is skipped.
        if (entry.suffix() != QLatin1String("js")) {
            continue;
        }
        std::optional<ScriptMetadata> script = ScriptMetadata::parse(entry.absoluteFilePath());
        if (!script) {
            continue;
        }
        script->isEnabled = enabledByFileName.value(entry.fileName(), true);
        // Kept so that a later refresh can tell whether the file changed. A file that parsed but
        // can no longer be read is recorded with empty text.
        texts.insert(script->id, ScriptMetadata::readText(script->filePath).value_or(QString()));
        loaded.append(std::move(*script));
    }
    // The entries arrive in file name order and the sort is stable, so scripts whose names compare
    // equal stay in that order.
    std::stable_sort(loaded.begin(), loaded.end(), [](const ScriptMetadata& a, const ScriptMetadata& b) {
        return Collation::caseInsensitiveCompare(a.name, b.name) < 0;
    });
    return loaded;
}

// Old contexts are destroyed before new ones are made, so two generations of a script never answer
// the same event. The swap empties the table under lock_, and the contexts themselves are
// destroyed after it is released.
void ScriptingEngine::loadScriptsFromDisk(const QHash<QString, bool>& enabledByFileName) {
    QHash<QUuid, QString> texts;
    std::optional<QList<ScriptMetadata>> loaded = listScripts(enabledByFileName, texts);
    if (!loaded) {
        return;
    }
    listedTexts_ = std::move(texts);
    ContextTable dropped;
    {
        std::lock_guard guard(lock_);
        dropped.swap(contexts_);
    }
    dropped.clear();
    // The list reaches the main thread before any status that the new contexts cause.
    QPointer<ScriptingEngine> self(this);
    DispatchQueue::main().async([self, list = *loaded] {
        if (self)
            self->publish(list);
    });
    createEnabledContexts(*loaded);
}

void ScriptingEngine::refreshScriptsFromDisk(const QList<ScriptMetadata>& previous) {
    QHash<QString, bool> enabledByFileName;
    QHash<QUuid, ScriptMetadata> before;
    for (const ScriptMetadata& script : previous) {
        enabledByFileName.insert(QFileInfo(script.filePath).fileName(), script.isEnabled);
        before.insert(script.id, script);
    }
    QHash<QUuid, QString> texts;
    std::optional<QList<ScriptMetadata>> listed = listScripts(enabledByFileName, texts);
    if (!listed) {
        return;
    }
    // A file whose text is what was listed last keeps its record and its context, and with them
    // its state; everything else is new, changed or gone.
    QList<ScriptMetadata> published, fresh;
    QSet<QUuid> kept;
    for (const ScriptMetadata& script : *listed) {
        const auto old = before.constFind(script.id);
        const auto oldText = listedTexts_.constFind(script.id);
        // Both lookups must succeed: the record supplies what is published, and the text proves
        // the file is the same. A script missing from either is treated as fresh.
        if (old != before.cend() && oldText != listedTexts_.cend() && *oldText == texts.value(script.id)) {
            published.append(*old);
            kept.insert(script.id);
        } else {
            published.append(script);
            fresh.append(script);
        }
    }
    // Replaced only after the comparison above, so the next refresh measures against this reading.
    listedTexts_ = std::move(texts);
    dropContextsExcept(kept);
    QPointer<ScriptingEngine> self(this);
    DispatchQueue::main().async([self, published, kept] {
        if (self)
            self->publishRefreshed(published, kept);
    });
    createEnabledContexts(fresh);
}

void ScriptingEngine::dropContextsExcept(const QSet<QUuid>& kept) {
    // Declared before the guard, so it is destroyed after the guard has released lock_; the
    // contexts are therefore not torn down while the table is locked.
    ContextTable dropped;
    std::lock_guard guard(lock_);
    for (auto it = contexts_.begin(); it != contexts_.end();) {
        if (kept.contains(it.key())) {
            ++it;
        } else {
            dropped.insert(it.key(), *it);
            it = contexts_.erase(it);
        }
    }
}

void ScriptingEngine::createEnabledContexts(const QList<ScriptMetadata>& scripts) {
    for (const ScriptMetadata& script : scripts) {
        // Tested before each script, so a shutdown during a long load does not have to wait for
        // the remaining files.
        if (!alive_) {
            return;
        }
        if (script.isEnabled) {
            createContext(script);
        }
    }
}

// Called on the scripting thread, which becomes the context's thread. The custom deleter deletes
// directly when the last owner lets go there, and otherwise posts the deletion, as when
// toggleScript drops a context from the main thread.
std::shared_ptr<ScriptContext> ScriptingEngine::makeContext() {
    DispatchQueue* queue = scriptQueue_.get();
    // Whoever lets go of a context last, it is destroyed on the thread it was made on.
    return std::shared_ptr<ScriptContext>(new ScriptContext(*watchdog_, QThread::currentThread()),
                                          [queue](ScriptContext* context) {
                                              if (queue->isCurrent()) {
                                                  delete context;
                                              } else {
                                                  queue->async([context] { delete context; });
                                              }
                                          });
}

// Builds and evaluates the new context outside the table and stores it only afterwards, so lock_
// is not held while JavaScript runs. The globals must be in place before the script's text is
// evaluated, because its top level may already use them. A script that throws still keeps its
// context and can receive events; only one that was stopped loses it.
void ScriptingEngine::createContext(const ScriptMetadata& script) {
    std::shared_ptr<ScriptContext> context = makeContext();
    const QUuid id = script.id;
    const QString name = script.name;
    const auto report = [this, id, name](const QString& message) { handleException(id, name, message); };
    ScriptGlobals::furnish(*context, name, services_, report);
    if (const std::optional<QString> text = ScriptMetadata::readText(script.filePath)) {
        const JsOutcome outcome = context->evaluate(*text, script.filePath);
        if (outcome.failed()) {
            report(*outcome.error);
        }
    }
    // Takes over whatever context the script had before, including when the new one was stopped,
    // and releases it after the lock.
    LiveContext replaced;
    {
        std::lock_guard guard(lock_);
        if (context->stopped()) {
            // A script the watchdog stopped is over; its memory goes back with its context.
            replaced = contexts_.take(id);
        } else {
            replaced = std::exchange(contexts_[id], LiveContext{std::move(context), name});
        }
    }
}

// The pointer comparison keeps a context that has since taken the same id. As in
// dropContextsExcept, the local declared before the guard outlives it, so the context is released
// without the lock.
void ScriptingEngine::dropStoppedContext(const QUuid& id, const std::shared_ptr<ScriptContext>& context) {
    LiveContext dropped;
    std::lock_guard guard(lock_);
    const auto found = contexts_.find(id);
    if (found != contexts_.end() && found->context == context) {
        dropped = std::move(*found);
        contexts_.erase(found);
    }
}

// Logs at once from the calling thread, but sends the status through the main queue, where it
// falls between the running and idle jobs of runScript.
void ScriptingEngine::handleException(const QUuid& id, const QString& scriptName, const QString& message) {
    services_->console.log(message, scriptName, ConsoleLevel::error);
    QPointer<ScriptingEngine> self(this);
    DispatchQueue::main().async([self, id, message] {
        if (self)
            self->updateStatus(id, ScriptStatus::error(message));
    });
}

// ---- events

void ScriptingEngine::observePlayerNotifications() {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, Notifications::trackDidChange, [this](const Notification& notification) {
        // The queue announces its new index and the player then the loaded track: one change, two
        // notices. Scripts get the player's, whose payload is the track now current.
        if (notification.userInfo.contains(QStringLiteral("trackIndex"))) {
            return;
        }
        PlayerManager* player = &player_;
        // The track is looked up when the event is delivered, not when the notice arrives. If two
        // changes come quickly, both events may carry the second track; if no track is loaded, the
        // event goes out without a payload.
        emitEvent(QStringLiteral("trackChanged"), [player]() -> std::optional<QVariantMap> {
            const std::optional<Track> track = player->currentTrack();
            if (!track)
                return std::nullopt;
            return ScriptValueObjects::track(*track);
        });
    });
    center.addObserver(this, Notifications::playbackStateChanged,
                       [this](const Notification&) { emitEvent(eventForState(player_.playbackState())); });
    center.addObserver(this, Notifications::queueDidChange,
                       [this](const Notification&) { emitEvent(QStringLiteral("queueChanged")); });
    center.addObserver(this, Notifications::libraryDidUpdate,
                       [this](const Notification&) { emitEvent(QStringLiteral("libraryUpdated")); });
}

void ScriptingEngine::emitEvent(const QString& event, PayloadProducer payload) {
    postToScriptQueue([this, event, payload = std::move(payload)] { dispatchEvent(event, payload); });
}

// Runs over a copy of the table, which lets JavaScript run without lock_ and keeps each context
// alive until its turn is over, even if toggleScript removes it meanwhile. A script switched off
// during delivery may therefore still get this event. One script's failure is reported and the
// loop goes on to the next.
void ScriptingEngine::dispatchEvent(const QString& event, const PayloadProducer& payload) {
    ContextTable contexts;
    {
        std::lock_guard guard(lock_);
        contexts = contexts_;
    }
    // The producer is called once per event, so all contexts see the same data. An empty producer
    // must not be called, as std::function would throw.
    const std::optional<QVariantMap> data = payload ? payload() : std::nullopt;
    for (auto it = contexts.cbegin(); it != contexts.cend(); ++it) {
        ScriptContext& context = *it->context;
        QJSValueList arguments{QJSValue(event)};
        if (data) {
            // Converted separately for each context, because a JavaScript object belongs to the
            // engine that made it.
            arguments.append(JsValues::toJs(context.engine(), *data));
        }
        const JsOutcome outcome =
            context.callMethod(QStringLiteral("velmora"), QStringLiteral("_emit"), arguments);
        if (outcome.failed()) {
            handleException(it.key(), it->scriptName, *outcome.error);
        }
        // A throwing script stays in the table, but a stopped one is taken out here so that later
        // events skip it.
        if (context.stopped()) {
            dropStoppedContext(it.key(), it->context);
        }
    }
}
