#pragma once

#include "effects/views/EffectPaneFrame.h"

#include <QList>

class EffectControlRow;
class PitchSpeedManager;
class QPushButton;

// The built-in pitch and speed pane: pitch in whole semitones over two octaves each way, speed
// in steps of 0.05, and six speed buttons of which the one at the current rate is tinted.
class PitchSpeedView : public EffectPaneFrame {
    Q_OBJECT
public:
    static const QList<double>& speedPresets();

    explicit PitchSpeedView(PitchSpeedManager& pitchSpeed, QWidget* parent = nullptr);

    EffectControlRow* pitchRow() const { return pitch_; }
    EffectControlRow* speedRow() const { return speed_; }
    const QList<QPushButton*>& presetButtons() const { return presets_; }
    // The button shown tinted, or none.
    QPushButton* tintedPreset() const;

private:
    void refresh();

    PitchSpeedManager& pitchSpeed_;
    EffectControlRow* pitch_;
    EffectControlRow* speed_;
    QList<QPushButton*> presets_;
    QPushButton* tinted_ = nullptr;
};
