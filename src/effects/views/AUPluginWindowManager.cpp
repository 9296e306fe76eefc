/*
 * Keeps one panel per slot id and decides what it shows. openWindow() raises a panel that is
 * already open, shows the placeholder when no instance lives, or has the plug-in described on a
 * background queue and goes on in showPluginPanel() on the main queue. Meanwhile pending_ holds
 * the slot's id; record() then enters the finished panel in openPanels_ and presents it. When the
 * chain's slots change, panels whose slot has left it are closed.
 */
#include "effects/views/AUPluginWindowManager.h"

#include "audio/engine/AudioEngine.h"
#include "audio/lv2/Lv2Node.h"
#include "audio/lv2/Lv2World.h"
#include "effects/AUPluginSlot.h"
#include "effects/EffectChainManager.h"
#include "effects/views/AUPluginPanel.h"
#include "shared/DispatchQueue.h"

#include <QGuiApplication>

// Made at the first call and never deleted, so its panels are not torn down during static
// destruction, when the application object may be gone.
AUPluginWindowManager& AUPluginWindowManager::shared() {
    static auto* manager = new AUPluginWindowManager(EffectChainManager::shared());
    return *manager;
}

AUPluginWindowManager::AUPluginWindowManager(EffectChainManager& chain, QObject* parent)
    : QObject(parent), chain_(chain) {
    connect(&chain_, &EffectChainManager::effectSlotsChanged, this,
            &AUPluginWindowManager::closePanelsOfRemovedSlots);
}

AUPluginWindowManager::~AUPluginWindowManager() {
    for (auto& [id, open] : openPanels_) {
        // Deleting directly sends no close event, so closed() is not emitted and the chain is not
        // saved.
        delete open.panel.data();
    }
}

AUPluginPanel* AUPluginWindowManager::panel(const QUuid& slotId) const {
    const auto it = openPanels_.find(slotId);
    return it == openPanels_.end() ? nullptr : it->second.panel.data();
}

bool AUPluginWindowManager::inChain(const AUPluginSlot& slot) const {
    for (const auto& placed : chain_.effectSlots()) {
        if (placed && placed->id() == slot.id()) {
            return true;
        }
    }
    return false;
}

void AUPluginWindowManager::openWindow(const std::shared_ptr<AUPluginSlot>& slot, const AudioEngine* engine,
                                       QWidget* beside) {
    // Kept for record(), which may run only after the lookup; the window given last is the one
    // used.
    beside_ = beside;
    if (AUPluginPanel* open = panel(slot->id())) {
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    // A second request during the lookup is dropped, or it would start another lookup and make a
    // second panel.
    if (pending_.contains(slot->id())) {
        return;
    }
    // Only whether an instance lives decides; the panel never keeps one.
    const bool live = engine ? slot->audioUnit(engine->key()) != nullptr : slot->anyAudioUnit() != nullptr;
    if (!live) {
        showFallbackPanel(slot, nullptr);
        return;
    }
    pending_.insert(slot->id());
    // Noted before the lookup, to tell a slot removed in the meantime from one that was never in
    // the chain.
    const bool wasInChain = inChain(*slot);
    // The shared pointer keeps the slot alive through the lookup, while the manager may go away
    // and is checked on the main queue, where widgets must be made. A failed lookup goes on with a
    // default description, so showPluginPanel() still clears pending_.
    DispatchQueue::global().async([self = QPointer<AUPluginWindowManager>(this), slot, wasInChain] {
        Lv2PluginDescription description =
            Lv2World::shared().describe(slot->lv2Uri()).value_or(Lv2PluginDescription{});
        DispatchQueue::main().async([self, slot, wasInChain, description = std::move(description)] {
            if (self) {
                self->showPluginPanel(slot, description, wasInChain);
            }
        });
    });
}

void AUPluginWindowManager::showPluginPanel(const std::shared_ptr<AUPluginSlot>& slot,
                                            const Lv2PluginDescription& description, bool wasInChain) {
    // Erased before any return, or the slot could not be opened again.
    pending_.erase(slot->id());
    const bool stillInChain = inChain(*slot);
    if (wasInChain && !stillInChain) {
        return; // removed while it was looked up
    }
    // Embedding needs an X server; a native Wayland session gets the generic view.
    if (!description.x11Ui || QGuiApplication::platformName() != QLatin1String("xcb")) {
        showFallbackPanel(slot, &description);
        return;
    }
    auto* panel = new AUPluginPanel(slot);
    if (!panel->showPluginUi(description)) {
        panel->showGenericView(description.controls);
    }
    record(panel, stillInChain);
}

// A null description means that no instance lives and gives the placeholder.
void AUPluginWindowManager::showFallbackPanel(const std::shared_ptr<AUPluginSlot>& slot,
                                              const Lv2PluginDescription* description) {
    auto* panel = new AUPluginPanel(slot);
    if (description) {
        panel->showGenericView(description->controls);
    } else {
        panel->showPlaceholder();
    }
    record(panel, inChain(*slot));
}

void AUPluginWindowManager::record(AUPluginPanel* panel, bool slotInChain) {
    const QUuid id = panel->slot()->id();
    if (AUPluginPanel* previous = this->panel(id)) {
        // Closing this way does not emit closed(), so replacing a panel neither erases the map
        // entry nor saves the chain.
        previous->closeForRemoval();
    }
    openPanels_[id] = Open{panel, slotInChain};
    connect(panel, &AUPluginPanel::closed, this, [this, id, panel] {
        // The entry is erased only if it still belongs to this panel, as another may have taken
        // its place under the same id.
        if (this->panel(id) == panel) {
            openPanels_.erase(id);
        }
        // What was set in the panel reaches the chain's files at once.
        chain_.saveChain();
    });
    panel->present(beside_);
    Q_EMIT panelShown(id);
}

void AUPluginWindowManager::closePanelsOfRemovedSlots() {
    for (auto it = openPanels_.begin(); it != openPanels_.end();) {
        AUPluginPanel* open = it->second.panel.data();
        // A panel whose slot was outside the chain when it was recorded is left open, whatever
        // happens to the chain.
        if (!open || (it->second.inChain && !inChain(*open->slot()))) {
            // The entry goes before the panel is closed, and erase() gives the next valid
            // position, so the loop does not depend on what closing sets off.
            it = openPanels_.erase(it);
            if (open) {
                open->closeForRemoval();
            }
        } else {
            ++it;
        }
    }
}
