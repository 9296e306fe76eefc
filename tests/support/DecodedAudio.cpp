/*
 * Decodes audio through AudioDecoder into float samples for tests. interleaved opens a file and
 * reads until the end or the first error, and firstChannel picks channel 0 from its result.
 * readFrames works on a decoder the caller has opened and also returns the error.
 */
#include "support/DecodedAudio.h"

#include "audio/decoders/AudioDecoder.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

namespace DecodedAudio {

std::vector<float> interleaved(const QString& path, int* channels) {
    Result<std::unique_ptr<AudioDecoder>> decoder = AudioDecoder::open(path);
    EXPECT_TRUE(decoder.ok()) << decoder.errorMessage().toStdString();
    std::vector<float> samples;
    // EXPECT_TRUE records the failure but does not leave the function.
    if (!decoder) {
        return samples;
    }
    const int count = (*decoder)->info().channels;
    if (channels) {
        *channels = count;
    }
    constexpr std::int64_t kBlockFrames = 4096;
    std::vector<float> block(static_cast<std::size_t>(kBlockFrames * count));
    for (;;) {
        Result<std::int64_t> got = (*decoder)->read(block.data(), kBlockFrames);
        if (!got || *got == 0) {
            break;
        }
        // read counts frames, the vector samples. A short read leaves old samples in the rest of
        // the block, so only this part is taken.
        samples.insert(samples.end(), block.begin(), block.begin() + *got * count);
    }
    return samples;
}

std::vector<float> firstChannel(const QString& path) {
    // Keeps this value when the file cannot be opened.
    int channels = 1;
    const std::vector<float> all = interleaved(path, &channels);
    return SignalAnalysis::channel(all, channels, 0);
}

Read readFrames(AudioDecoder& decoder, std::int64_t block, std::int64_t atLeast) {
    Read out;
    const int channels = decoder.info().channels;
    std::vector<float> buffer(std::size_t(block * channels));
    do {
        auto got = decoder.read(buffer.data(), block);
        if (!got) {
            out.error = got.errorMessage();
            break;
        }
        if (got.value() == 0)
            break;
        out.samples.insert(out.samples.end(), buffer.begin(), buffer.begin() + got.value() * channels);
    } while (std::int64_t(out.samples.size()) / channels < atLeast);
    return out;
}

} // namespace DecodedAudio
