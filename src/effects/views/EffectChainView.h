#pragma once

#include "effects/EffectSlotType.h"
#include "effects/views/AudioEffectsContext.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class AUPluginPickerView;
class EffectSlotView;
struct AUPluginInfo;

// The effects window's left column: "Effect Chain" over the eight positions in chain order. It
// carries every edit of the chain (add through the picker, remove, bypass, open a plug-in's
// panel, reorder by dragging one row onto another) and the window's selected position, and
// redraws whenever the chain changes. Main thread.
class EffectChainView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kDragMimeType = "text/plain";

    explicit EffectChainView(AudioEffectsContext context, QWidget* parent = nullptr);
    ~EffectChainView() override;

    std::optional<int> expandedSlotIndex() const { return expandedSlotIndex_; }
    void setExpandedSlotIndex(std::optional<int> index);
    std::optional<int> addingSlot() const { return addingSlot_; }
    std::optional<int> draggingIndex() const { return draggingIndex_; }

    EffectSlotView* row(int index) const;
    AUPluginPickerView* picker() const;

    // The row actions, also reached from the rows' buttons.
    void openPicker(int index);
    void closePicker();
    void removeSlot(int index);
    void toggleBypass(int index);
    void openPluginEditor(int index);
    void clickRow(int index);
    void selectBuiltIn(int index, EffectSlotType type);
    // The plug-in's slot at the position; the chain file is written once it runs in every engine.
    void insertPlugin(int index, const AUPluginInfo& info);

    // Drag and drop, split so that tests can drive each step: a row's drag starts, a drop arrives
    // on a row from a source, and the drag ends wherever it went.
    void beginDrag(int index);
    bool performDrop(int targetIndex, const QObject* source);
    void endDrag();

Q_SIGNALS:
    void expandedSlotIndexChanged();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void refreshRows();
    void startDrag(int index);
    bool isOwnRow(const QObject* source) const;
    int rowAt(const QPoint& position) const;

    AudioEffectsContext context_;
    std::vector<EffectSlotView*> rows_;
    QWidget* rowsBox_ = nullptr;
    std::optional<int> expandedSlotIndex_;
    std::optional<int> addingSlot_;
    std::optional<int> draggingIndex_;
    QPointer<QWidget> popup_;
    QPointer<AUPluginPickerView> picker_;
};
