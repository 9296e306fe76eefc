/*
 * Ties four control rows, a switch and a reset button to one DelayManager. User input goes only to
 * the manager; its change signals then run refresh, which reads the whole state back into the
 * controls. The manager is therefore the single source of what the pane shows, and it must outlive
 * the pane.
 */
#include "effects/views/DelayView.h"

#include "effects/DelayManager.h"
#include "effects/views/EffectControlRow.h"
#include "effects/views/EffectValueText.h"
#include "ui/ToggleSwitch.h"

#include <QPushButton>
#include <QVBoxLayout>

DelayView::DelayView(DelayManager& delay, QWidget* parent)
    : EffectPaneFrame(QStringLiteral("Delay"), QStringLiteral("Delay"), parent), delay_(delay) {
    setObjectName(QStringLiteral("DelayView"));
    auto* rows = new QVBoxLayout(controlBlock());
    rows->setContentsMargins(20, 0, 20, 0);
    rows->setSpacing(12);
    // Time moves in 10 ms steps; the others are continuous, on a fine scale.
    time_ = new EffectControlRow(QStringLiteral("Time"), 0, 2, 200, 50, controlBlock());
    // The fourth argument is the number of steps over the range: 200 / 2000 makes 0.1 for the
    // feedback, 100 / 1000 makes 0.1 for the mix, and 22040 / 22040 makes 1 for the cut-off.
    feedback_ = new EffectControlRow(QStringLiteral("Feedback"), -100, 100, 2000, 50, controlBlock());
    mix_ = new EffectControlRow(QStringLiteral("Mix"), 0, 100, 1000, 50, controlBlock());
    cutoff_ = new EffectControlRow(QStringLiteral("LP Cutoff"), 10, 22050, 22040, 55, controlBlock());
    for (EffectControlRow* row : {time_, feedback_, mix_, cutoff_}) {
        rows->addWidget(row);
    }

    // With the manager as context object, each of these connections ends when either the control
    // or the manager is destroyed.
    connect(time_, &EffectControlRow::valueEdited, &delay_, [this](double v) { delay_.setDelayTime(v); });
    connect(feedback_, &EffectControlRow::valueEdited, &delay_,
            [this](double v) { delay_.setFeedback(float(v)); });
    connect(mix_, &EffectControlRow::valueEdited, &delay_,
            [this](double v) { delay_.setWetDryMix(float(v)); });
    connect(cutoff_, &EffectControlRow::valueEdited, &delay_,
            [this](double v) { delay_.setLowPassCutoff(float(v)); });
    connect(enabledSwitch(), &ToggleSwitch::clicked, &delay_, [this](bool on) { delay_.setEnabled(on); });
    connect(resetButton(), &QPushButton::clicked, &delay_, [this] { delay_.resetToDefaults(); });

    // The braced list compiles only while these signals share one signature; a signal with other
    // parameters needs a connect of its own.
    for (auto signal : {&DelayManager::delayTimeChanged, &DelayManager::feedbackChanged,
                        &DelayManager::wetDryMixChanged, &DelayManager::lowPassCutoffChanged}) {
        connect(&delay_, signal, this, &DelayView::refresh);
    }
    connect(&delay_, &DelayManager::isEnabledChanged, this, &DelayView::refresh);
    // The manager may already hold other values than the rows start with, and no signal announces
    // them.
    refresh();
}

// Rewrites every row whichever value changed. Both the position and the text come from the
// manager's getters, so if it stores something other than what was asked for, the row shows the
// stored value.
void DelayView::refresh() {
    showEnabled(delay_.isEnabled());
    time_->setValue(delay_.delayTime());
    time_->setValueText(EffectValueText::seconds(delay_.delayTime()));
    feedback_->setValue(delay_.feedback());
    feedback_->setValueText(EffectValueText::wholePercent(delay_.feedback()));
    mix_->setValue(delay_.wetDryMix());
    mix_->setValueText(EffectValueText::wholePercent(delay_.wetDryMix()));
    cutoff_->setValue(delay_.lowPassCutoff());
    cutoff_->setValueText(EffectValueText::cutoff(delay_.lowPassCutoff()));
}
