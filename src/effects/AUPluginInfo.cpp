/*
 * Makes a catalogue entry from a plug-in's description, trying two fields for the maker's name.
 */
#include "effects/AUPluginInfo.h"

AUPluginInfo AUPluginInfo::from(const Lv2PluginDescription& d) {
    QString maker = !d.maker.isEmpty() ? d.maker : d.projectName;
    if (maker.isEmpty()) {
        maker = QStringLiteral("Unknown");
    }
    return AUPluginInfo{d.uri, d.name, maker, QImage(), d.x11Ui};
}
