#pragma once

#include <cstddef>
#include <cstdint>

// Float samples as 16-bit ones, converted exactly as the sound server converts for a 16-bit sink
// (scaled by 2^15, rounded to the nearest, ties to even, clamped): a stream that hands such a sink
// these samples sounds the same as one that hands it floats, and a 16-bit file's samples come out
// as they are in the file.
class SixteenBitSamples {
public:
    // Output thread: neither locks nor allocates.
    static void fromFloat(const float* in, std::int16_t* out, std::size_t count) noexcept;
};
