// Decode throughput of a long FLAC file: our FlacDecoder through AudioDecoder against a bare libFLAC
// loop that does the least a player needs (samples to interleaved float). Aim: ours ≥ 0.9× raw.
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON
//         -DVELMORA_SANITIZE=OFF -DVELMORA_TESTS=OFF
//   cmake --build build/bench -j4 --target FlacDecodeBench
//   build/bench/bench/FlacDecodeBench
#include "audio/decoders/AudioDecoder.h"

#include <FLAC/stream_decoder.h>
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <vector>

namespace {

constexpr int kSeconds = 180;
constexpr int kRate = 44100;
// Counted in frames, not samples: a stereo buffer for one read holds 4096 * 2 = 8192 floats.
constexpr std::int64_t kBlock = 4096;

// Three minutes of stereo noise (the worst case for FLAC's predictor), made once per run.
const QString& longFlac() {
    // Declared before the path so that the folder exists when the lambda fills it, and it stays
    // until the process exits, so both benchmarks decode the same file.
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString wav = dir.filePath("long.wav");
        const QString flac = dir.filePath("long.flac");
        // The wav path replaces both %2 marks, as output of sox and input of flac; && keeps flac
        // from running when sox fails. With -R the noise is the same in each run, so results stay
        // comparable.
        const QString command =
            QStringLiteral("sox -D -R -r %1 -c 2 -n -b 16 '%2' synth %3 whitenoise vol 0.5 && "
                           "flac -s -f -o '%4' '%2'")
                .arg(kRate)
                .arg(wav)
                .arg(kSeconds)
                .arg(flac);
        if (std::system(command.toLocal8Bit().constData()) != 0)
            std::abort();
        return flac;
    }();
    return path;
}

void BM_AudioDecoderFlac(benchmark::State& state) {
    std::vector<float> buffer(kBlock * 2);
    std::int64_t frames = 0;
    for (auto _ : state) {
        // Opened anew in each iteration, so the cost of opening counts here as creating the
        // decoder does in the raw loop.
        auto decoder = AudioDecoder::open(longFlac());
        if (!decoder) {
            state.SkipWithError("open failed");
            return;
        }
        for (;;) {
            // Zero frames means the end of the file; a failed read leaves the loop in the same
            // way.
            auto got = decoder.value()->read(buffer.data(), kBlock);
            if (!got || got.value() == 0)
                break;
            frames += got.value();
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    // The total over all iterations, which kIsRate divides by the measured time; one full pass
    // adds 180 * 44100 = 7,938,000 frames.
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

struct RawSink {
    std::vector<float> interleaved;
    std::int64_t frames = 0;
};

// libFLAC calls this once per decoded block with one integer array per channel; the samples are
// scaled and woven into left, right, left, right order.
FLAC__StreamDecoderWriteStatus rawWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                        const FLAC__int32* const buffer[], void* data) {
    auto* sink = static_cast<RawSink*>(data);
    const unsigned channels = frame->header.channels;
    // Full scale becomes 1.0: at 16 bits the divisor is 1 << 15 = 32768, so -32768 gives -1.0 and
    // 16384 gives 0.5.
    const float scale = 1.0f / float(1u << (frame->header.bits_per_sample - 1));
    sink->interleaved.resize(frame->header.blocksize * channels);
    float* out = sink->interleaved.data();
    for (unsigned i = 0; i < frame->header.blocksize; ++i) {
        for (unsigned c = 0; c < channels; ++c)
            *out++ = float(buffer[c][i]) * scale;
    }
    sink->frames += frame->header.blocksize;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// Does nothing, but libFLAC refuses to initialise a decoder without an error callback.
void rawError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

void BM_RawLibFlac(benchmark::State& state) {
    // Shared by the iterations, so the vector's memory is reused after the first block and the
    // frame count keeps growing.
    RawSink sink;
    const QByteArray path = longFlac().toLocal8Bit();
    for (auto _ : state) {
        FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
        FLAC__stream_decoder_init_file(decoder, path.constData(), rawWrite, nullptr, rawError, &sink);
        FLAC__stream_decoder_process_until_end_of_stream(decoder);
        FLAC__stream_decoder_delete(decoder);
        benchmark::DoNotOptimize(sink.interleaved.data());
    }
    state.counters["frames/s"] = benchmark::Counter(double(sink.frames), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_RawLibFlac)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_AudioDecoderFlac)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK_MAIN();
