#pragma once

#include "audio/lv2/Lv2ControlPort.h"

#include <QWidget>

#include <memory>
#include <vector>

class AUParameterSlider;
class AUPluginSlot;

// The editor of a plug-in shown when its own UI cannot be embedded: one row per control input in
// port order (groups add no heading), each writing the slot on every change. Made with the slot
// and its ports (read off the main thread), never with an instance. Without ports: "No UI
// available".
class GenericAUParameterView : public QWidget {
    Q_OBJECT
public:
    GenericAUParameterView(std::shared_ptr<AUPluginSlot> slot, const std::vector<Lv2ControlPort>& ports,
                           QWidget* parent = nullptr);

    // |v| >= 1000 "%.0f", >= 10 "%.1f", else (and when not a number) "%.2f".
    static QString formattedValue(double value);
    // The symbol of a unit of the LV2 units vocabulary (dB, kHz, ct, semi...); empty for any other.
    static QString unitSymbol(const QString& unitUri);

    const std::vector<AUParameterSlider*>& rows() const { return rows_; }
    // Shows values changed elsewhere (a script, the plug-in's own UI); the panel calls it each tick.
    void refresh();

private:
    void showNoParameters();

    std::vector<AUParameterSlider*> rows_;
};
