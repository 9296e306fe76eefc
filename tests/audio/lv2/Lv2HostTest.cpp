/*
 * Runs LV2 plug-ins through the host layer and checks what comes out of them. Plug-ins are
 * instantiated by URI through the shared Lv2World; a test then works with the instance directly or
 * moves it into an Lv2Node, which render() places between a generated signal and the main mixer.
 * Those renders are offline, so they need no audio device. The worker tests at the end leave out
 * the graph and call process() themselves, because they depend on how runs and the plug-in's
 * worker thread interleave.
 */
#include "audio/engine/AudioEngine.h"
#include "audio/engine/AudioMixerNode.h"
#include "audio/lv2/Lv2Instance.h"
#include "audio/lv2/Lv2Node.h"
#include "audio/lv2/Lv2World.h"
#include "support/GeneratedSignalNode.h"
#include "support/Lv2TestBundles.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

constexpr double kRate = 44100;

class Lv2HostTest : public ::testing::Test {
protected:
    // The derived layout suite runs this again and the worker tests call install() themselves, so
    // install() has to tolerate repeated calls in one process.
    static void SetUpTestSuite() { Lv2TestBundles::install(); }

    // A failed instantiation is recorded as a non-fatal failure and returned as null, since
    // gtest's fatal assertions cannot be used in a function that returns a value. Callers must
    // assert the pointer before they use it.
    static std::unique_ptr<Lv2Instance> make(const char* uri, int channels) {
        auto made = Lv2World::shared().instantiate(uri, kRate, channels, 512);
        EXPECT_TRUE(made.ok()) << made.errorMessage().toStdString();
        return made.ok() ? std::move(made).value() : nullptr;
    }

    // source -> plug-in -> mixer; the rendered stereo output.
    static std::vector<float> render(std::shared_ptr<Lv2Node> node, GeneratedSignalNode::Signal signal,
                                     const AudioFormat& format, std::int64_t frames) {
        auto engine = AudioEngine::create();
        auto source = std::make_shared<GeneratedSignalNode>(std::move(signal));
        engine->attach(source);
        engine->attach(node);
        // Both connections use one format, and callers build the node with that same format.
        EXPECT_TRUE(engine->connect(*source, *node, format));
        EXPECT_TRUE(engine->connect(*node, engine->mainMixerNode(), format));
        return engine->renderOffline(frames);
    }

    // Level of one channel's sine against a reference amplitude, in decibels: 0.25 measured
    // against 0.5 gives 20 * log10(0.5) = -6.02. The channel count of 2 is fixed, so this suits
    // stereo renders only.
    static double levelDb(const std::vector<float>& stereo, int channel, double reference) {
        return 20 * std::log10(SignalAnalysis::sineAmplitude(SignalAnalysis::channel(stereo, 2, channel)) /
                               reference);
    }
};

TEST_F(Lv2HostTest, DescribesTheAmplifiersGainPort) {
    const auto d = Lv2World::shared().describe(Lv2TestBundles::kAmp);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->unsupported.isEmpty()) << d->unsupported.toStdString();
    EXPECT_EQ(d->audioInputs, 1);
    EXPECT_EQ(d->audioOutputs, 1);
    ASSERT_EQ(d->controls.size(), 1u);
    EXPECT_EQ(d->controls[0].symbol, QStringLiteral("gain"));
    EXPECT_EQ(d->controls[0].minimum, -70);
    EXPECT_EQ(d->controls[0].maximum, 70);
    EXPECT_EQ(d->controls[0].defaultValue, 0);
    // A URI that is not installed gives an empty result, not a description with its `unsupported`
    // text set.
    EXPECT_FALSE(Lv2World::shared().describe("http://example.invalid/not-installed"));
}

// A mono plug-in on a stereo stream runs once per channel: both sides get the gain.
TEST_F(Lv2HostTest, MonoAmplifierAtMinusSixDecibelsOnAStereoSine) {
    auto instance = make(Lv2TestBundles::kAmp, 2);
    ASSERT_TRUE(instance);
    // Set before the instance moves into the node, which leaves this pointer null.
    instance->setControl(0, -6);
    auto node = std::make_shared<Lv2Node>(std::move(instance), AudioFormat::float32(kRate, 2));
    const auto out =
        render(node, GeneratedSignalNode::sine(1000, kRate), AudioFormat::float32(kRate, 2), 44100);
    // A gain of -6 dB multiplies by 10^(-6/20) = 0.501, while -6.02 dB is an exact halving; the
    // tolerance of 0.1 covers both.
    EXPECT_NEAR(levelDb(out, 0, 0.5), -6.02, 0.1);
    EXPECT_NEAR(levelDb(out, 1, 0.5), -6.02, 0.1);
}

// One plug-in and channel count to try; `hosted` says whether instantiation must succeed.
struct LayoutCase {
    const char* name;
    const char* uri;
    int channels;
    bool hosted;
};

// gtest finds this by argument-dependent lookup and prints the case's name in failure messages in
// place of its raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

class Lv2LayoutTest : public Lv2HostTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(Lv2LayoutTest, HostsTheLayoutsItCanAdapt) {
    const LayoutCase& c = GetParam();
    auto made = Lv2World::shared().instantiate(c.uri, kRate, c.channels, 512);
    // Compared with the expectation and not just asserted true, so a layout that is hosted
    // although it should be refused fails as well.
    ASSERT_EQ(made.ok(), c.hosted) << made.errorMessage().toStdString();
    if (!c.hosted) {
        return;
    }
    const AudioFormat format = AudioFormat::float32(kRate, c.channels);
    auto node = std::make_shared<Lv2Node>(std::move(made).value(), format);
    const auto out = render(node, GeneratedSignalNode::sine(300, kRate, 0.3), format, 20000);
    double energy = 0;
    for (float s : out) {
        // An infinite sample would lift the sum past the threshold below and pass, so each sample
        // is checked on its own.
        ASSERT_TRUE(std::isfinite(s));
        energy += double(s) * s;
    }
    // Tells sound from silence without fixing a level: a sine of amplitude 0.3 over 20000 frames
    // sums to about 20000 * 0.045 = 900 in one channel.
    EXPECT_GT(energy, 1.0);
}

// The two-channel plug-in is accepted on two channels and on one but refused on four, while the
// one-channel plug-in is accepted on six. The last argument turns each case's name into a test
// name suffix, so the names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Lv2Host, Lv2LayoutTest,
    ::testing::Values(LayoutCase{"StereoPluginOnStereo", Lv2TestBundles::kMdaStereo, 2, true},
                      LayoutCase{"StereoPluginOnMono", Lv2TestBundles::kMdaStereo, 1, true},
                      LayoutCase{"StereoPluginOnFourChannels", Lv2TestBundles::kMdaStereo, 4, false},
                      LayoutCase{"MonoPluginOnSixChannels", Lv2TestBundles::kAmp, 6, true},
                      LayoutCase{"NotInstalled", "http://example.invalid/not-installed", 2, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Lv2HostTest, MdaStereoWidensAStereoSignal) {
    auto instance = make(Lv2TestBundles::kMdaStereo, 2);
    ASSERT_TRUE(instance);
    auto node = std::make_shared<Lv2Node>(std::move(instance), AudioFormat::float32(kRate, 2));
    // The same signal on both sides: the plug-in makes the sides differ.
    const auto out = render(
        node, [](std::int64_t n, int) { return float(0.3 * std::sin(n * 0.05)); },
        AudioFormat::float32(kRate, 2), 20000);
    // Equal inputs passed through unchanged would differ by exactly 0, so a difference above 0.01
    // has to come from the plug-in.
    EXPECT_GT(
        SignalAnalysis::maxDifference(SignalAnalysis::channel(out, 2, 0), SignalAnalysis::channel(out, 2, 1)),
        0.01);
}

TEST_F(Lv2HostTest, BypassedByTheHostTheInputPassesUntouched) {
    auto instance = make(Lv2TestBundles::kAmp, 2);
    ASSERT_TRUE(instance);
    // +20 dB is a factor of ten, so the output could not equal the input if the plug-in were still
    // applied.
    instance->setControl(0, 20);
    auto node = std::make_shared<Lv2Node>(std::move(instance), AudioFormat::float32(kRate, 2));
    node->setBypass(true);
    const auto out = render(node, GeneratedSignalNode::noise(), AudioFormat::float32(kRate, 2), 10000);
    std::vector<float> expected;
    // Builds the interleaved input again with a new generator for each sample, which works only
    // while the noise depends on nothing but frame and channel.
    for (std::int64_t n = 0; n < 10000; ++n) {
        expected.push_back(GeneratedSignalNode::noise()(n, 0));
        expected.push_back(GeneratedSignalNode::noise()(n, 1));
    }
    // Exact equality: neither the bypassed node nor the mixer may change a single bit.
    EXPECT_EQ(out, expected);
}

TEST_F(Lv2HostTest, StateRoundTripsThroughTurtle) {
    auto first = make(Lv2TestBundles::kAmp, 1);
    ASSERT_TRUE(first);
    // -12.5 has an exact binary form, so the value read back from text can be compared without a
    // tolerance.
    first->setControl(0, -12.5f);
    const QString state = Lv2World::shared().captureState(*first);
    EXPECT_TRUE(state.contains("gain")) << state.toStdString();
    // The state was captured from a one-channel instance and is restored into a two-channel one,
    // so it must not depend on the channel count.
    auto second = make(Lv2TestBundles::kAmp, 2);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->control(0), 0);
    Lv2World::shared().restoreState(*second, state);
    EXPECT_EQ(second->control(0), -12.5f);
    // Text that does not parse leaves the values as they were; it does not reset them to the
    // default of 0.
    Lv2World::shared().restoreState(*second, QStringLiteral("this is not turtle"));
    EXPECT_EQ(second->control(0), -12.5f);
}

TEST_F(Lv2HostTest, ControlValuesAreClampedAndNonFiniteOnesIgnored) {
    auto instance = make(Lv2TestBundles::kAmp, 1);
    ASSERT_TRUE(instance);
    // The port's range is -70 to 70, so 500 is stored as 70.
    instance->setControl(0, 500);
    EXPECT_EQ(instance->control(0), 70);
    // NaN compares false with both bounds, so a plain clamp would let it through; the stored 70
    // has to survive.
    instance->setControl(0, std::nanf(""));
    EXPECT_EQ(instance->control(0), 70);
    instance->setControl(3, 1); // no such control
}

} // namespace

namespace {

// One block through the plug-in: every sample of a constant input times the gain in effect.
float gainInEffect(Lv2Instance& plugin, std::vector<float>& in, std::vector<float>& out) {
    // Refilled on each call, so a run never depends on what an earlier one left in the buffer.
    std::fill(in.begin(), in.end(), 0.25f);
    // A run of 256 frames: both buffers must hold 256 samples for each channel.
    plugin.process(in.data(), out.data(), 256);
    // Reads just the first output sample, so it says nothing about the second channel; 0.125 /
    // 0.25 gives a gain of 0.5.
    return out.front() / 0.25f;
}

TEST(Lv2WorkerTest, APlugInsWorkIsDoneOffTheOutputThreadAndAnsweredBetweenRuns) {
    Lv2TestBundles::install();
    const auto d = Lv2World::shared().describe(Lv2TestBundles::kWorkerGain);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->unsupported.isEmpty()) << d->unsupported.toStdString();
    for (const int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        auto made = Lv2World::shared().instantiate(Lv2TestBundles::kWorkerGain, 44100, channels, 512);
        ASSERT_TRUE(made.ok()) << made.errorMessage().toStdString();
        Lv2Instance& plugin = *made.value();
        std::vector<float> in(256 * std::size_t(channels));
        std::vector<float> out(in.size());
        EXPECT_FLOAT_EQ(gainInEffect(plugin, in, out), 1.0f);

        plugin.setControl(std::size_t(plugin.controlIndex("gain")), 0.5f);
        // The run that schedules the work cannot have its answer: the worker sleeps in it.
        EXPECT_FLOAT_EQ(gainInEffect(plugin, in, out), 1.0f);
        bool answered = false;
        // Bounds the wait: up to 2000 runs at least 1 ms apart, which is two seconds or more. The
        // plug-in must be run again each time, because an answer takes effect only in a later run.
        for (int run = 0; run < 2000 && !answered; ++run) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Each channel's instance has its own worker: their answers arrive one by one.
            gainInEffect(plugin, in, out);
            // 0.25 * 0.5 = 0.125 is exact in binary, so equality is fine here. Every sample is
            // checked because one channel may have its answer while the other still uses the old
            // gain.
            answered = std::all_of(out.begin(), out.end(), [](float s) { return s == 0.125f; });
        }
        EXPECT_TRUE(answered) << "the answer reached the plug-in in a later run";
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float s) { return s == 0.125f; }))
            << "every channel's instance had its own work done";
    }
}

// Nothing is asserted about the output: a crash or a hang during destruction is what would fail
// this test. Twenty rounds let the destruction meet the worker at different moments.
TEST(Lv2WorkerTest, AnInstanceFreedWithWorkPendingStopsItsWorkerFirst) {
    Lv2TestBundles::install();
    for (int round = 0; round < 20; ++round) {
        auto made = Lv2World::shared().instantiate(Lv2TestBundles::kWorkerGain, 44100, 2, 512);
        ASSERT_TRUE(made.ok());
        // 256 frames of two channels.
        std::vector<float> in(512), out(512);
        made.value()->setControl(0, 0.1f * float(round % 10));
        gainInEffect(*made.value(), in, out); // schedules; the instance goes while the worker works
    }
}

} // namespace
