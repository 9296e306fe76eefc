#pragma once

#include <QString>

#include <optional>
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
    bool enumerated = false; // lv2:enumeration: only the scale points are meaningful values
    std::vector<std::pair<float, QString>> enumeration; // scale points
    QString unit;                                       // the unit's URI, or empty
    QString group;                                      // the port group's URI, or empty
};

// A plug-in's own editor that the host can embed: an X11 UI whose required features it offers.
struct Lv2UiDescription {
    QString uri;
    QString binaryPath;
    QString bundlePath;
};

// What the host knows of one installed plug-in.
struct Lv2PluginDescription {
    QString uri;
    QString name;
    QString maker;       // the author only
    QString projectName; // the name of the plug-in's project, when it names one
    QString bundlePath;  // the folder the plug-in was found in
    int audioInputs = 0;
    int audioOutputs = 0;
    std::vector<Lv2ControlPort> controls;
    // Empty when the host can run it as an effect; otherwise why not.
    QString unsupported;
    std::optional<Lv2UiDescription> x11Ui;
};
