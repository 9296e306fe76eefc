#pragma once

#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <map>
#include <memory>
#include <set>

class AUPluginPanel;
class AUPluginSlot;
class AudioEngine;
class EffectChainManager;
struct Lv2PluginDescription;

// The plug-in editor panels, one per slot. A panel shows the plug-in's own X11 UI where that can
// be embedded, else the generic parameter view, and the "Plugin not loaded" placeholder when the
// slot has no instance in the given engine (or none at all without one). Panels speak to the slot
// only, so instances may come and go under them; a panel closes when its slot leaves the chain,
// and closing one saves the chain. Main thread.
class AUPluginWindowManager : public QObject {
    Q_OBJECT
public:
    static AUPluginWindowManager& shared();
    explicit AUPluginWindowManager(EffectChainManager& chain, QObject* parent = nullptr);
    ~AUPluginWindowManager() override;

    // An open panel of the slot is raised and nothing is asked again; while the slot's plug-in is
    // being looked up, a second call does nothing.
    // The panel opens beside `beside` (the effects window) where the screen has room, else centred.
    void openWindow(const std::shared_ptr<AUPluginSlot>& slot, const AudioEngine* engine,
                    QWidget* beside = nullptr);
    void showFallbackPanel(const std::shared_ptr<AUPluginSlot>& slot,
                           const Lv2PluginDescription* description);

    AUPluginPanel* panel(const QUuid& slotId) const;
    int panelCount() const { return int(openPanels_.size()); }
    bool isLookingUp(const QUuid& slotId) const { return pending_.contains(slotId); }

Q_SIGNALS:
    void panelShown(const QUuid& slotId);

private:
    void showPluginPanel(const std::shared_ptr<AUPluginSlot>& slot, const Lv2PluginDescription& description,
                         bool wasInChain);
    void record(AUPluginPanel* panel, bool inChain);
    bool inChain(const AUPluginSlot& slot) const;
    void closePanelsOfRemovedSlots();

    EffectChainManager& chain_;
    struct Open {
        QPointer<AUPluginPanel> panel;
        bool inChain = false; // closed once the slot leaves the chain
    };
    std::map<QUuid, Open> openPanels_;
    std::set<QUuid> pending_;
    QPointer<QWidget> beside_;
};
