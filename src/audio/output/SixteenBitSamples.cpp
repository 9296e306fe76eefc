#include "audio/output/SixteenBitSamples.h"

#include <cmath>

void SixteenBitSamples::fromFloat(const float* in, std::int16_t* out, std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        // lrint rounds in the default mode, to the nearest with ties to even, as the server does.
        const long scaled = std::lrint(in[i] * 32768.0f);
        out[i] = static_cast<std::int16_t>(scaled < -32768 ? -32768 : (scaled > 32767 ? 32767 : scaled));
    }
}
