#pragma once

#include "audio/lv2/Lv2ControlPort.h"

#include <QWidget>

#include <memory>

class AUPluginSlot;
class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;

// One control input of a plug-in: its name, its value with the unit, and the control that writes
// it through the slot on every change (a slider; a combo box of the scale points for an
// enumeration; a check box for a switch). It never holds an instance: values reach whichever
// instances live now or later through the slot.
class AUParameterSlider : public QWidget {
    Q_OBJECT
public:
    // Slider positions across a port's range, for ports without whole steps.
    static constexpr int fineSteps = 10000;

    AUParameterSlider(std::shared_ptr<AUPluginSlot> slot, Lv2ControlPort port, QWidget* parent = nullptr);

    const Lv2ControlPort& port() const { return port_; }
    float value() const { return value_; }
    QString valueText() const;
    QSlider* slider() const { return slider_; }
    QComboBox* comboBox() const { return combo_; }
    QCheckBox* checkBox() const { return check_; }

    // Shows the slot's value when something else changed it.
    void refresh();

private:
    bool hasRange() const;
    bool wholeSteps() const;
    void build(QWidget* control);
    QWidget* makeControl();
    void write(float value);
    void show(float value);
    int sliderPosition(float value) const;
    float sliderValue(int position) const;

    const std::shared_ptr<AUPluginSlot> slot_;
    const Lv2ControlPort port_;
    float value_ = 0;
    QLabel* valueLabel_ = nullptr;
    QSlider* slider_ = nullptr;
    QComboBox* combo_ = nullptr;
    QCheckBox* check_ = nullptr;
};
