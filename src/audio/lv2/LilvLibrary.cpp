/*
 * Opens lilv as a table of functions and turns its nodes into QString, a null node giving a null
 * string.
 */
#include "audio/lv2/LilvLibrary.h"

const Result<LilvLibrary>& lilvLibrary() {
    VELMORA_LIBRARY_LOAD(LilvLibrary, VELMORA_LILV_SYMBOLS, VELMORA_LILV_SONAME,
                         QStringLiteral("LV2 plug-ins"));
}

const LilvLibrary& lilvApi() {
    return *lilvLibrary();
}

QString lilvText(const LilvNode* node) {
    return node ? QString::fromUtf8(lilvApi().lilv_node_as_string(node)) : QString();
}
