// CPU of the effect chain per second of audio, rendering 60 s of 44.1 kHz stereo offline in
// blocks of 512 frames, side by side in one run:
//   (a) the four built-ins present but off or neutral, against no chain;
//   (b) equaliser (ten bands non-zero), delay and reverb on, against sox doing the same work;
//   (c) (b) plus pitch +200 cents at rate 1.25, against Rubber Band alone on the same audio;
//   (d) all eight positions filled (four built-ins off, two swh "amp", mda "Stereo", mda "Delay"),
//       against running the same plug-in instances directly.
// EFFECT_BENCH_SECONDS shortens the audio.
#include "audio/effects/RubberBandStretch.h"
#include "audio/engine/AudioEngine.h"
#include "audio/engine/AudioMixerNode.h"
#include "audio/engine/RenderPlan.h"
#include "audio/lv2/Lv2Instance.h"
#include "audio/lv2/Lv2World.h"
#include "effects/AUPluginSlot.h"
#include "effects/DelayManager.h"
#include "effects/EQManager.h"
#include "effects/EffectChainManager.h"
#include "effects/PitchSpeedManager.h"
#include "effects/ReverbManager.h"
#include "shared/Preferences.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <numbers>

namespace {

constexpr double kRate = 44100;
constexpr int kBlock = 512;
const AudioFormat kStereo = AudioFormat::float32(kRate, 2);

// Counts only the calling thread. The render loops below run on the main thread, so work done
// meanwhile on other threads does not enter their figures.
double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

// The system adds a child's time to this total only after the child has ended and been waited for,
// so a difference is meaningful only around a call that blocks until the process is finished.
double childrenCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Music-like test audio: a few partials with a slow tremolo and a little noise.
std::vector<float> makeAudio(double seconds) {
    std::vector<float> out(static_cast<std::size_t>(seconds * kRate) * 2);
    std::uint32_t noise = 1;
    for (std::size_t f = 0; f < out.size() / 2; ++f) {
        const double t = double(f) / kRate;
        // Unsigned overflow wraps, so this generator gives the same noise on every run. The upper
        // 24 bits are scaled to 0 to 1, shifted to be centred on zero and reduced to at most 0.01
        // either way.
        noise = noise * 1664525u + 1013904223u;
        const double n = (double(noise >> 8) / double(1 << 24) - 0.5) * 0.02;
        // The tremolo acts on the third partial only, swinging it between 0 and 0.1. The sum stays
        // within 0.4, or 0.41 with the noise, well below full scale.
        const double v = 0.2 * std::sin(2 * std::numbers::pi * 220 * t) +
                         0.1 * std::sin(2 * std::numbers::pi * 1330 * t) +
                         0.05 * std::sin(2 * std::numbers::pi * 5100 * t) * (1 + std::sin(t * 3));
        out[f * 2] = static_cast<float>(v + n);
        // The right channel is quieter and carries the noise inverted, so the two channels differ.
        out[f * 2 + 1] = static_cast<float>(v * 0.9 - n);
    }
    return out;
}

// Plays the audio from memory, then silence.
class MemorySource : public AudioNode {
public:
    // Keeps a reference, not a copy, so the audio must outlive the node.
    explicit MemorySource(const std::vector<float>& audio)
        : AudioNode(QStringLiteral("memory")), audio_(audio) {}
    int numberOfInputs() const override { return 0; }
    void render(AudioRenderContext&, float* out, int frames) noexcept override {
        // The position counts interleaved floats, not frames. Running past the end is expected,
        // because the render loop asks for whole blocks: 60 s is 2,646,000 frames, so the last of
        // 5168 blocks ends in 16 frames of silence.
        for (int i = 0; i < frames * 2; ++i) {
            out[i] = position_ < audio_.size() ? audio_[position_++] : 0.0f;
        }
    }

private:
    const std::vector<float>& audio_;
    std::size_t position_ = 0;
};

// The declaration order matters: the managers are built on the preferences, the preferences on a
// file in the directory, and the chain on the four managers. One Setup serves all the
// measurements, so a setting made for one stays in force until it is changed.
struct Setup {
    QTemporaryDir dir;
    Preferences prefs{dir.filePath("prefs.json"), 5};
    EQManager eq{prefs};
    ReverbManager reverb{prefs};
    DelayManager delay{prefs};
    PitchSpeedManager pitch{prefs};
    EffectChainManager chain{EffectChainManager::Dependencies{BuiltInEffects{eq, reverb, delay, pitch},
                                                              EffectChainConfig(dir.path())}};
};

// ms of CPU per second of audio for rendering the audio through the engine.
double renderCost(const std::vector<float>& audio, Setup* setup, bool plugins) {
    // A new engine and source per call start each measurement from the beginning of the audio. A
    // null setup connects the source straight to the mixer, which gives the baseline without a
    // chain.
    auto engine = AudioEngine::create();
    auto source = std::make_shared<MemorySource>(audio);
    engine->attach(source);
    if (!setup) {
        engine->connect(*source, engine->mainMixerNode(), kStereo);
    } else {
        setup->chain.registerEngine(engine);
        if (plugins) {
            // The completion sets the flag, and events are processed until it does, so the chain
            // is fully attached before the clock starts. The flag is a local captured by
            // reference, which is another reason not to leave this block early.
            bool done = false;
            setup->chain.attachEffectsAsync(engine, source, kStereo, [&](const auto&) { done = true; });
            while (!done) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
        } else {
            setup->chain.attachEffects(*engine, source, kStereo);
        }
    }
    const auto frames = static_cast<std::int64_t>(audio.size() / 2);
    std::vector<float> out(kBlock * 2);
    // Taken after attaching, so loading and connecting effects is not counted.
    const double start = threadCpuSeconds();
    for (std::int64_t done = 0; done < frames; done += kBlock) {
        engine->render(out.data(), kBlock);
    }
    // CPU milliseconds divided by seconds of audio: 0.3 s of CPU for 60 s of audio gives 5 ms/s.
    const double cost = (threadCpuSeconds() - start) * 1000 / (double(frames) / kRate);
    // The chain outlives this engine, so it has to let go of it here before the next call brings a
    // new one.
    if (setup) {
        setup->chain.removeEngine(*engine);
        setup->chain.detachEffects(*engine);
    }
    return cost;
}

QString writeWav(const QTemporaryDir& dir, const std::vector<float>& audio) {
    const QString raw = dir.filePath("audio.f32");
    QFile file(raw);
    file.open(QIODevice::WriteOnly);
    file.write(reinterpret_cast<const char*>(audio.data()),
               static_cast<qint64>(audio.size() * sizeof(float)));
    // Closing writes out what is still buffered, so sox finds the complete file.
    file.close();
    const QString wav = dir.filePath("audio.wav");
    QProcess::execute("sox", {"-t", "f32", "-r", "44100", "-c", "2", raw, "-b", "16", wav});
    return wav;
}

// The null output -n makes sox process the audio without encoding or writing a result.
double soxCost(const QString& wav, double seconds) {
    QStringList args{wav, "-n"};
    // Ten bands, one octave wide, each raised by 3 dB, so that none of them is neutral.
    for (int hz : {32, 64, 125, 250, 500, 1000, 2000, 4000, 8000, 16000}) {
        args << "equalizer" << QString::number(hz) << "1o"
             << "3";
    }
    args << "echo"
         << "0.8"
         << "0.7"
         << "500"
         << "0.5"
         << "reverb"
         << "50";
    // The WAV file was written by a sox process that has already ended, so its time is in this
    // starting value and drops out of the difference.
    const double before = childrenCpuSeconds();
    QProcess::execute("sox", args);
    return (childrenCpuSeconds() - before) * 1000 / seconds;
}

double rubberBandCost(const std::vector<float>& audio) {
    RubberBandStretch stretch(kRate, 2, kMaxRenderFrames);
    // 200 cents is a sixth of an octave, a frequency factor of about 1.122.
    stretch.setPitchScale(std::exp2(200.0 / 1200));
    // The ratio is output length to input length, so playing at 1.25 means 0.8: 60 s of input
    // becomes about 48 s.
    stretch.setTimeRatio(1 / 1.25);
    std::vector<float> left(kMaxRenderFrames), right(kMaxRenderFrames);
    // The same two buffers carry the input and then receive the output. That works because
    // process() is done with the input before retrieve() overwrites it, and the next round fills
    // them afresh.
    float* in[] = {left.data(), right.data()};
    const std::size_t frames = audio.size() / 2;
    const double start = threadCpuSeconds();
    std::size_t produced = 0;
    for (std::size_t pos = 0; pos < frames;) {
        // Feeds what the stretcher asks for, but at least one frame, so that the loop advances
        // even when it asks for none, at most 1024, and never more than is left.
        const std::size_t n =
            std::min<std::size_t>(std::clamp<std::size_t>(stretch.samplesRequired(), 1, 1024), frames - pos);
        for (std::size_t i = 0; i < n; ++i) {
            left[i] = audio[(pos + i) * 2];
            right[i] = audio[(pos + i) * 2 + 1];
        }
        stretch.process(in, n);
        pos += n;
        // Drained after each input block, so output does not pile up and produced counts what was
        // retrieved.
        while (stretch.available() > 0) {
            produced += stretch.retrieve(
                in, std::min<std::size_t>(std::size_t(stretch.available()), kMaxRenderFrames));
        }
    }
    // Per second of output audio, as the chain's figure is.
    return (threadCpuSeconds() - start) * 1000 / (double(produced) / kRate);
}

const char* const kPlugins[] = {
    "http://plugin.org.uk/swh-plugins/amp", "http://plugin.org.uk/swh-plugins/amp",
    "http://drobilla.net/plugins/mda/Stereo", "http://drobilla.net/plugins/mda/Delay"};

// Runs the plug-ins one after another with no engine or chain around them. If one cannot be
// created the result is NAN, which then shows in the printed figures of (d).
double bareLv2Cost(const std::vector<float>& audio) {
    std::vector<std::unique_ptr<Lv2Instance>> instances;
    for (const char* uri : kPlugins) {
        auto made = Lv2World::shared().instantiate(uri, kRate, 2, kMaxRenderFrames);
        if (!made) {
            std::printf("cannot instantiate %s: %s\n", uri, qPrintable(made.errorMessage()));
            return NAN;
        }
        instances.push_back(std::move(made).value());
    }
    // Two buffers take turns: a plug-in reads a and writes b, and the swap makes its output the
    // next one's input. Swapping vectors exchanges pointers and copies no samples.
    std::vector<float> a(kBlock * 2), b(kBlock * 2);
    const std::size_t frames = audio.size() / 2;
    const double start = threadCpuSeconds();
    for (std::size_t pos = 0; pos + kBlock <= frames; pos += kBlock) {
        std::copy_n(audio.begin() + static_cast<std::ptrdiff_t>(pos * 2), kBlock * 2, a.begin());
        for (auto& instance : instances) {
            instance->process(a.data(), b.data(), kBlock);
            std::swap(a, b);
        }
    }
    return (threadCpuSeconds() - start) * 1000 / (double(frames) / kRate);
}

// Even bands get -2 and odd bands 3, so each of the ten has work to do. The settings remain in the
// Setup, and the pitch measurement builds on them.
void switchOnEqDelayReverb(Setup& s) {
    for (int band = 0; band < 10; ++band) {
        s.eq.setGain(band, band % 2 ? 3.0f : -2.0f);
    }
    s.eq.setEnabled(true);
    s.delay.setEnabled(true);
    s.reverb.setPresetIndex(4);
    s.reverb.setEnabled(true);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bool ok = false;
    double seconds = qEnvironmentVariable("EFFECT_BENCH_SECONDS").toDouble(&ok);
    if (!ok || seconds <= 0) {
        seconds = 60;
    }
    const std::vector<float> audio = makeAudio(seconds);
    Setup setup; // no chain file: the four built-ins, bypassed
    QTemporaryDir work;

    // The order of the measurements matters from here on, because they share one Setup and each
    // starts from the state the previous one left.
    const double none = renderCost(audio, nullptr, false);
    const double neutral = renderCost(audio, &setup, false);
    std::printf("(a) no chain                          %7.3f ms/s\n", none);
    std::printf("    four built-ins off or neutral     %7.3f ms/s  (+%.3f; target <= +0.5)\n", neutral,
                neutral - none);

    switchOnEqDelayReverb(setup);
    const double effects = renderCost(audio, &setup, false);
    const double sox = soxCost(writeWav(work, audio), seconds);
    std::printf("(b) EQ x10 + delay + reverb on        %7.3f ms/s\n", effects);
    std::printf(
        "    sox equalizer x10 + echo + reverb %7.3f ms/s  (file reading included; target: (b) <= sox)\n",
        sox);

    // The equaliser, delay and reverb are still on, so subtracting the result of (b) leaves the
    // cost of pitch and rate alone.
    setup.pitch.setPitch(200);
    setup.pitch.setRate(1.25f);
    setup.pitch.setEnabled(true);
    const double withPitch = renderCost(audio, &setup, false);
    const double rubberBand = rubberBandCost(audio);
    std::printf("(c) (b) + pitch +200 cents, rate 1.25 %7.3f ms/s\n", withPitch);
    std::printf("    Rubber Band alone                 %7.3f ms/s  (target: (c) - (b) <= 1.2 x this: %.3f)\n",
                rubberBand, withPitch - effects);

    // The built-ins are switched off again but keep their places in the chain, which brings them
    // back to the bypassed state measured as neutral.
    setup.eq.setEnabled(false);
    setup.delay.setEnabled(false);
    setup.reverb.setEnabled(false);
    setup.pitch.setEnabled(false);
    for (int i = 0; i < 4; ++i) {
        // The built-ins hold positions 0 to 3, so the plug-ins go into 4 to 7.
        setup.chain.setSlot(4 + i, std::make_shared<AUPluginSlot>(kPlugins[i], kPlugins[i], QString()));
    }
    const double eight = renderCost(audio, &setup, true);
    const double bare = bareLv2Cost(audio);
    std::printf("(d) eight positions (4 built-ins off, 4 LV2) %7.3f ms/s\n", eight);
    // Taking away both the bypassed built-ins and the bare plug-ins leaves what hosting adds,
    // shared between four: 9 - 1 - 6 = 2 ms/s would be 0.5 per plug-in.
    std::printf(
        "    the four instances run directly   %7.3f ms/s  (host overhead per plug-in %.3f; target <= 1)\n",
        bare, (eight - neutral - bare) / 4);
    // The targets are only printed; the exit status is 0 whatever the figures are.
    return 0;
}
