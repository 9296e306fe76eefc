#pragma once

#include "effects/AUPluginInfo.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>

class QFileSystemWatcher;

// The catalogue of installed LV2 effects the host can run, sorted by name and grouped by maker.
// It is built off the main thread, describing one plug-in per hold of the world's lock so that a
// track's plug-in is never made to wait behind the whole catalogue, and published in one
// main-queue block. Bundles that appear in the search folders are loaded and listed (after a
// second's quiet); bundles that go are left out of the next publication. Main thread.
class AUPluginManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<AUPluginInfo> availablePlugins READ availablePlugins NOTIFY availablePluginsChanged)
public:
    using ByManufacturer = QHash<QString, QList<AUPluginInfo>>;

    struct Options {
        int refreshDelayMs = 1000;
        // Tests: runs on the building thread after each plug-in is described.
        std::function<void()> afterEachPlugin;
    };

    // Made on first use (by the plug-in picker), never at start-up.
    static AUPluginManager& shared();
    AUPluginManager();
    explicit AUPluginManager(Options options, QObject* parent = nullptr);
    ~AUPluginManager() override;

    const QList<AUPluginInfo>& availablePlugins() const { return available_; }
    const ByManufacturer& pluginsByManufacturer() const { return byManufacturer_; }

    // A stable sort by name, letter case ignored, in the user's collation.
    static void sortPlugins(QList<AUPluginInfo>& plugins);
    static ByManufacturer groupByManufacturer(const QList<AUPluginInfo>& sorted);

Q_SIGNALS:
    void availablePluginsChanged();
    void pluginsByManufacturerChanged();

private:
    void loadPlugins(bool loadNewBundles);
    void publishPlugins(std::uint64_t generation, QList<AUPluginInfo> sorted);
    void watchFolders();

    Options options_;
    QList<AUPluginInfo> available_;
    ByManufacturer byManufacturer_;
    QFileSystemWatcher* watcher_;
    QTimer refresh_;
    // Only the newest build publishes.
    std::uint64_t generation_ = 0;
};
