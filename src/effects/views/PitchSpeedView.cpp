/*
 * Connects the pitch and speed controls to the manager, which holds the values. An edit, a preset
 * button or the reset button only calls the manager's setters; its change signals then lead to
 * refresh, which writes the manager's state back into the widgets. The pane therefore keeps no
 * copy of pitch or rate, and changes made elsewhere reach it by the same path. Only the tinted
 * button is remembered, and it is worked out again on each refresh.
 */
#include "effects/views/PitchSpeedView.h"

#include "effects/PitchSpeedManager.h"
#include "effects/views/EffectControlRow.h"
#include "effects/views/EffectValueText.h"
#include "ui/PaletteFollower.h"
#include "ui/Theme.h"
#include "ui/ToggleSwitch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The order here is also the order of the buttons: refresh pairs button i with entry i of this
// list.
const QList<double>& PitchSpeedView::speedPresets() {
    static const QList<double> presets = {0.5, 0.75, 1.0, 1.25, 1.5, 2.0};
    return presets;
}

// Both rows and the preset buttons have to exist before the refresh at the end, because it uses
// them unchecked.
PitchSpeedView::PitchSpeedView(PitchSpeedManager& pitchSpeed, QWidget* parent)
    : EffectPaneFrame(QStringLiteral("Pitch/Speed"), QStringLiteral("Pitch / Speed"), parent),
      pitchSpeed_(pitchSpeed) {
    setObjectName(QStringLiteral("PitchSpeedView"));
    auto* groups = new QVBoxLayout(controlBlock());
    groups->setContentsMargins(20, 0, 20, 0);
    groups->setSpacing(16);

    auto* pitchGroup = new QVBoxLayout;
    pitchGroup->setSpacing(4);
    // Whole semitones: 48 positions of 100 cents.
    pitch_ = new EffectControlRow(QStringLiteral("Pitch"), -2400, 2400, 48, 50, controlBlock());
    pitchGroup->addWidget(pitch_);
    auto* caption = new QLabel(QStringLiteral("Semitones"), controlBlock());
    caption->setAlignment(Qt::AlignCenter);
    caption->setFont(Theme::font(Theme::TextStyle::caption2));
    Theme::useTertiaryText(caption);
    pitchGroup->addWidget(caption);
    groups->addLayout(pitchGroup);

    auto* speedGroup = new QVBoxLayout;
    speedGroup->setSpacing(4);
    // 0.25 ... 4.0 in steps of 0.05: 75 positions.
    speed_ = new EffectControlRow(QStringLiteral("Speed"), 0.25, 4.0, 75, 50, controlBlock());
    speedGroup->addWidget(speed_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    for (double preset : speedPresets()) {
        auto* button = new QPushButton(EffectValueText::speedPreset(preset), controlBlock());
        button->setFont(Theme::font(Theme::TextStyle::caption));
        // Inside a dialog a push button is auto-default, and Enter could then press a preset; this
        // turns that off.
        button->setAutoDefault(false);
        // The preset is captured by value because the loop variable is gone by the time of a
        // click. With the manager as the context object, the connection ends when either the
        // button or the manager is destroyed.
        connect(button, &QPushButton::clicked, &pitchSpeed_,
                [this, preset] { pitchSpeed_.setRate(float(preset)); });
        buttons->addWidget(button);
        // Appended in the order of speedPresets(), which the lookup by index in refresh relies on.
        presets_ << button;
    }
    buttons->addStretch(1);
    speedGroup->addLayout(buttons);
    groups->addLayout(speedGroup);

    connect(pitch_, &EffectControlRow::valueEdited, &pitchSpeed_,
            [this](double v) { pitchSpeed_.setPitch(float(v)); });
    connect(speed_, &EffectControlRow::valueEdited, &pitchSpeed_,
            [this](double v) { pitchSpeed_.setRate(float(v)); });
    connect(enabledSwitch(), &ToggleSwitch::clicked, &pitchSpeed_,
            [this](bool on) { pitchSpeed_.setEnabled(on); });
    // Reset returns to 0 cents and normal speed, and leaves the enabled state as it is.
    connect(resetButton(), &QPushButton::clicked, &pitchSpeed_, [this] {
        pitchSpeed_.setPitch(0);
        pitchSpeed_.setRate(1.0f);
    });
    connect(&pitchSpeed_, &PitchSpeedManager::pitchChanged, this, &PitchSpeedView::refresh);
    connect(&pitchSpeed_, &PitchSpeedManager::rateChanged, this, &PitchSpeedView::refresh);
    connect(&pitchSpeed_, &PitchSpeedManager::isEnabledChanged, this, &PitchSpeedView::refresh);
    // The chosen preset is tinted with the look's accent.
    PaletteFollower::onChange(this, QStringLiteral("presets"), [this] { refresh(); });
    // No change signal has reached the pane yet, so the manager's present state is read once here.
    refresh();
}

QPushButton* PitchSpeedView::tintedPreset() const {
    return tinted_;
}

// Reads everything from the manager whichever signal arrived, so the order of the signals does not
// matter. The pitch is held in cents: 300 puts the row at 300 and its text at "+3 st".
void PitchSpeedView::refresh() {
    showEnabled(pitchSpeed_.isEnabled());
    pitch_->setValue(pitchSpeed_.pitch());
    pitch_->setValueText(EffectValueText::semitones(pitchSpeed_.pitch()));
    speed_->setValue(pitchSpeed_.rate());
    speed_->setValueText(EffectValueText::rate(pitchSpeed_.rate()));
    // Cleared first, so that a rate near no preset, such as 1.1, leaves no button tinted.
    tinted_ = nullptr;
    for (int i = 0; i < presets_.size(); ++i) {
        QPushButton* button = presets_.at(i);
        // The test on the tinted button lets only the first match win, so at most one button is
        // tinted even if two presets lay within the tolerance.
        const bool active =
            !tinted_ && EffectValueText::isSpeedPresetActive(speedPresets().at(i), pitchSpeed_.rate());
        // Each button starts from a fresh copy of the pane's palette, which removes the accent
        // from a button that was tinted before.
        QPalette p = palette();
        if (active) {
            tinted_ = button;
            p.setColor(QPalette::Button, Theme::accent(palette()));
            p.setColor(QPalette::ButtonText, palette().color(QPalette::HighlightedText));
        }
        button->setPalette(p);
        button->setProperty("tinted", active);
    }
}
