#pragma once

#include "audio/lv2/Lv2ControlPort.h"
#include "audio/lv2/Lv2UridMap.h"
#include "shared/Result.h"

#include <lv2/core/lv2.h>
#include <lv2/log/log.h>

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>
#include <set>

struct LilvWorldImpl;
struct LilvNodeImpl;
struct LilvPluginImpl;
class Lv2Instance;

// The one lilv world of the process, behind a mutex: every bundle on LV2_PATH (or lilv's default
// path) loaded once, plug-ins found by URI, instantiated for a stream, their state captured and
// restored as Turtle text. Nothing here runs on the output thread.
class Lv2World {
public:
    static Lv2World& shared();
    ~Lv2World();
    Lv2World(const Lv2World&) = delete;
    Lv2World& operator=(const Lv2World&) = delete;

    // Loads the installed bundles the first time; later calls return at once. Call it off the
    // main thread when the program may wait.
    void load();
    std::optional<Lv2PluginDescription> describe(const QString& uri);
    // Every plug-in the world knows, by URI, taken under the lock once: a caller describing them
    // one by one lets an instantiation in between.
    QStringList pluginUris();
    // Loads the bundles that appeared in the search folders since the world was loaded or last
    // looked; gives their folders. A bundle that went stays loaded: instances of it may live.
    QStringList loadNewBundles();
    // The folders bundles are looked for in: those of LV2_PATH, else lilv's default ones.
    static QStringList searchFolders();
    // A plug-in the host can run as an effect: nothing unsupported and an audio layout
    // instantiate() accepts (one in and one out, or two and two).
    static bool runsAsEffect(const Lv2PluginDescription& description);
    // The host's URI map, shared with plug-in UIs.
    Lv2UridMap& uridMap() { return urids_; }
    // Refused: a plug-in that is not installed, is no effect, needs a feature we lack, or whose
    // audio ports fit neither one channel per instance nor stereo on a stream of `channels`.
    Result<std::unique_ptr<Lv2Instance>> instantiate(const QString& uri, double sampleRate, int channels,
                                                     int maxBlock);
    // The instance's state with the host's control values, as Turtle; empty when it fails.
    QString captureState(const Lv2Instance& instance);
    // Call before the instance is connected; the state's control values become the host's.
    void restoreState(Lv2Instance& instance, const QString& turtle);

private:
    friend class Lv2Instance;
    friend class Lv2PresetCatalog;
    Lv2World();
    void release(Lv2Instance& instance);
    void ensureLoaded();
    std::optional<Lv2PluginDescription> describeLocked(const QString& uri);
    void describeOrigin(const LilvPluginImpl* plugin, Lv2PluginDescription& description);
    void describeUi(const LilvPluginImpl* plugin, Lv2PluginDescription& description);
    QStringList unknownBundles();
    Status connectPorts(Lv2Instance& instance);

    std::mutex mutex_;
    LilvWorldImpl* world_ = nullptr;
    bool loaded_ = false;
    std::set<QString> knownBundles_; // folders of the search path already loaded (or seen at load)
    Lv2UridMap urids_;
    LV2_Log_Log log_{};
    LV2_Feature mapFeature_{};
    LV2_Feature unmapFeature_{};
    LV2_Feature logFeature_{};
    LV2_Feature boundedFeature_{};
};
