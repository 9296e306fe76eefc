#pragma once

#include "effects/views/AudioEffectsContext.h"

#include <QWidget>

#include <optional>

class EffectChainView;
class QSplitter;

// The whole content of the "Audio Effects" window: the chain on the left and, on the right, the
// editor of the selected position (a built-in effect's pane, a note for a plug-in, or a prompt).
// The pane is chosen again only when the selection changes, not when the chain does.
class AudioEffectsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 700;
    static constexpr int kHeight = 400;
    static constexpr int kChainMinWidth = 220;
    static constexpr int kChainIdealWidth = 240;
    static constexpr int kChainMaxWidth = 280;
    static constexpr int kDetailMinWidth = 380;

    explicit AudioEffectsView(AudioEffectsContext context, QWidget* parent = nullptr);

    std::optional<int> expandedSlotIndex() const;
    EffectChainView* chainView() const { return chain_; }
    QSplitter* splitter() const { return splitter_; }
    // The pane on the right now: "EQView", "ReverbView", "DelayView", "PitchSpeedView",
    // "PluginSlotPane" or "NothingSelectedPane" as its object name.
    QWidget* detailPane() const { return detail_; }

private:
    void showDetailPane();
    QWidget* makeDetailPane();
    QWidget* makeNote(const QString& symbol, const QString& text, const QString& caption,
                      const QString& name);

    AudioEffectsContext context_;
    QSplitter* splitter_;
    EffectChainView* chain_;
    QWidget* detailHolder_;
    QWidget* detail_ = nullptr;
};
