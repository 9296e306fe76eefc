/*
 * Lays out the header and the control block that effect panes build on, and shows whether the
 * effect is on. Subclasses add header items and controls, then call showEnabled whenever the state
 * changes; nothing here reacts to the switch by itself.
 */
#include "effects/views/EffectPaneFrame.h"

#include "ui/PaletteFollower.h"
#include "ui/Theme.h"
#include "ui/ToggleSwitch.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

EffectPaneFrame::EffectPaneFrame(const QString& switchLabel, const QString& title, QWidget* parent)
    : QWidget(parent), switch_(new ToggleSwitch(switchLabel, this)), title_(new QLabel(title, this)),
      header_(new QHBoxLayout), block_(new QWidget(this)), dim_(new QGraphicsOpacityEffect(block_)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(16);
    header_->setContentsMargins(16, 0, 16, 0);
    header_->setSpacing(12);
    header_->addWidget(switch_);
    title_->setFont(Theme::font(Theme::TextStyle::headline));
    header_->addWidget(title_);
    header_->addStretch(1);
    reset_ = headerButton(QStringLiteral("Reset"));
    header_->addWidget(reset_);
    column->addLayout(header_);
    column->addWidget(block_);
    column->addStretch(1);
    // The opacity is set once; showEnabled only turns the effect on and off, which is also what
    // isBlockDimmed reads.
    dim_->setOpacity(kOffOpacity);
    block_->setGraphicsEffect(dim_);
}

bool EffectPaneFrame::isBlockDimmed() const {
    return dim_->isEnabled();
}

void EffectPaneFrame::showEnabled(bool enabled) {
    if (switch_->isChecked() != enabled) {
        switch_->setChecked(enabled);
    }
    const QColor titleColour = enabled ? palette().color(QPalette::WindowText) : Theme::secondary(palette());
    // Compared first, so repeated calls with the same state don't restyle the title.
    if (title_->palette().color(QPalette::WindowText) != titleColour) {
        PaletteFollower::useTextColour(title_, titleColour);
    }
    dim_->setEnabled(!enabled);
    // The block itself stays enabled; only pointer input is held off.
    block_->setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
}

void EffectPaneFrame::insertHeaderItem(QWidget* item) {
    // Each item lands directly before "Reset", so several appear in the order they were added.
    header_->insertWidget(header_->indexOf(reset_), item);
}

QPushButton* EffectPaneFrame::headerButton(const QString& text) {
    auto* button = new QPushButton(text, this);
    button->setFont(Theme::font(Theme::TextStyle::callout));
    // Keeps Return in a dialog from pressing a header button.
    button->setAutoDefault(false);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}
