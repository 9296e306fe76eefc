/*
 * Fills the libpulse function table from the header's symbol list.
 */
#include "audio/output/PulseLibrary.h"

const Result<PulseLibrary>& PulseLibrary::load() {
    VELMORA_LIBRARY_LOAD(PulseLibrary, VELMORA_PULSE_SYMBOLS, VELMORA_PULSE_SONAME,
                         QStringLiteral("Playing through PulseAudio"));
}
