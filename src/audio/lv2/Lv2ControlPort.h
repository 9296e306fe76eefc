#pragma once

#include <QString>

#include <utility>
#include <vector>

// One control input of an LV2 plug-in, as the generic parameter view and scripts see it.
struct Lv2ControlPort {
    int portIndex = 0;
    QString symbol;
    QString name;
    float minimum = 0;
    float maximum = 1;
    float defaultValue = 0;
    bool toggled = false;
    bool integer = false;
    std::vector<std::pair<float, QString>> enumeration; // scale points
    QString unit;                                       // the unit's URI, or empty
    QString group;                                      // the port group's URI, or empty
};

// What the host knows of one installed plug-in.
struct Lv2PluginDescription {
    QString uri;
    QString name;
    QString maker;
    int audioInputs = 0;
    int audioOutputs = 0;
    std::vector<Lv2ControlPort> controls;
    // Empty when the host can run it as an effect; otherwise why not.
    QString unsupported;
};
