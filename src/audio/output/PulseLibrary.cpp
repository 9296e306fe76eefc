#include "audio/output/PulseLibrary.h"

const Result<PulseLibrary>& PulseLibrary::load() {
    static const auto* loaded = new Result<PulseLibrary>(SharedLibrary::table<PulseLibrary>(
        QStringLiteral(VELMORA_PULSE_SONAME), QStringLiteral("Playing through PulseAudio"),
        [](const SharedLibrary& library, PulseLibrary& table) -> const char* {
            VELMORA_PULSE_SYMBOLS(VELMORA_LIBRARY_RESOLVE)
            return nullptr;
        }));
    return *loaded;
}
