#pragma once

#include "audio/lv2/Lv2ControlPort.h"

#include <QTimer>
#include <QWidget>

#include <map>
#include <memory>

class AUPluginSlot;
class GenericAUParameterView;
class Lv2UiInstance;

// The floating editor of one plug-in slot: the plug-in's own X11 UI embedded in a native child
// window, the generic parameter view, or the "Plugin not loaded" placeholder. It speaks to the
// slot only, never to an instance. While shown, a 30 Hz tick lets an embedded UI draw and sends it
// each control value that changed (all of them at the first tick), or refreshes the generic view.
class AUPluginPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int fallbackWidth = 360;
    static constexpr int fallbackHeight = 320;
    static constexpr int tickMs = 33;

    enum class Content { placeholder, genericView, pluginUi };

    explicit AUPluginPanel(std::shared_ptr<AUPluginSlot> slot);
    ~AUPluginPanel() override;

    void showPlaceholder();
    void showGenericView(const std::vector<Lv2ControlPort>& ports);
    // False (after one log line) when the UI cannot be made; the caller shows the generic view.
    bool showPluginUi(const Lv2PluginDescription& description);
    // Beside the given window where the screen has room for it, else centred on the screen's free area.
    void present(const QWidget* beside = nullptr);
    // Where a panel of `size` goes next to `anchor` (frame geometries) within `available`: to the
    // right, else to the left, else over the anchor's right end, top edges aligned and kept on screen.
    static QPoint besidePosition(const QRect& anchor, const QSize& size, const QRect& available);
    static constexpr int besideGap = 8;
    // The slot left the chain: the UI goes first, then the window, without a save.
    void closeForRemoval();

    const std::shared_ptr<AUPluginSlot>& slot() const { return slot_; }
    Content content() const { return content_; }
    GenericAUParameterView* genericView() const { return generic_; }
    QWidget* uiContainer() const { return container_; }
    Lv2UiInstance* pluginUi() const { return ui_.get(); }

Q_SIGNALS:
    // The user closed the panel; it is deleted afterwards.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void tick();
    void setContent(QWidget* content, Content kind);
    void releaseUi();
    QSize uiSize() const;

    const std::shared_ptr<AUPluginSlot> slot_;
    Content content_ = Content::placeholder;
    QTimer ticker_;
    GenericAUParameterView* generic_ = nullptr;
    QWidget* container_ = nullptr;
    std::unique_ptr<Lv2UiInstance> ui_;
    std::vector<Lv2ControlPort> uiPorts_;
    std::map<int, float> sentToUi_; // by port index
    bool removing_ = false;
};
