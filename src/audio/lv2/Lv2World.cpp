/*
 * Finds LV2 plug-ins through lilv, describes them, and builds connected, activated instances for a
 * stream. The entry points lock mutex_, and those that look plug-ins up first call ensureLoaded(),
 * which creates the world once. describeLocked() turns port and feature data into a description,
 * whose unsupported text decides whether instantiate() goes on. instantiate() makes one lilv
 * instance, or one per channel, then connectPorts() ties the ports to memory owned by the
 * Lv2Instance, and activation comes last. captureState() and restoreState() carry plug-in state
 * and control values across as text. Private helpers take no lock, release() excepted: their
 * caller must hold mutex_, which is not recursive.
 */
#include "audio/lv2/Lv2World.h"

#include "audio/lv2/LilvLibrary.h"
#include "audio/lv2/Lv2Instance.h"
#include "audio/lv2/Lv2Worker.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/port-props/port-props.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/units/units.h>
#include <lv2/worker/worker.h>

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <cstdarg>
#include <set>
#include <string>

namespace {

using Node = LilvScopedNode;
constexpr auto text = &lilvText;

// Plug-ins log freely, also in run(): the messages go nowhere.
int quietPrintf(LV2_Log_Handle, LV2_URID, const char*, ...) {
    return 0;
}
int quietVprintf(LV2_Log_Handle, LV2_URID, const char*, va_list) {
    return 0;
}

// describeLocked() looks up each required feature of a plug-in here. One that is missing puts its
// URI into unsupported, so the plug-in can still be described but instantiate() refuses it.
// Optional features are not checked against this set.
const std::set<std::string>& supportedFeatures() {
    static const std::set<std::string> features{LV2_URID__map,
                                                LV2_URID__unmap,
                                                LV2_LOG__log,
                                                LV2_OPTIONS__options,
                                                LV2_BUF_SIZE__boundedBlockLength,
                                                LV2_CORE__hardRTCapable,
                                                LV2_CORE__inPlaceBroken,
                                                LV2_CORE__isLive,
                                                LV2_STATE__mapPath,
                                                LV2_STATE__makePath,
                                                LV2_STATE__freePath,
                                                LV2_WORKER__schedule};
    return features;
}

// What Lv2UiInstance gives an embedded UI; a UI that needs anything else (instance or data access
// above all) is not embedded.
const std::set<std::string>& supportedUiFeatures() {
    static const std::set<std::string> features{LV2_URID__map,  LV2_URID__unmap,     LV2_OPTIONS__options,
                                                LV2_UI__parent, LV2_UI__resize,      LV2_UI__idleInterface,
                                                LV2_LOG__log,   LV2_UI__noUserResize};
    return features;
}

// The local path of a file: URI; empty for anything else.
QString localPath(const LilvNode* uri) {
    // lilv allocates the parsed path, so it goes back through lilv_free() once Qt has its own
    // copy. A null uri skips the parse and ends as an empty string.
    char* path = uri ? lilvApi().lilv_file_uri_parse(lilvApi().lilv_node_as_uri(uri), nullptr) : nullptr;
    QString out = path ? QDir::cleanPath(QFile::decodeName(path)) : QString();
    lilvApi().lilv_free(path);
    return out;
}

// Bundles are the folders directly inside a search folder, as lilv finds them.
QStringList bundlesIn(const QString& folder) {
    // Paths come out absolute and cleaned, without a trailing slash, because knownBundles_
    // compares them as plain strings. A folder that does not exist gives an empty list.
    QStringList out;
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        out << QDir::cleanPath(entry.absoluteFilePath());
    }
    return out;
}

// Travels through lilv's void pointer into the port value callbacks, which are plain C functions
// and can capture nothing. When saving, values runs parallel to description_.controls; when
// restoring it stays empty.
struct StateValues {
    const Lv2Instance* instance;
    Lv2UridMap* urids;
    std::vector<float> values;
};
} // namespace

Lv2World& Lv2World::shared() {
    // The world is never deleted, so an instance destroyed late in process exit can still call
    // release() on it. Initialising the static is thread-safe by the language.
    static Lv2World* world = new Lv2World();
    return *world;
}

// The feature structs hold the addresses of urids_ and log_, members of this same object. They
// stay right because the world can't be copied or moved. Bounded block length is a plain flag and
// carries no data.
Lv2World::Lv2World() {
    log_.handle = nullptr;
    log_.printf = quietPrintf;
    log_.vprintf = quietVprintf;
    mapFeature_ = {LV2_URID__map, urids_.mapFeature()};
    unmapFeature_ = {LV2_URID__unmap, urids_.unmapFeature()};
    logFeature_ = {LV2_LOG__log, &log_};
    boundedFeature_ = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
}

Lv2World::~Lv2World() {
    if (world_) {
        lilvApi().lilv_world_free(world_);
    }
}

void Lv2World::load() {
    std::lock_guard guard(mutex_);
    ensureLoaded();
}

// Needs mutex_ held, since it reads and writes loaded_, world_ and knownBundles_. After it returns
// world_ may still be null, so callers test it before they use lilv.
void Lv2World::ensureLoaded() {
    if (loaded_) {
        return;
    }
    // Set before the library is tried, so a failed load is not repeated on later calls.
    loaded_ = true;
    if (!lilvLibrary()) {
        return; // no world: nothing is found, and instantiating says why
    }
    world_ = lilvApi().lilv_world_new();
    // The scan comes before the load on purpose of order: a bundle installed between the two is
    // still unknown and loadNewBundles() picks it up. Scanning afterwards could mark a bundle as
    // known that lilv had not loaded.
    for (const QString& bundle : unknownBundles()) {
        knownBundles_.insert(bundle);
    }
    lilvApi().lilv_world_load_all(world_); // honours LV2_PATH
}

QStringList Lv2World::searchFolders() {
    QString path = qEnvironmentVariable("LV2_PATH");
    // An LV2_PATH that is set but empty counts as unset here. Empty parts are dropped in the
    // split, so "/a::/b" gives two folders.
    if (path.isEmpty()) {
        path = QStringLiteral("~/.lv2:/usr/local/lib/lv2:/usr/lib/lv2");
    }
    QStringList folders;
    for (QString folder : path.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // Qt does not expand the tilde itself. With a home of /home/me, "~/.lv2" loses its first
        // character and becomes /home/me/.lv2.
        if (folder.startsWith(QLatin1Char('~'))) {
            folder = QDir::homePath() + folder.mid(1);
        }
        folders << QDir::cleanPath(folder);
    }
    return folders;
}

// Compares what is on disk now with knownBundles_ and changes nothing; the callers insert the
// result. Needs mutex_ held.
QStringList Lv2World::unknownBundles() {
    QStringList out;
    for (const QString& folder : searchFolders()) {
        for (const QString& bundle : bundlesIn(folder)) {
            if (!knownBundles_.contains(bundle)) {
                out << bundle;
            }
        }
    }
    return out;
}

QStringList Lv2World::loadNewBundles() {
    std::lock_guard guard(mutex_);
    ensureLoaded();
    if (!world_) {
        return {};
    }
    const QStringList bundles = unknownBundles();
    for (const QString& bundle : bundles) {
        // Marked as known before loading, so a bundle lilv can't read is tried once and not again
        // on the next look.
        knownBundles_.insert(bundle);
        // An LV2 bundle URI must end in a slash, or the relative file names in its manifest would
        // resolve against the parent folder. The slash was removed by cleanPath() and is put back
        // here.
        Node uri{lilvApi().lilv_new_file_uri(world_, nullptr, QFile::encodeName(bundle + QLatin1Char('/')))};
        lilvApi().lilv_world_load_bundle(world_, uri);
    }
    return bundles;
}

QStringList Lv2World::pluginUris() {
    std::lock_guard guard(mutex_);
    ensureLoaded();
    QStringList uris;
    if (!world_) {
        return uris;
    }
    // The collection and the plug-ins in it belong to the world, so nothing is freed after the
    // loop. The URIs are copied into Qt strings, which the caller can use without the lock.
    const LilvPlugins* plugins = lilvApi().lilv_world_get_all_plugins(world_);
    for (LilvIter* it = lilvApi().lilv_plugins_begin(plugins); !lilvApi().lilv_plugins_is_end(plugins, it);
         it = lilvApi().lilv_plugins_next(plugins, it)) {
        uris << text(lilvApi().lilv_plugin_get_uri(lilvApi().lilv_plugins_get(plugins, it)));
    }
    return uris;
}

bool Lv2World::runsAsEffect(const Lv2PluginDescription& d) {
    // One in and two out fails here, as does a 2/2 plug-in with a required feature the host lacks.
    // A 2/2 plug-in that passes can still be refused by instantiate(), which also looks at the
    // channel count of the stream.
    const bool layoutFits =
        (d.audioInputs == 1 && d.audioOutputs == 1) || (d.audioInputs == 2 && d.audioOutputs == 2);
    return d.unsupported.isEmpty() && layoutFits;
}

std::optional<Lv2PluginDescription> Lv2World::describe(const QString& uri) {
    std::lock_guard guard(mutex_);
    ensureLoaded();
    // The work sits in a separate method because instantiate() needs it while already holding
    // mutex_; calling describe() from there would lock the same mutex twice.
    return describeLocked(uri);
}

// Gives nullopt when there is no world or no such plug-in. A plug-in that is found but can't be
// hosted still gets a description, with the reason in unsupported. Needs mutex_ held.
std::optional<Lv2PluginDescription> Lv2World::describeLocked(const QString& uri) {
    if (!world_) {
        return std::nullopt;
    }
    Node uriNode{lilvApi().lilv_new_uri(world_, uri.toUtf8().constData())};
    const LilvPlugin* plugin =
        lilvApi().lilv_plugins_get_by_uri(lilvApi().lilv_world_get_all_plugins(world_), uriNode);
    if (!plugin) {
        return std::nullopt;
    }
    Lv2PluginDescription d;
    d.uri = uri;
    {
        // lilv hands out the name and author as new nodes that the caller owns, so they go into
        // scoped nodes. Borrowed ones, such as a port symbol or a plug-in URI, are passed straight
        // to text() and must not be freed.
        Node name{lilvApi().lilv_plugin_get_name(plugin)};
        Node maker{lilvApi().lilv_plugin_get_author_name(plugin)};
        d.name = text(name);
        d.maker = text(maker);
    }
    describeOrigin(plugin, d);
    describeUi(plugin, d);
    Node audio{lilvApi().lilv_new_uri(world_, LV2_CORE__AudioPort)};
    Node control{lilvApi().lilv_new_uri(world_, LV2_CORE__ControlPort)};
    Node input{lilvApi().lilv_new_uri(world_, LV2_CORE__InputPort)};
    Node optional{lilvApi().lilv_new_uri(world_, LV2_CORE__connectionOptional)};
    Node toggled{lilvApi().lilv_new_uri(world_, LV2_CORE__toggled)};
    Node integer{lilvApi().lilv_new_uri(world_, LV2_CORE__integer)};
    Node enumeration{lilvApi().lilv_new_uri(world_, LV2_CORE__enumeration)};
    Node unitPredicate{lilvApi().lilv_new_uri(world_, LV2_UNITS__unit)};
    Node groupPredicate{lilvApi().lilv_new_uri(world_, LV2_PORT_GROUPS__group)};
    const uint32_t ports = lilvApi().lilv_plugin_get_num_ports(plugin);
    std::vector<float> minimum(ports), maximum(ports), defaults(ports);
    // lilv writes NaN where the plug-in states no value, which is why each of the three is tested
    // below before use. The vectors need one entry per port, audio ports included.
    lilvApi().lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), defaults.data());
    for (uint32_t i = 0; i < ports; ++i) {
        const LilvPort* port = lilvApi().lilv_plugin_get_port_by_index(plugin, i);
        const bool isInput = lilvApi().lilv_port_is_a(plugin, port, input);
        if (lilvApi().lilv_port_is_a(plugin, port, audio)) {
            (isInput ? d.audioInputs : d.audioOutputs)++;
        } else if (lilvApi().lilv_port_is_a(plugin, port, control)) {
            // Control outputs are passed over, so an index into d.controls is not a port index.
            // With audio on ports 0 and 1, a meter output on 2 and a gain input on 3, the gain is
            // controls[0] with portIndex 3.
            if (!isInput) {
                continue;
            }
            Lv2ControlPort c;
            c.portIndex = static_cast<int>(i);
            c.symbol = text(lilvApi().lilv_port_get_symbol(plugin, port));
            Node portName{lilvApi().lilv_port_get_name(plugin, port)};
            c.name = text(portName);
            // Missing limits become 0 and 1, and a missing default becomes the minimum. A port
            // that states just a maximum of 10 ends up as 0 to 10, starting at 0. The minimum must
            // be settled first, as the default falls back on it.
            c.minimum = std::isnan(minimum[i]) ? 0.0f : minimum[i];
            c.maximum = std::isnan(maximum[i]) ? 1.0f : maximum[i];
            c.defaultValue = std::isnan(defaults[i]) ? c.minimum : defaults[i];
            c.toggled = lilvApi().lilv_port_has_property(plugin, port, toggled);
            c.enumerated = lilvApi().lilv_port_has_property(plugin, port, enumeration);
            // An enumeration counts as integer even where the plug-in does not say so, so code
            // that looks at integer alone also steps it in whole numbers.
            c.integer = lilvApi().lilv_port_has_property(plugin, port, integer) || c.enumerated;
            // Null when the port names no scale points. The value and label of a point belong to
            // the collection, so both are converted before it is freed.
            if (LilvScalePoints* points = lilvApi().lilv_port_get_scale_points(plugin, port)) {
                for (LilvIter* it = lilvApi().lilv_scale_points_begin(points);
                     !lilvApi().lilv_scale_points_is_end(points, it);
                     it = lilvApi().lilv_scale_points_next(points, it)) {
                    const LilvScalePoint* point = lilvApi().lilv_scale_points_get(points, it);
                    c.enumeration.emplace_back(
                        lilvApi().lilv_node_as_float(lilvApi().lilv_scale_point_get_value(point)),
                        text(lilvApi().lilv_scale_point_get_label(point)));
                }
                lilvApi().lilv_scale_points_free(points);
            }
            // The first unit is taken if there are several. It is borrowed from the collection, so
            // the text must be made before lilv_nodes_free(). The group below follows the same
            // pattern.
            if (LilvNodes* units = lilvApi().lilv_port_get_value(plugin, port, unitPredicate)) {
                c.unit = text(lilvApi().lilv_nodes_get_first(units));
                lilvApi().lilv_nodes_free(units);
            }
            if (LilvNodes* groups = lilvApi().lilv_port_get_value(plugin, port, groupPredicate)) {
                c.group = text(lilvApi().lilv_nodes_get_first(groups));
                lilvApi().lilv_nodes_free(groups);
            }
            d.controls.push_back(std::move(c));
        } else if (!lilvApi().lilv_port_has_property(plugin, port, optional)) {
            // A port marked connectionOptional does not get this far. There is one slot for the
            // reason and later checks overwrite it: a plug-in with an odd port 4 that also needs
            // an unknown feature reports the feature.
            d.unsupported = QStringLiteral("port %1 is neither audio nor control").arg(i);
        }
    }
    if (d.audioInputs < 1 || d.audioOutputs < 1) {
        d.unsupported = QStringLiteral("no audio input or output");
    }
    if (LilvNodes* required = lilvApi().lilv_plugin_get_required_features(plugin)) {
        for (LilvIter* it = lilvApi().lilv_nodes_begin(required); !lilvApi().lilv_nodes_is_end(required, it);
             it = lilvApi().lilv_nodes_next(required, it)) {
            const std::string feature = lilvApi().lilv_node_as_uri(lilvApi().lilv_nodes_get(required, it));
            if (!supportedFeatures().contains(feature)) {
                d.unsupported = QStringLiteral("needs %1").arg(QString::fromStdString(feature));
            }
        }
        lilvApi().lilv_nodes_free(required);
    }
    return d;
}

// Fills the bundle folder and the project name. The project is optional in LV2 data, and without
// one projectName keeps its initial value.
void Lv2World::describeOrigin(const LilvPlugin* plugin, Lv2PluginDescription& d) {
    d.bundlePath = localPath(lilvApi().lilv_plugin_get_bundle_uri(plugin));
    Node project{lilvApi().lilv_plugin_get_project(plugin)};
    if (project.node) {
        Node doapName{lilvApi().lilv_new_uri(world_, "http://usefulinc.com/ns/doap#name")};
        Node name{lilvApi().lilv_world_get(world_, project, doapName, nullptr)};
        d.projectName = text(name);
    }
}

// Picks the first X11 UI whose required features are all in supportedUiFeatures() and whose binary
// is a local file. If none passes, x11Ui stays unset and the plug-in itself is still usable.
void Lv2World::describeUi(const LilvPlugin* plugin, Lv2PluginDescription& d) {
    LilvUIs* uis = lilvApi().lilv_plugin_get_uis(plugin);
    if (!uis) {
        return;
    }
    Node x11{lilvApi().lilv_new_uri(world_, LV2_UI__X11UI)};
    Node required{lilvApi().lilv_new_uri(world_, LV2_CORE__requiredFeature)};
    // The test of d.x11Ui ends the walk at the first match, so the order in which lilv lists the
    // UIs decides between several.
    for (LilvIter* it = lilvApi().lilv_uis_begin(uis); !lilvApi().lilv_uis_is_end(uis, it) && !d.x11Ui;
         it = lilvApi().lilv_uis_next(uis, it)) {
        const LilvUI* ui = lilvApi().lilv_uis_get(uis, it);
        if (!lilvApi().lilv_ui_is_a(ui, x11)) {
            continue;
        }
        // Starts true because lilv gives null, not an empty list, when the UI requires nothing.
        // One unknown feature turns it false and later ones can't turn it back.
        bool offered = true;
        if (LilvNodes* features =
                lilvApi().lilv_world_find_nodes(world_, lilvApi().lilv_ui_get_uri(ui), required, nullptr)) {
            for (LilvIter* f = lilvApi().lilv_nodes_begin(features);
                 !lilvApi().lilv_nodes_is_end(features, f); f = lilvApi().lilv_nodes_next(features, f)) {
                offered = offered && supportedUiFeatures().contains(
                                         lilvApi().lilv_node_as_uri(lilvApi().lilv_nodes_get(features, f)));
            }
            lilvApi().lilv_nodes_free(features);
        }
        const QString binary = localPath(lilvApi().lilv_ui_get_binary_uri(ui));
        if (offered && !binary.isEmpty()) {
            d.x11Ui = Lv2UiDescription{text(lilvApi().lilv_ui_get_uri(ui)), binary,
                                       localPath(lilvApi().lilv_ui_get_bundle_uri(ui))};
        }
    }
    lilvApi().lilv_uis_free(uis);
}

Result<std::unique_ptr<Lv2Instance>> Lv2World::instantiate(const QString& uri, double sampleRate,
                                                           int channels, int maxBlock) {
    using R = Result<std::unique_ptr<Lv2Instance>>;
    std::lock_guard guard(mutex_);
    ensureLoaded();
    if (!world_) {
        // After ensureLoaded() a null world_ stands for a library that failed to load, so the
        // message comes from that stored error.
        return R::failure(lilvLibrary().error().message);
    }
    std::optional<Lv2PluginDescription> d = describeLocked(uri);
    if (!d) {
        return R::failure(QStringLiteral("%1 is not installed").arg(uri));
    }
    if (!d->unsupported.isEmpty()) {
        return R::failure(QStringLiteral("%1 cannot be hosted: %2").arg(uri, d->unsupported));
    }
    std::unique_ptr<Lv2Instance> instance(new Lv2Instance());
    Lv2Instance& in = *instance;
    // The mono case comes first and takes any channel count: a 1/1 plug-in on six channels runs as
    // six instances. A 2/2 plug-in runs as one instance on one or two channels, and on six it is
    // refused, as is a 1/2 plug-in on any stream.
    if (d->audioInputs == 1 && d->audioOutputs == 1) {
        in.layout_ = Lv2Instance::Layout::PerChannel;
    } else if (d->audioInputs == 2 && d->audioOutputs == 2 && (channels == 1 || channels == 2)) {
        in.layout_ = channels == 1 ? Lv2Instance::Layout::StereoOnMono : Lv2Instance::Layout::Stereo;
    } else {
        return R::failure(QStringLiteral("%1 has %2 inputs and %3 outputs; the stream has %4 channels")
                              .arg(uri)
                              .arg(d->audioInputs)
                              .arg(d->audioOutputs)
                              .arg(channels));
    }
    // The description holds no lilv pointer, so the plug-in is looked up again. It belongs to the
    // world, which outlives the instance, and is not freed with it.
    Node uriNode{lilvApi().lilv_new_uri(world_, uri.toUtf8().constData())};
    in.plugin_ = lilvApi().lilv_plugins_get_by_uri(lilvApi().lilv_world_get_all_plugins(world_), uriNode);
    // d is moved from here on; later code reads in.description_ instead.
    in.description_ = std::move(*d);
    in.channels_ = channels;
    in.maxBlock_ = maxBlock;
    in.sampleRate_ = static_cast<float>(sampleRate);
    in.maxBlockOption_ = maxBlock;
    const LV2_URID intType = urids_.map(LV2_ATOM__Int);
    const LV2_URID floatType = urids_.map(LV2_ATOM__Float);
    // The options point at members of the instance, not at copies. These live on the heap with the
    // Lv2Instance, so the addresses hold when the unique_ptr is returned, and a plug-in may keep
    // them. The all-zero entry ends the list.
    in.options_ = {
        {LV2_OPTIONS_INSTANCE, 0, urids_.map(LV2_PARAMETERS__sampleRate), sizeof(float), floatType,
         &in.sampleRate_},
        {LV2_OPTIONS_INSTANCE, 0, urids_.map(LV2_BUF_SIZE__minBlockLength), sizeof(std::int32_t), intType,
         &in.minBlock_},
        {LV2_OPTIONS_INSTANCE, 0, urids_.map(LV2_BUF_SIZE__maxBlockLength), sizeof(std::int32_t), intType,
         &in.maxBlockOption_},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    LV2_Feature optionsFeature{LV2_OPTIONS__options, in.options_.data()};
    Node scheduleFeature{lilvApi().lilv_new_uri(world_, LV2_WORKER__schedule)};
    // True for a required and for an optional feature alike, so a plug-in that can do without a
    // worker is given one too.
    const bool wantsWorker = lilvApi().lilv_plugin_has_feature(in.plugin_, scheduleFeature);
    const int count = in.layout_ == Lv2Instance::Layout::PerChannel ? channels : 1;
    in.world_ = this; // from here the instance frees what it holds through release()
    for (int i = 0; i < count; ++i) {
        // Each instance schedules its own work.
        std::unique_ptr<Lv2Worker> worker = wantsWorker ? std::make_unique<Lv2Worker>() : nullptr;
        LV2_Feature workerFeature{LV2_WORKER__schedule,
                                  worker ? const_cast<LV2_Worker_Schedule*>(worker->schedule()) : nullptr};
        // The list ends at the first null. Without a worker its slot is that null, so the worker
        // feature must stay last; a feature placed after it would go unseen.
        const LV2_Feature* features[] = {&mapFeature_,     &unmapFeature_,  &logFeature_,
                                         &boundedFeature_, &optionsFeature, worker ? &workerFeature : nullptr,
                                         nullptr};
        LilvInstance* made = lilvApi().lilv_plugin_instantiate(in.plugin_, sampleRate, features);
        if (!made) {
            return R::failure(QStringLiteral("%1 did not instantiate").arg(uri));
        }
        in.instances_.push_back(made);
        if (worker) {
            // The worker needs the instance's handle and its work interface, and both exist once
            // instantiation has returned. Moving the unique_ptr afterwards leaves the Lv2Worker
            // where it is, so the schedule pointer given to the plug-in still holds.
            worker->start(static_cast<const LV2_Worker_Interface*>(
                              lilv_instance_get_extension_data(made, LV2_WORKER__interface)),
                          lilv_instance_get_handle(made));
            in.workers_.push_back(std::move(worker));
        }
    }
    if (Status s = connectPorts(in); !s) {
        return R::failure(s.errorMessage());
    }
    // LV2 wants activate() before the first run(). It comes after connectPorts(), so no instance
    // is active with a port that leads nowhere.
    for (LilvInstance* made : in.instances_) {
        lilv_instance_activate(made);
    }
    return instance;
}

// Sizes the buffers of the instance, then gives every port of every lilv instance an address in
// them. It reads plugin_, description_, maxBlock_ and instances_, so these must be set first.
Status Lv2World::connectPorts(Lv2Instance& in) {
    const LilvPlugin* plugin = in.plugin_;
    Node audio{lilvApi().lilv_new_uri(world_, LV2_CORE__AudioPort)};
    Node input{lilvApi().lilv_new_uri(world_, LV2_CORE__InputPort)};
    const uint32_t ports = lilvApi().lilv_plugin_get_num_ports(plugin);
    for (uint32_t p = 0; p < ports; ++p) {
        const LilvPort* port = lilvApi().lilv_plugin_get_port_by_index(plugin, p);
        if (lilvApi().lilv_port_is_a(plugin, port, audio)) {
            (lilvApi().lilv_port_is_a(plugin, port, input) ? in.audioIn_ : in.audioOut_)
                .push_back(static_cast<int>(p));
        }
    }
    const std::size_t n = in.instances_.size();
    const std::size_t controls = in.description_.controls.size();
    // Buffers lie instance by instance. Two mono instances with maxBlock_ 512 get two input
    // buffers of 512 samples, and input 0 of instance 1 is at 1 * 1 + 0 = 1. A stereo instance
    // uses 0 and 1 for its own two inputs.
    in.inBuffers_.assign(n * in.audioIn_.size(), std::vector<float>(static_cast<std::size_t>(in.maxBlock_)));
    in.outBuffers_.assign(n * in.audioOut_.size(),
                          std::vector<float>(static_cast<std::size_t>(in.maxBlock_)));
    in.controlPorts_.assign(n * controls, 0.0f);
    in.otherPorts_.assign(n * ports, 0.0f);
    // One value per control, shared by the instances, while controlPorts_ has a separate cell for
    // each instance. Atomics can't be copied or moved, so a vector could not be filled this way;
    // the array is allocated at its final size.
    in.controlValues_ = std::make_unique<std::atomic<float>[]>(controls);
    for (std::size_t c = 0; c < controls; ++c) {
        in.controlValues_[c].store(in.description_.controls[c].defaultValue);
    }
    // From here the plug-ins hold raw pointers into these vectors. Resizing one later would leave
    // them pointing at freed memory until the ports are connected again.
    for (std::size_t i = 0; i < n; ++i) {
        for (uint32_t p = 0; p < ports; ++p) {
            // Every port first gets a cell of its own, then audio ports and control inputs are
            // moved to their real memory below. Control outputs keep this cell, since
            // description_.controls does not list them. With 5 ports, port 3 of instance 1 uses
            // cell 8.
            lilv_instance_connect_port(in.instances_[i], p, &in.otherPorts_[i * ports + p]);
        }
        for (std::size_t k = 0; k < in.audioIn_.size(); ++k) {
            lilv_instance_connect_port(in.instances_[i], static_cast<uint32_t>(in.audioIn_[k]),
                                       in.inBuffers_[i * in.audioIn_.size() + k].data());
        }
        for (std::size_t k = 0; k < in.audioOut_.size(); ++k) {
            lilv_instance_connect_port(in.instances_[i], static_cast<uint32_t>(in.audioOut_[k]),
                                       in.outBuffers_[i * in.audioOut_.size() + k].data());
        }
        for (std::size_t c = 0; c < controls; ++c) {
            lilv_instance_connect_port(in.instances_[i],
                                       static_cast<uint32_t>(in.description_.controls[c].portIndex),
                                       &in.controlPorts_[i * controls + c]);
        }
    }
    return Status::success();
}

// Takes mutex_ itself, so it must not be called with the lock held.
void Lv2World::release(Lv2Instance& instance) {
    std::lock_guard guard(mutex_);
    // No work may run on an instance that is going.
    for (const std::unique_ptr<Lv2Worker>& worker : instance.workers_) {
        worker->stop();
    }
    for (LilvInstance* made : instance.instances_) {
        // LV2 asks for deactivate() before an activated instance is freed.
        lilv_instance_deactivate(made);
        lilvApi().lilv_instance_free(made);
    }
    // With the list empty, a second release() frees nothing twice, and captureState() and
    // restoreState() return at once for this instance.
    instance.instances_.clear();
}

QString Lv2World::captureState(const Lv2Instance& instance) {
    std::lock_guard guard(mutex_);
    if (instance.instances_.empty()) {
        return {};
    }
    StateValues values{&instance, &urids_, {}};
    // The controls are copied before lilv asks for them. getValue hands out addresses inside this
    // vector, so it must be complete by then and live until the state has been built.
    for (std::size_t c = 0; c < instance.description_.controls.size(); ++c) {
        values.values.push_back(instance.control(c));
    }
    // lilv calls this with a port symbol and expects a pointer, size and type. An unknown symbol
    // gives null with size and type 0; a known one gives a float in values.
    const auto getValue = [](const char* symbol, void* data, uint32_t* size, uint32_t* type) -> const void* {
        auto* v = static_cast<StateValues*>(data);
        const int index = v->instance->controlIndex(QString::fromUtf8(symbol));
        if (index < 0) {
            *size = 0;
            *type = 0;
            return nullptr;
        }
        *size = sizeof(float);
        *type = v->urids->map(LV2_ATOM__Float);
        return &v->values[static_cast<std::size_t>(index)];
    };
    const LV2_Feature* features[] = {&mapFeature_, &unmapFeature_, &logFeature_, nullptr};
    // The first instance speaks for the others, which fits restoreState() giving one state to each
    // of them. The null arguments are folders for files, so none is offered. The flags ask the
    // plug-in for plain data that can be read on another machine.
    LilvState* state = lilvApi().lilv_state_new_from_instance(
        instance.plugin_, instance.instances_.front(), urids_.mapFeature(), nullptr, nullptr, nullptr,
        nullptr, getValue, &values, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
    if (!state) {
        return {};
    }
    // lilv needs a URI to name the state in the Turtle text. The string is allocated by lilv and
    // is copied before lilv_free().
    char* turtle = lilvApi().lilv_state_to_string(world_, urids_.mapFeature(), urids_.unmapFeature(), state,
                                                  "urn:velmora:plugin-state", nullptr);
    const QString out = turtle ? QString::fromUtf8(turtle) : QString();
    lilvApi().lilv_free(turtle);
    lilvApi().lilv_state_free(state);
    return out;
}

void Lv2World::restoreState(Lv2Instance& instance, const QString& turtle) {
    std::lock_guard guard(mutex_);
    if (turtle.isEmpty() || instance.instances_.empty()) {
        return;
    }
    // The temporary UTF-8 bytes live until the end of this statement, long enough for lilv to
    // parse them.
    LilvState* state =
        lilvApi().lilv_state_new_from_string(world_, urids_.mapFeature(), turtle.toUtf8().constData());
    if (!state) {
        return;
    }
    StateValues values{&instance, &urids_, {}};
    // Called by lilv for the port values in the state. A symbol this plug-in does not have is
    // ignored, and so is a value portNumber() can't turn into a float; that control keeps what it
    // had.
    const auto setValue = [](const char* symbol, void* data, const void* value, uint32_t size,
                             uint32_t type) {
        auto* v = static_cast<StateValues*>(data);
        // The struct holds a const pointer because captureState() shares it. The instance passed
        // in here is not const, so casting that away is allowed.
        auto& target = const_cast<Lv2Instance&>(*v->instance);
        const int index = target.controlIndex(QString::fromUtf8(symbol));
        if (index < 0) {
            return;
        }
        if (const std::optional<float> number = v->urids->portNumber(value, size, type)) {
            target.setControl(static_cast<std::size_t>(index), *number);
        }
    };
    const LV2_Feature* features[] = {&mapFeature_, &unmapFeature_, &logFeature_, nullptr};
    // The plug-in's own state goes to every instance; the control values are the host's.
    for (LilvInstance* made : instance.instances_) {
        // Each pass also sends the control values through setValue. With several instances the
        // same numbers are set again, which changes nothing.
        lilvApi().lilv_state_restore(state, made, setValue, &values, 0, features);
    }
    lilvApi().lilv_state_free(state);
}
