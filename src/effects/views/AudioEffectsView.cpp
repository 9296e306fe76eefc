/*
 * Shows the chain in the left part of a splitter and one detail pane in a holder on the right.
 * When the chain view reports a new expanded position, showDetailPane has makeDetailPane build the
 * matching widget, retires the old pane and puts the new one into the holder's layout. The
 * built-in panes get references to the managers in the context, so those managers must outlive the
 * view.
 */
#include "effects/views/AudioEffectsView.h"

#include "effects/AUPluginSlot.h"
#include "effects/EffectChainManager.h"
#include "effects/views/DelayView.h"
#include "effects/views/EQView.h"
#include "effects/views/EffectChainView.h"
#include "effects/views/PitchSpeedView.h"
#include "effects/views/PluginSlotPane.h"
#include "effects/views/ReverbView.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QSplitter>
#include <QVBoxLayout>

// The chain view is built from context_, not from the parameter, which has been moved from by
// then; this relies on context_ and splitter_ being declared before chain_.
AudioEffectsView::AudioEffectsView(AudioEffectsContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), splitter_(new QSplitter(Qt::Horizontal, this)),
      chain_(new EffectChainView(context_, splitter_)), detailHolder_(new QWidget(splitter_)) {
    setObjectName(QStringLiteral("AudioEffectsView"));
    setFixedSize(kWidth, kHeight);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(splitter_);

    chain_->setMinimumWidth(kChainMinWidth);
    chain_->setMaximumWidth(kChainMaxWidth);
    detailHolder_->setMinimumWidth(kDetailMinWidth);
    auto* holder = new QVBoxLayout(detailHolder_);
    holder->setContentsMargins(0, 0, 0, 0);
    splitter_->addWidget(chain_);
    splitter_->addWidget(detailHolder_);
    splitter_->setChildrenCollapsible(false);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    // Starts at 240 for the chain and 460 for the pane, within the limits set above.
    splitter_->setSizes({kChainIdealWidth, kWidth - kChainIdealWidth});

    connect(chain_, &EffectChainView::expandedSlotIndexChanged, this, &AudioEffectsView::showDetailPane);
    // No selection signal has come yet, so the first pane is asked for by hand.
    showDetailPane();
}

std::optional<int> AudioEffectsView::expandedSlotIndex() const {
    return chain_->expandedSlotIndex();
}

// Builds the new pane before retiring the old one. The old pane is hidden at once, so the two are
// not seen together, and deleted from the event loop, so a handler of its own that is still
// running can finish.
void AudioEffectsView::showDetailPane() {
    QWidget* pane = makeDetailPane();
    if (detail_) {
        detail_->hide();
        detail_->deleteLater();
    }
    detail_ = pane;
    detailHolder_->layout()->addWidget(pane);
    pane->show();
}

QWidget* AudioEffectsView::makeDetailPane() {
    const std::optional<int> index = chain_->expandedSlotIndex();
    std::shared_ptr<EffectSlot> slot;
    // An index outside the chain is treated like no selection, which keeps the array access below
    // in range.
    if (index && *index >= 0 && *index < EffectChainManager::kSlotCount) {
        slot = context_.chain.effectSlots()[static_cast<std::size_t>(*index)];
    }
    if (!slot) {
        return makeNote(QStringLiteral("slider.horizontal.3"), QStringLiteral("Select an effect slot"), {},
                        QStringLiteral("NothingSelectedPane"));
    }
    switch (slot->slotType()) {
    case EffectSlotType::eq:
        return new EQView(context_.effects.eq, detailHolder_);
    case EffectSlotType::reverb:
        return new ReverbView(context_.effects.reverb, detailHolder_);
    case EffectSlotType::delay:
        return new DelayView(context_.effects.delay, detailHolder_);
    case EffectSlotType::timePitch:
        return new PitchSpeedView(context_.effects.pitchSpeed, detailHolder_);
    case EffectSlotType::auPlugin:
        break;
    }
    // The type alone does not prove the class: a plug-in position whose object is not an
    // AUPluginSlot gets the note instead of a pane.
    auto plugin = std::dynamic_pointer_cast<AUPluginSlot>(slot);
    if (!plugin) {
        return makeNote(QStringLiteral("puzzlepiece"), QStringLiteral("Open floating panel to edit"),
                        QStringLiteral("Click the plugin slot to open its UI window"),
                        QStringLiteral("PluginSlotPane"));
    }
    // Copied by value, because the callback runs long after the local index is gone.
    const int at = *index;
    return new PluginSlotPane(plugin, [this, at] { chain_->openPluginEditor(at); }, detailHolder_);
}

QWidget* AudioEffectsView::makeNote(const QString& symbol, const QString& text, const QString& caption,
                                    const QString& name) {
    auto* pane = new QWidget(detailHolder_);
    pane->setObjectName(name);
    auto* column = new QVBoxLayout(pane);
    column->setSpacing(8);
    // This stretch and the equal one at the end keep the icon and texts in the middle of the
    // pane's height.
    column->addStretch(1);
    auto* icon = new QLabel(pane);
    icon->setAlignment(Qt::AlignCenter);
    Symbols::apply(icon, symbol, 32, Theme::secondary(palette()));
    column->addWidget(icon);
    auto* label = new QLabel(text, pane);
    label->setObjectName(QStringLiteral("noteText"));
    label->setAlignment(Qt::AlignCenter);
    label->setFont(Theme::font(Theme::TextStyle::callout));
    Theme::useSecondaryText(label);
    column->addWidget(label);
    // Without a caption no label is made, so no empty line shifts the text off centre.
    if (!caption.isEmpty()) {
        auto* small = new QLabel(caption, pane);
        small->setObjectName(QStringLiteral("noteCaption"));
        small->setAlignment(Qt::AlignCenter);
        small->setFont(Theme::font(Theme::TextStyle::caption));
        Theme::useTertiaryText(small);
        column->addWidget(small);
    }
    column->addStretch(1);
    return pane;
}
