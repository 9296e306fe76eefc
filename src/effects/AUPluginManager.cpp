/*
 * Builds the plug-in list on a worker and hands it to the main queue, where it replaces the
 * published lists. One build starts at construction and another whenever the watched folders have
 * been quiet for the set delay. Each build carries a number, so a result overtaken by a newer
 * build is dropped, as is one that arrives after the manager has gone.
 */
#include "effects/AUPluginManager.h"

#include "audio/lv2/Lv2World.h"
#include "shared/Collation.h"
#include "shared/DispatchQueue.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>

#include <algorithm>

namespace {

// On a worker: every plug-in the host can run, one description (one hold of the lock) at a time.
// A bundle that went is still in the world, but no longer listed.
QList<AUPluginInfo> buildCatalogue(bool loadNewBundles, const std::function<void()>& afterEachPlugin) {
    Lv2World& world = Lv2World::shared();
    world.load();
    if (loadNewBundles) {
        world.loadNewBundles();
    }
    QList<AUPluginInfo> plugins;
    for (const QString& uri : world.pluginUris()) {
        const std::optional<Lv2PluginDescription> d = world.describe(uri);
        if (d && Lv2World::runsAsEffect(*d) && QFileInfo::exists(d->bundlePath)) {
            plugins << AUPluginInfo::from(*d);
        }
        if (afterEachPlugin) {
            afterEachPlugin();
        }
    }
    AUPluginManager::sortPlugins(plugins);
    return plugins;
}

} // namespace

AUPluginManager& AUPluginManager::shared() {
    // Never deleted, so its destructor does not run at exit.
    static auto* manager = new AUPluginManager;
    return *manager;
}

AUPluginManager::AUPluginManager() : AUPluginManager(Options{}) {}

AUPluginManager::AUPluginManager(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), watcher_(new QFileSystemWatcher(this)) {
    refresh_.setSingleShot(true);
    refresh_.setInterval(options_.refreshDelayMs);
    connect(&refresh_, &QTimer::timeout, this, [this] { loadPlugins(true); });
    // Starting a running timer starts its wait again, so a burst of changes gives one rebuild.
    // With a delay of 1000 ms, changes at 0, 400 and 900 ms lead to one build at 1900 ms.
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { refresh_.start(); });
    loadPlugins(false);
    watchFolders();
}

AUPluginManager::~AUPluginManager() = default;

void AUPluginManager::watchFolders() {
    QStringList existing;
    for (const QString& folder : Lv2World::searchFolders()) {
        if (QFileInfo(folder).isDir()) {
            existing << folder;
        }
    }
    // addPaths warns when it is given an empty list.
    if (!existing.isEmpty()) {
        watcher_->addPaths(existing);
    }
}

void AUPluginManager::loadPlugins(bool loadNewBundles) {
    const std::uint64_t generation = ++generation_;
    // The hook is copied and the pointer is tested only on the main queue, so the worker never
    // touches the manager itself.
    DispatchQueue::global().async([self = QPointer<AUPluginManager>(this), generation, loadNewBundles,
                                   hook = options_.afterEachPlugin] {
        QList<AUPluginInfo> sorted = buildCatalogue(loadNewBundles, hook);
        DispatchQueue::main().async([self, generation, sorted = std::move(sorted)]() mutable {
            if (self) {
                self->publishPlugins(generation, std::move(sorted));
            }
        });
    });
}

void AUPluginManager::publishPlugins(std::uint64_t generation, QList<AUPluginInfo> sorted) {
    if (generation != generation_) {
        return; // a newer build is on its way
    }
    // Grouping has to come before the move, which leaves sorted without its entries.
    byManufacturer_ = groupByManufacturer(sorted);
    available_ = std::move(sorted);
    // Both lists are in place before either signal, the first list's announced first.
    Q_EMIT availablePluginsChanged();
    Q_EMIT pluginsByManufacturerChanged();
}

void AUPluginManager::sortPlugins(QList<AUPluginInfo>& plugins) {
    std::stable_sort(plugins.begin(), plugins.end(), [](const AUPluginInfo& a, const AUPluginInfo& b) {
        return Collation::caseInsensitiveCompare(a.name, b.name) < 0;
    });
}

AUPluginManager::ByManufacturer AUPluginManager::groupByManufacturer(const QList<AUPluginInfo>& sorted) {
    ByManufacturer groups;
    for (const AUPluginInfo& info : sorted) {
        // Appending in list order keeps each maker's plug-ins sorted by name.
        groups[info.manufacturerName].append(info);
    }
    return groups;
}
