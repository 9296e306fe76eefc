/*
 * Opens a plug-in's X11 editor through suil and carries control values both ways. create()
 * prepares the options and callbacks, then instantiates the UI inside the parent window. From then
 * on the UI's writes arrive through writePort() and write() at the writeControl callback, while
 * portEvent() sends the host's values to the UI. idle() has to be called regularly for a UI that
 * offers the idle interface, as that is where it handles its events.
 */
#include "audio/lv2/Lv2UiInstance.h"

#include "audio/lv2/Lv2World.h"
#include "platform/SharedLibrary.h"

#include <lv2/atom/atom.h>
#include <lv2/parameters/parameters.h>

#include <suil/suil.h>

#include <QFile>

#include <set>

namespace {

// clang-format off
#define VELMORA_SUIL_SYMBOLS(X) \
    X(suil_host_new) X(suil_host_free) X(suil_instance_new) X(suil_instance_free) \
    X(suil_instance_get_widget) X(suil_instance_get_handle) X(suil_instance_port_event) \
    X(suil_instance_extension_data)
// clang-format on

struct SuilLibrary {
    // The loader takes the same symbol list as these members, so a further suil function is added
    // to the list alone.
    VELMORA_SUIL_SYMBOLS(VELMORA_LIBRARY_MEMBER)
};

// suil, opened when the first plug-in UI is shown, not at every start.
const Result<SuilLibrary>& suilLibrary() {
    VELMORA_LIBRARY_LOAD(SuilLibrary, VELMORA_SUIL_SYMBOLS, VELMORA_SUIL_SONAME,
                         QStringLiteral("Plug-in editors"));
}

// Float writes to control ports; other protocols (atoms, events) are not taken.
void writePort(SuilController controller, uint32_t port, uint32_t size, uint32_t protocol,
               const void* buffer) {
    // Protocol 0 is LV2's plain float write; the size and null checks come before the buffer is
    // read as a float.
    if (protocol == 0 && size == sizeof(float) && buffer) {
        static_cast<Lv2UiInstance*>(controller)->write(int(port), *static_cast<const float*>(buffer));
    }
}

// A UI's library stays loaded once used, as our other libraries do: UI toolkits inside plug-ins
// leave handlers and caches behind that a later unload would leave dangling.
void keepLoaded(const QString& binary) {
    static std::set<QString> kept; // main thread
    // Only a successful open is recorded, so a library that failed to open is tried again next
    // time.
    if (!kept.contains(binary) && SharedLibrary::open(binary, QStringLiteral("The plug-in's editor"))) {
        kept.insert(binary);
    }
}

} // namespace

Result<std::unique_ptr<Lv2UiInstance>> Lv2UiInstance::create(const QString& pluginUri,
                                                             const Lv2UiDescription& ui,
                                                             std::uintptr_t parentWindow, double sampleRate,
                                                             Callbacks callbacks) {
    using R = Result<std::unique_ptr<Lv2UiInstance>>;
    if (!suilLibrary()) {
        return R::failure(suilLibrary().error().message);
    }
    const SuilLibrary& suil = *suilLibrary();
    // The object is on the heap before anything points into it: the options, the resize handle and
    // suil's controller all hold addresses inside it, which stay valid when the unique_ptr moves.
    std::unique_ptr<Lv2UiInstance> made(new Lv2UiInstance());
    Lv2UiInstance& in = *made;
    // The UI may ask for a size or write a port while it is being instantiated, so the callbacks
    // must be in place before suil_instance_new().
    in.callbacks_ = std::move(callbacks);
    in.sampleRate_ = float(sampleRate);
    Lv2UridMap& urids = Lv2World::shared().uridMap();
    const LV2_URID floatType = urids.map(LV2_ATOM__Float);
    in.options_ = {
        {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_PARAMETERS__sampleRate), sizeof(float), floatType,
         &in.sampleRate_},
        {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_UI__updateRate), sizeof(float), floatType, &in.updateRate_},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    in.resize_.handle = &in;
    in.resize_.ui_resize = [](LV2UI_Feature_Handle handle, int width, int height) {
        auto* self = static_cast<Lv2UiInstance*>(handle);
        // The size is kept as well as passed on, so the requested width and height can be read
        // after create() even without a resize callback.
        self->width_ = width;
        self->height_ = height;
        if (self->callbacks_.resize) {
            self->callbacks_.resize(width, height);
        }
        return 0;
    };
    const LV2_Feature map{LV2_URID__map, urids.mapFeature()};
    const LV2_Feature unmap{LV2_URID__unmap, urids.unmapFeature()};
    const LV2_Feature options{LV2_OPTIONS__options, in.options_.data()};
    const LV2_Feature parent{LV2_UI__parent, reinterpret_cast<void*>(parentWindow)};
    const LV2_Feature resize{LV2_UI__resize, &in.resize_};
    const LV2_Feature idle{LV2_UI__idleInterface, nullptr};
    const LV2_Feature* features[] = {&map, &unmap, &options, &parent, &resize, &idle, nullptr};
    keepLoaded(ui.binaryPath);
    // Only port writes are wired up; the UI gets no port index lookup and no subscriptions from
    // this host.
    in.host_ = suil.suil_host_new(writePort, nullptr, nullptr, nullptr);
    // LV2 passes a UI its bundle path with the trailing separator, so that file names can be
    // appended directly.
    const QByteArray bundle = QFile::encodeName(ui.bundlePath + QLatin1Char('/'));
    // The container and UI types are both X11, so suil need not wrap the UI in another toolkit's
    // widget.
    in.instance_ = suil.suil_instance_new(in.host_, &in, LV2_UI__X11UI, pluginUri.toUtf8().constData(),
                                          ui.uri.toUtf8().constData(), LV2_UI__X11UI, bundle.constData(),
                                          QFile::encodeName(ui.binaryPath).constData(), features);
    // On failure `made` goes out of scope, and its destructor frees the host that was already
    // created.
    if (!in.instance_) {
        return R::failure(QStringLiteral("The editor of %1 could not be opened").arg(pluginUri));
    }
    // Null when the UI has no idle interface; idle() then has nothing to call.
    in.idle_ = static_cast<const LV2UI_Idle_Interface*>(
        suil.suil_instance_extension_data(in.instance_, LV2_UI__idleInterface));
    return made;
}

Lv2UiInstance::~Lv2UiInstance() {
    if (!suilLibrary()) {
        return;
    }
    // The instance was made with the host and must be freed before it.
    if (instance_) {
        suilLibrary()->suil_instance_free(instance_);
    }
    if (host_) {
        suilLibrary()->suil_host_free(host_);
    }
}

std::uintptr_t Lv2UiInstance::window() const {
    // For an X11 UI the widget pointer is really the window's number, hence the cast to an
    // integer.
    return reinterpret_cast<std::uintptr_t>(suilLibrary()->suil_instance_get_widget(instance_));
}

void Lv2UiInstance::write(int portIndex, float value) {
    if (callbacks_.writeControl) {
        callbacks_.writeControl(portIndex, value);
    }
}

void Lv2UiInstance::portEvent(int portIndex, float value) {
    suilLibrary()->suil_instance_port_event(instance_, uint32_t(portIndex), sizeof(float), 0, &value);
}

bool Lv2UiInstance::idle() {
    // The UI returns non-zero once it wants to close, which becomes false here; a UI without the
    // interface keeps reporting true.
    return !idle_ || idle_->idle(suilLibrary()->suil_instance_get_handle(instance_)) == 0;
}
