#pragma once

#include "scripting/ScriptCatalog.h"
#include "scripting/ScriptMetadata.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class DatabaseManager;
class DispatchQueue;
class EffectChainManager;
class FileSystemMonitor;
class PlayerManager;
class PlaylistManager;
class ScriptConsoleManager;
class ScriptContext;
class ScriptWatchdog;
struct Album;
struct ScriptServices;
struct Track;

// Runs the JavaScript files of the Scripts folder, each in a context of its own on the serial queue
// "com.velmora.scripting", where all JavaScript runs. Keeps the published list of scripts (main
// thread), reloads the scripts whose files changed, runs and switches scripts, and turns the
// player's, queue's and library's notifications into script events. A watchdog stops any one piece
// of JavaScript that runs too long, so the other scripts go on.
class ScriptingEngine : public ScriptCatalog {
    Q_OBJECT

public:
    // Leaves room for reading a 100,000-track library in one call.
    static constexpr std::chrono::milliseconds defaultTimeLimit{10000};
    // How much one piece of JavaScript may grow the program; leaves the same room.
    static constexpr std::size_t defaultMemoryLimit = std::size_t(512) << 20;

    struct Dependencies {
        PlayerManager& player;
        DatabaseManager& database;
        PlaylistManager& playlists;
        EffectChainManager& effects;
        ScriptConsoleManager& console;
        QString scriptsFolder;
        std::chrono::milliseconds timeLimit = defaultTimeLimit;
        std::size_t memoryLimit = defaultMemoryLimit;
    };

    static ScriptingEngine& shared();
    // Main thread; loads nothing by itself.
    explicit ScriptingEngine(Dependencies dependencies, QObject* parent = nullptr);
    // Main thread: every context is destroyed on the scripting thread before this returns.
    ~ScriptingEngine() override;

    const QList<ScriptMetadata>& scripts() const override { return scripts_; }
    void runScript(const QUuid& id) override;
    void toggleScript(const QUuid& id) override;

    // Start-up, main thread, in this order.
    void createScriptsFolder();
    // From another thread it re-enters itself on the main queue first.
    void loadScripts();
    // What the folder watch does: only the scripts whose file was added, changed or removed are
    // reloaded (their top level runs again); the others keep their context, state and status.
    // From another thread it re-enters itself on the main queue first.
    void reloadChangedScripts();
    void startWatchingScriptsFolder();
    void observePlayerNotifications();

    // Keeps the scripting work asked for from now on (loads, runs, events) in order until
    // releaseWork, so that the start of the program does not share the processor with it. Main thread.
    void holdWork();
    void releaseWork();
    // Stops JavaScript for good: the job running now is interrupted, queued work is dropped and every
    // context is destroyed on the scripting thread. Runs when the application quits; main thread.
    void shutDown();

    const QString& scriptsFolder() const { return scriptsFolder_; }
    DispatchQueue& scriptQueue() const { return *scriptQueue_; }
    // The number of live contexts; any thread.
    int contextCount() const;

    static QVariantMap trackDictionary(const Track& track);
    static QVariantMap albumDictionary(const Album& album);

private:
    // The payload of an event, read when it is delivered; nothing for no payload.
    using PayloadProducer = std::function<std::optional<QVariantMap>()>;
    // A live context with the name its script had when it was made, under which it reports.
    struct LiveContext {
        std::shared_ptr<ScriptContext> context;
        QString scriptName;
    };
    using ContextTable = QHash<QUuid, LiveContext>;

    // Script queue.
    // The folder's scripts in display order with the text of each; nothing when it cannot be listed.
    std::optional<QList<ScriptMetadata>> listScripts(const QHash<QString, bool>& enabledByFileName,
                                                     QHash<QUuid, QString>& texts) const;
    void loadScriptsFromDisk(const QHash<QString, bool>& enabledByFileName);
    void refreshScriptsFromDisk(const QList<ScriptMetadata>& previous);
    void dropContextsExcept(const QSet<QUuid>& kept);
    void createEnabledContexts(const QList<ScriptMetadata>& scripts);
    void createContext(const ScriptMetadata& script);
    // Removes the context of a script the watchdog stopped, unless it was replaced meanwhile.
    void dropStoppedContext(const QUuid& id, const std::shared_ptr<ScriptContext>& context);
    void handleException(const QUuid& id, const QString& scriptName, const QString& message);
    void dispatchEvent(const QString& event, const PayloadProducer& payload);
    std::shared_ptr<ScriptContext> makeContext();
    // Any thread.
    void emitEvent(const QString& event, PayloadProducer payload = {});
    void postToScriptQueue(std::function<void()> work);
    // Main thread.
    void updateStatus(const QUuid& id, const ScriptStatus& status);
    void publish(QList<ScriptMetadata> scripts);
    void publishRefreshed(QList<ScriptMetadata> scripts, const QSet<QUuid>& kept);

    QString scriptsFolder_;
    PlayerManager& player_;
    std::shared_ptr<ScriptServices> services_;
    QList<ScriptMetadata> scripts_; // main thread
    mutable std::mutex lock_;       // guards contexts_ and nothing else; never held while JavaScript runs
    ContextTable contexts_;
    QHash<QUuid, QString> listedTexts_; // script queue: each file's text when the folder was last read
    std::unique_ptr<ScriptWatchdog> watchdog_;
    std::unique_ptr<DispatchQueue> scriptQueue_;
    std::unique_ptr<FileSystemMonitor> fileMonitor_;
    std::atomic<bool> alive_{true};
    std::mutex heldLock_; // guards held_ and holding_
    std::vector<std::function<void()>> held_;
    bool holding_ = false;
};
