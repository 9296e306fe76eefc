#include "support/DecodedAudio.h"

#include "audio/decoders/AudioDecoder.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

namespace DecodedAudio {

std::vector<float> interleaved(const QString& path, int* channels) {
    Result<std::unique_ptr<AudioDecoder>> decoder = AudioDecoder::open(path);
    EXPECT_TRUE(decoder.ok()) << decoder.errorMessage().toStdString();
    std::vector<float> samples;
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
        samples.insert(samples.end(), block.begin(), block.begin() + *got * count);
    }
    return samples;
}

std::vector<float> firstChannel(const QString& path) {
    int channels = 1;
    const std::vector<float> all = interleaved(path, &channels);
    return SignalAnalysis::channel(all, channels, 0);
}

} // namespace DecodedAudio
