#pragma once

#include "audio/lv2/Lv2ControlPort.h"

#include <QHash>
#include <QImage>
#include <QString>

#include <optional>

// One installed effect plug-in of the catalogue, known by its URI. Its X11 UI, when it has one the
// host can embed, comes with it, so a panel needs no look-up of its own.
struct AUPluginInfo {
    QString id; // the plug-in's URI
    QString name;
    QString manufacturerName;
    QImage icon; // always null: LV2 plug-ins carry no icon
    std::optional<Lv2UiDescription> x11Ui;

    // The author, else the project's name, else "Unknown".
    static AUPluginInfo from(const Lv2PluginDescription& description);

    friend bool operator==(const AUPluginInfo& a, const AUPluginInfo& b) { return a.id == b.id; }
};

inline size_t qHash(const AUPluginInfo& info, size_t seed = 0) {
    return qHash(info.id, seed);
}
