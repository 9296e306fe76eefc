#pragma once

#include "effects/views/EffectPaneFrame.h"

#include <QPointer>
#include <QStringList>

#include <vector>

class EQBandSlider;
class EQManager;
class QComboBox;
class QLabel;
class SavePresetAlert;

// The ten-band equaliser's pane: the switch, the preset menu, "Save" (a named custom preset of
// the current curve) and "Reset" (the flat preset) above the band sliders with their dB scale.
// Everything is written into the shared manager at once.
class EQView : public EffectPaneFrame {
    Q_OBJECT
public:
    static const QStringList& bandLabels();

    explicit EQView(EQManager& eq, QWidget* parent = nullptr);

    QComboBox* presetMenu() const { return presets_; }
    QPushButton* saveButton() const { return save_; }
    EQBandSlider* band(int index) const;
    QLabel* valueLabel(int index) const;
    // The open "Save Preset" alert, or none.
    SavePresetAlert* saveAlert() const;
    void showSaveAlert();

private:
    QWidget* makeScale();
    void rebuildPresetMenu();
    void showSelectedPreset();
    void choosePreset(int row);
    void refreshBands();

    EQManager& eq_;
    QComboBox* presets_;
    QPushButton* save_;
    std::vector<EQBandSlider*> bands_;
    std::vector<QLabel*> values_;
    QPointer<SavePresetAlert> alert_;
};
