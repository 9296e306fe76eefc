/*
 * Measures the equaliser, delay, reverb and time-pitch nodes by what comes out of an engine that
 * runs them. Most tests build a Rig, which wires a generated signal through one node into the main
 * mixer, then reduce the interleaved render to its left channel and check its amplitude,
 * frequency, echo position or largest sample-to-sample step. Renders on one rig follow on from
 * each other, so a parameter can be changed between two of them and the seam examined. Track ends
 * are tested apart, block by block, with a source that reports its own end. The last tests feed in
 * out-of-range and non-finite parameters.
 */
#include "audio/effects/DelayNode.h"
#include "audio/effects/EQNode.h"
#include "audio/effects/ReverbNode.h"
#include "audio/effects/TimePitchNode.h"
#include "audio/engine/AudioEngine.h"
#include "audio/engine/AudioEngineSource.h"
#include "audio/engine/AudioMixerNode.h"
#include "audio/engine/RenderPlan.h"
#include "support/GeneratedSignalNode.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

namespace {

const AudioFormat kStereo = AudioFormat::float32(44100, 2);
// A double so that it divides without truncation; where it serves as a frame count or an index it
// converts to exactly 44100.
constexpr double kRate = 44100;

using SignalSource = GeneratedSignalNode;

std::function<float(std::int64_t, int)> sine(double hz, double amplitude = 0.5) {
    return GeneratedSignalNode::sine(hz, kRate, amplitude);
}

std::function<float(std::int64_t, int)> impulse() {
    return GeneratedSignalNode::impulse();
}

std::function<float(std::int64_t, int)> noise() {
    return GeneratedSignalNode::noise();
}

// With a null node the source goes straight to the mixer, which gives a reference that has passed
// through the same engine as the effected render. A failed attach or connect is recorded as a test
// failure but does not stop the test.
struct Rig {
    std::shared_ptr<AudioEngine> engine = AudioEngine::create();
    std::shared_ptr<SignalSource> source;

    Rig(std::function<float(std::int64_t, int)> signal, const std::shared_ptr<AudioNode>& node) {
        source = std::make_shared<SignalSource>(std::move(signal));
        EXPECT_TRUE(engine->attach(source));
        if (node) {
            EXPECT_TRUE(engine->attach(node));
            EXPECT_TRUE(engine->connect(*source, *node, kStereo));
            EXPECT_TRUE(engine->connect(*node, engine->mainMixerNode(), kStereo));
        } else {
            EXPECT_TRUE(engine->connect(*source, engine->mainMixerNode(), kStereo));
        }
    }
    // Returns interleaved stereo, two floats per frame. The source keeps its position between
    // calls, so the next call continues the signal where this one stopped.
    std::vector<float> render(std::int64_t frames) { return engine->renderOffline(frames); }
};

std::vector<float> left(const std::vector<float>& stereo) {
    return SignalAnalysis::channel(stereo, 2, 0);
}

// Drops the first `from` elements, which must not exceed the size. Applied after left(), one
// element is one frame, so tail(out, kRate) skips the first second, in which ramps and filters
// settle.
std::vector<float> tail(const std::vector<float>& v, std::size_t from) {
    return {v.begin() + static_cast<std::ptrdiff_t>(from), v.end()};
}

// The click detector: a discontinuity shows as a step larger than the signal's own slope allows.
// Each caller's bound therefore depends on the frequency and level of its signal.
double largestStep(const std::vector<float>& v) {
    double worst = 0;
    for (std::size_t i = 1; i < v.size(); ++i) {
        worst = std::max(worst, double(std::abs(v[i] - v[i - 1])));
    }
    return worst;
}

bool allFiniteWithin(const std::vector<float>& v, float bound) {
    return std::all_of(v.begin(), v.end(), [&](float s) { return std::isfinite(s) && std::abs(s) <= bound; });
}

// For amplitude ratios, hence 20 and not 10: a ratio of 2 gives 6.02 dB. Energies need the factor
// 10.
double decibels(double ratio) {
    return 20 * std::log10(ratio);
}

// ---- switched off or neutral: the input, bit for bit

struct NeutralCase {
    // Becomes the suffix of the test's name, so it has to be unique in the suite and made of
    // letters, digits and underscores.
    const char* name;
    // A factory and not a node: the node is built when its test runs, not when the suite is
    // registered during static initialisation.
    std::function<std::shared_ptr<AudioNode>()> make;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NeutralCase. Without it a failure would print the parameter as raw bytes.
void PrintTo(const NeutralCase& c, std::ostream* os) {
    *os << c.name;
}

class NeutralNodeTest : public ::testing::TestWithParam<NeutralCase> {};

// Both rigs get the same noise, which depends only on frame and channel, so the two renders can be
// compared exactly. Noise suits this because a delay of even one frame would show at once.
TEST_P(NeutralNodeTest, PassesItsInputThroughBitForBit) {
    Rig plain(noise(), nullptr);
    Rig effected(noise(), GetParam().make());
    EXPECT_EQ(plain.render(20000), effected.render(20000));
}

INSTANTIATE_TEST_SUITE_P(EffectNodes, NeutralNodeTest,
                         ::testing::Values(NeutralCase{"EQBypassedWithGains",
                                                       [] {
                                                           auto eq = std::make_shared<EQNode>(kStereo);
                                                           // A gain that would be plainly audible if the bypass
                                                           // were ignored; with flat bands the test could pass
                                                           // without the bypass doing anything.
                                                           eq->setBandGain(5, 12);
                                                           eq->setBypass(true);
                                                           return eq;
                                                       }},
                                           NeutralCase{"DelayAtMixZero",
                                                       [] {
                                                           auto delay = std::make_shared<DelayNode>(kStereo);
                                                           delay->setWetDryMix(0);
                                                           // High feedback keeps the delay line full, so that
                                                           // any leak of the wet path at mix 0 breaks the
                                                           // equality.
                                                           delay->setFeedback(90);
                                                           return delay;
                                                       }},
                                           NeutralCase{"ReverbAtMixZero",
                                                       [] {
                                                           auto reverb =
                                                               std::make_shared<ReverbNode>(kStereo);
                                                           reverb->loadFactoryPreset(8);
                                                           reverb->setWetDryMix(0);
                                                           return reverb;
                                                       }},
                                           NeutralCase{
                                               "TimePitchNeutral",
                                               [] { return std::make_shared<TimePitchNode>(kStereo); }}),
                         [](const auto& info) { return std::string(info.param.name); });

// A node that was on and is switched off ends up passing the input untouched again.
TEST(EffectNodes, TimePitchSwitchedBackToNeutralPassesTheInputAgain) {
    auto node = std::make_shared<TimePitchNode>(kStereo);
    // Set before the first render, so the stretcher is at work from the start and there is
    // something to switch off.
    node->setPitch(300);
    Rig rig(noise(), node);
    rig.render(8192);
    node->setPitch(0);
    rig.render(8192); // the fade back to the dry path
    // Read after the fade. The comparison takes the next output frame to be this source frame, so
    // it also fails if the neutral node still holds back any latency.
    const std::int64_t from = rig.source->position();
    const std::vector<float> out = rig.render(4096);
    std::vector<float> expected;
    for (std::int64_t n = from; n < from + 4096; ++n) {
        // Left then right for each frame, the order in which render() interleaves them.
        expected.push_back(noise()(n, 0));
        expected.push_back(noise()(n, 1));
    }
    EXPECT_EQ(out, expected);
}

// ---- equaliser

class EQBandTest : public ::testing::TestWithParam<int> {};

// The sine sits on the band's centre, where the filter reaches its full gain: 0.5 at +6 dB comes
// out at about 0.998. The second half of a two-second render is measured, after the gain has
// settled.
TEST_P(EQBandTest, SixDecibelsAtItsCentreWithTheOtherBandsFlat) {
    const int band = GetParam();
    auto eq = std::make_shared<EQNode>(kStereo);
    eq->setBypass(false);
    eq->setBandGain(band, 6);
    Rig rig(sine(EQNode::kCentres[static_cast<std::size_t>(band)]), eq);
    const std::vector<float> out = left(rig.render(kRate * 2));
    const double amplitude = SignalAnalysis::sineAmplitude(tail(out, kRate));
    EXPECT_NEAR(decibels(amplitude / 0.5), 6.0, 0.5)
        << EQNode::kCentres[static_cast<std::size_t>(band)] << " Hz";
}

// The end of Range is exclusive, so the bands run from 0 to kBands - 1.
INSTANTIATE_TEST_SUITE_P(EffectNodes, EQBandTest, ::testing::Range(0, EQNode::kBands));

TEST(EffectNodes, EQGainRampLeavesNoClick) {
    auto eq = std::make_shared<EQNode>(kStereo);
    eq->setBypass(false);
    Rig rig(sine(1000), eq);
    // Rendered with flat gains first, so that the change below lands in the middle of a running
    // signal.
    std::vector<float> out = left(rig.render(4096));
    eq->setBandGain(5, 24); // the largest jump a band takes
    const std::vector<float> more = left(rig.render(kRate / 2));
    // The two renders are joined before measuring; a jump exactly at the block boundary would
    // otherwise fall between them unseen.
    out.insert(out.end(), more.begin(), more.end());
    // A 1 kHz sine at 0.5 moves at most 0.071 per sample; at +24 dB (x15.8), 1.13.
    EXPECT_LT(largestStep(out), 1.2);
    // Also checks that the ramp arrives: the last quarter of a second must be at the full +24 dB,
    // or a gain that hardly moved would pass the click test.
    EXPECT_NEAR(decibels(SignalAnalysis::sineAmplitude(tail(more, kRate / 4)) / 0.5), 24, 0.5);
}

TEST(EffectNodes, EQSwitchingOnFadesInsteadOfJumping) {
    auto eq = std::make_shared<EQNode>(kStereo);
    // The cut is in place before the node is switched on, so a hard switch would drop the level to
    // about 0.06 of itself from one sample to the next.
    eq->setBandGain(5, -24);
    Rig rig(sine(1000), eq);
    std::vector<float> out = left(rig.render(4096));
    eq->setBypass(false);
    const std::vector<float> more = left(rig.render(8192));
    out.insert(out.end(), more.begin(), more.end());
    // The 1 kHz sine at 0.5 already moves 0.071 per sample, so the bound leaves only about 0.004
    // for the fade itself.
    EXPECT_LT(largestStep(out), 0.075);
}

// ---- delay

struct EchoCase {
    double seconds;
    // In percent and signed: a negative value turns the polarity over on each repeat.
    double feedback;
};

class DelayEchoTest : public ::testing::TestWithParam<EchoCase> {};

// Energy of the echo around `at` (± 8 frames).
double echoEnergy(const std::vector<float>& v, std::int64_t at, int halfWidth = 8) {
    double sum = 0;
    // The range is clipped to the vector at both ends. Around frame 4410 with the default width it
    // sums the 17 samples from 4402 to 4418.
    for (std::int64_t i = std::max<std::int64_t>(0, at - halfWidth);
         i <= at + halfWidth && i < std::int64_t(v.size()); ++i) {
        sum += double(v[static_cast<std::size_t>(i)]) * v[static_cast<std::size_t>(i)];
    }
    return sum;
}

// Searches from `from` up to but not including `to`, both of which must lie within the vector. The
// first of equal peaks wins, so a silent range returns `from`; in the echo test that is 20 frames
// off and fails the tolerance of 1.
std::int64_t peakBetween(const std::vector<float>& v, std::int64_t from, std::int64_t to) {
    std::int64_t best = from;
    for (std::int64_t i = from; i < to; ++i) {
        if (std::abs(v[static_cast<std::size_t>(i)]) > std::abs(v[static_cast<std::size_t>(best)])) {
            best = i;
        }
    }
    return best;
}

TEST_P(DelayEchoTest, EchoesAtTheSetTimeDecayingByTheFeedback) {
    const auto [seconds, feedback] = GetParam();
    auto delay = std::make_shared<DelayNode>(kStereo);
    delay->setDelayTime(seconds);
    delay->setFeedback(feedback);
    // Half the sample rate puts the cut-off at the top of the band, so that the loss from one echo
    // to the next comes from the feedback and not from the filter.
    delay->setLowPassCutoff(kRate / 2);
    delay->setWetDryMix(100);
    Rig rig(impulse(), delay);
    // Rounded to a whole frame: 0.0105 s is 463.05 frames and gives 463. Such a click can spread
    // over neighbouring samples, which is why the position has a tolerance and the level is
    // measured as energy.
    const auto d = static_cast<std::int64_t>(std::llround(seconds * kRate));
    const std::vector<float> out = left(rig.render(d * 3 + 100));
    for (int echo = 1; echo <= 3; ++echo) {
        EXPECT_NEAR(double(peakBetween(out, d * echo - 20, d * echo + 20)), double(d * echo), 1.0) << echo;
    }
    const double ratio = echoEnergy(out, d * 2) / echoEnergy(out, d);
    // Energy goes with the square of the amplitude and the percentage is squared too, hence 1e4: a
    // feedback of 50 gives 0.25, and -70 gives 0.49 with its sign gone.
    EXPECT_NEAR(ratio, feedback * feedback / 1e4, 0.01);
}

INSTANTIATE_TEST_SUITE_P(EffectNodes, DelayEchoTest,
                         ::testing::Values(EchoCase{0.1, 50}, EchoCase{0.25, -70}, EchoCase{0.0105, 30},
                                           EchoCase{0.5, 90}));

TEST(EffectNodes, DelayLowPassDarkensEveryRepeat) {
    auto delay = std::make_shared<DelayNode>(kStereo);
    delay->setDelayTime(0.05);
    delay->setFeedback(90);
    delay->setLowPassCutoff(2000);
    delay->setWetDryMix(100);
    Rig rig(impulse(), delay);
    // 0.05 s at 44100 Hz, the delay time set above.
    const std::int64_t d = 2205;
    const std::vector<float> out = left(rig.render(d * 4 + 200));
    // Each pass through the filter spreads the click: the peak falls faster than the feedback
    // alone would make it (x0.9 per repeat).
    double previousPeak = 1;
    for (int echo = 1; echo <= 3; ++echo) {
        const std::int64_t at = peakBetween(out, d * echo - 50, d * echo + 50);
        const double peak = std::abs(out[static_cast<std::size_t>(at)]);
        // The limit is 0.873 of the peak before, 3% under what feedback alone leaves. If the first
        // echo peaked at 0.5, the second would have to stay below 0.4365.
        EXPECT_LT(peak, previousPeak * 0.9 * 0.97) << echo;
        previousPeak = peak;
    }
}

TEST(EffectNodes, DelayTimeChangeGlidesWithoutAClick) {
    auto delay = std::make_shared<DelayNode>(kStereo);
    delay->setDelayTime(0.3);
    delay->setFeedback(40);
    delay->setWetDryMix(50);
    Rig rig(sine(300), delay);
    // One second lets the 0.3 s echo come round three times, so the delay line is full of signal
    // when its time changes.
    std::vector<float> out = left(rig.render(kRate));
    delay->setDelayTime(0.05);
    const std::vector<float> more = left(rig.render(kRate));
    out.insert(out.end(), more.begin(), more.end());
    // The dry and the echoes sum to well under 1.2 at most; a jump in the read position would step
    // by up to twice that in one sample.
    EXPECT_LT(largestStep(out), 0.12);
}

// ---- reverb

double decayTime(int preset) {
    auto reverb = std::make_shared<ReverbNode>(kStereo);
    reverb->loadFactoryPreset(preset);
    reverb->setWetDryMix(100);
    Rig rig(impulse(), reverb);
    // Twelve seconds is also the longest decay this can report, so a reverb still above the
    // threshold at the end would read as 12 s.
    const std::vector<float> out = left(rig.render(kRate * 12));
    // Level in 10 ms windows relative to the loudest window; the decay time is where it stays
    // below -60 dB.
    const int window = 441;
    std::vector<double> levels;
    // Steps by whole windows; a remainder shorter than a window would be left out.
    for (std::size_t i = 0; i + window <= out.size(); i += window) {
        double sum = 0;
        for (int k = 0; k < window; ++k) {
            sum += double(out[i + k]) * out[i + k];
        }
        levels.push_back(sum);
    }
    const double loudest = *std::max_element(levels.begin(), levels.end());
    std::size_t last = 0;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        // Levels are energies, so -60 dB is a factor of 1e-6. Taking the last window above it, not
        // the first one below, keeps a gap between early reflections from ending the decay too
        // soon.
        if (levels[i] > loudest * 1e-6) {
            last = i;
        }
    }
    // Counts to the end of the last loud window: index 149 gives 150 x 441 / 44100 = 1.5 s.
    return double(last + 1) * window / kRate;
}

TEST(EffectNodes, ReverbDecayGrowsFromTheSmallRoomToTheLargeHall) {
    const std::vector<int> rising{0, 1, 2, 3, 4};
    double previous = 0;
    for (int preset : rising) {
        const double t = decayTime(preset);
        EXPECT_GT(t, previous) << ReverbNode::rooms()[static_cast<std::size_t>(preset)].name;
        previous = t;
    }
    // Rising order alone would hold for rooms that are all far too short or too long; these two
    // bounds tie the ends of the range to real times.
    EXPECT_LT(decayTime(0), 1.5);
    EXPECT_GT(decayTime(4), 2.0);
}

// ---- pitch and speed

TEST(EffectNodes, PitchUpAnOctaveDoublesTheFrequency) {
    auto node = std::make_shared<TimePitchNode>(kStereo);
    // In cents: 1200 make an octave, a factor of 2. The tolerance below is 1% of 880 Hz.
    node->setPitch(1200);
    Rig rig(sine(440), node);
    const std::vector<float> out = left(rig.render(kRate * 2));
    EXPECT_NEAR(SignalAnalysis::frequency(tail(out, kRate), int(kRate)), 880, 8.8);
}

TEST(EffectNodes, RateOnePointTwoFiveTakesInputFasterThanItGivesOutput) {
    auto node = std::make_shared<TimePitchNode>(kStereo);
    node->setRate(1.25);
    Rig rig(sine(440), node);
    // Lets the stretcher fill its buffers first, so that the input it takes in advance is not
    // counted as consumption.
    rig.render(kRate);
    const std::int64_t before = rig.source->position();
    const std::vector<float> out = left(rig.render(kRate * 4));
    const double consumed = double(rig.source->position() - before);
    // 0.8 x the input length comes out: the input moves 1.25 frames per output frame.
    EXPECT_NEAR(kRate * 4 / consumed, 0.8, 0.008);
    // Speed must not carry the pitch along: plain resampling at 1.25 would give 550 Hz here.
    EXPECT_NEAR(SignalAnalysis::frequency(tail(out, kRate), int(kRate)), 440, 4.4);
}

// ---- the end of a track through the stretcher

// `frames` frames of a sine, then silence; it reports its end as the player's source does.
class FiniteSine : public AudioNode, public AudioEngineSource {
public:
    explicit FiniteSine(std::int64_t frames) : AudioNode(QStringLiteral("finite sine")), frames_(frames) {}
    int numberOfInputs() const override { return 0; }
    // The position runs on through the silence after the sine, so the node can be pulled for as
    // long as the stretcher still has audio to give.
    void render(AudioRenderContext& context, float* out, int frames) noexcept override {
        for (int f = 0; f < frames; ++f, ++position_) {
            const float v = position_ < frames_ ? float(0.5 * std::sin(2 * std::numbers::pi * 440 * double(position_) / kRate)) : 0.0f;
            out[2 * f] = out[2 * f + 1] = v;
            if (position_ == frames_ - 1 && !ended_) {
                ended_ = true;
                // Passes the number of frames in this block up to and including the last one. In
                // blocks of 512, a track of 44100 frames ends at index 67 of its 87th block and
                // reports 68.
                context.reportSourceEnd(f + 1);
            }
        }
    }
    void beginFromHandOver() noexcept override {}
    // Turns false once the last frame is rendered, although a stretcher behind this node may still
    // hold part of the track. That gap is what deliveringInTail observes.
    bool isDelivering() const noexcept override { return !ended_; }
    // Counts the calls instead of setting a flag, so that a second announcement shows.
    void announceEnd() noexcept override { ++announced; }
    std::int64_t sourceFrame() const noexcept override { return position_; }
    int announced = 0;

private:
    std::int64_t frames_;
    std::int64_t position_ = 0;
    bool ended_ = false;
};

struct TrackEnd {
    std::int64_t frames = 0;     // rendered up to the engine's reported end
    double lastRms = 0;          // of the 20 ms before it
    bool deliveringInTail = false; // the engine counted as delivering after its source ended
    int announced = 0;
};

// Renders one track through a pitch node until the engine reports the end, and keeps only the
// frames before it. The engine is started and pulled in blocks of 512, since the result of each
// block carries the end.
TrackEnd renderToEnd(double cents, double rate, std::int64_t sourceFrames) {
    auto node = std::make_shared<TimePitchNode>(kStereo);
    node->setPitch(cents);
    node->setRate(rate);
    auto engine = AudioEngine::create();
    auto source = std::make_shared<FiniteSine>(sourceFrames);
    EXPECT_TRUE(engine->attach(source));
    EXPECT_TRUE(engine->attach(node));
    EXPECT_TRUE(engine->connect(*source, *node, kStereo));
    EXPECT_TRUE(engine->connect(*node, engine->mainMixerNode(), kStereo));
    engine->setSource(source.get());
    EXPECT_TRUE(engine->start());
    TrackEnd end;
    std::vector<float> all;
    std::vector<float> block(512 * 2);
    // Bounds the loop at 512000 frames, about 11.6 s, so an end that is not reported shows up as a
    // wrong length and not as a hang.
    for (int calls = 0; calls < 1000; ++calls) {
        const EngineRenderResult result = engine->render(block.data(), 512);
        // The end can fall inside a block; what follows it there is not part of the track and
        // would falsify both the length and the closing level.
        const int kept = result.sourceEnded ? result.framesBeforeEnd : 512;
        all.insert(all.end(), block.begin(), block.begin() + kept * 2);
        if (result.sourceEnded) {
            break;
        }
        // Stays true once seen. The block that carries the end has already left the loop, so it is
        // not looked at here.
        end.deliveringInTail = end.deliveringInTail || (!source->isDelivering() && engine->isSourceDelivering());
    }
    end.frames = static_cast<std::int64_t>(all.size() / 2);
    const std::vector<float> l = left(all);
    // 20 ms are 882 frames, or the whole output if it is shorter; an empty output gives a window
    // of 0, which the division below has to avoid.
    const std::size_t window = std::min<std::size_t>(l.size(), std::size_t(kRate * 0.02));
    double sum = 0;
    for (std::size_t i = l.size() - window; i < l.size(); ++i) {
        sum += double(l[i]) * l[i];
    }
    end.lastRms = window ? std::sqrt(sum / double(window)) : 0;
    end.announced = source->announced;
    // The engine was given a raw pointer, so it is taken back before this function lets go of the
    // source.
    engine->setSource(nullptr);
    return end;
}

TEST(EffectNodes, ATrackEndsAfterWhatTheStretcherHoldsOfIt) {
    constexpr std::int64_t second = 44100;
    // Neutral: the end is where the source's last frame is, to the frame.
    const TrackEnd neutral = renderToEnd(0, 1, second);
    EXPECT_EQ(neutral.frames, second);
    EXPECT_EQ(neutral.announced, 1);

    struct Case {
        double cents;
        double rate;
    };
    // Pitch up, pitch down, both together, and speed alone. One second at rate 1.25 should last
    // 35280 frames and at 0.8 55125, within 1323 frames.
    for (const Case c : {Case{200, 1}, Case{-700, 1}, Case{200, 1.25}, Case{0, 0.8}}) {
        SCOPED_TRACE(testing::Message() << c.cents << " cents at rate " << c.rate);
        const TrackEnd end = renderToEnd(c.cents, c.rate, second);
        // All of the track comes out, the stretcher's latency included, at the new speed.
        EXPECT_NEAR(double(end.frames), double(second) / c.rate, 0.03 * kRate);
        // A sine at 0.5 has an RMS of about 0.354, so 0.1 leaves room for the stretcher's ripple
        // but not for silence.
        EXPECT_GT(end.lastRms, 0.1) << "the last 20 ms are music, not the silence after it";
        EXPECT_TRUE(end.deliveringInTail);
        EXPECT_EQ(end.announced, 1) << "the end is announced once, when it is reached";
    }
}

// ---- parameters from outside

struct BadValue {
    const char* name;
    double value;
};

void PrintTo(const BadValue& b, std::ostream* os) {
    *os << b.name;
}

class BadParameterTest : public ::testing::TestWithParam<BadValue> {};

TEST_P(BadParameterTest, EveryNodeStaysFiniteAndBounded) {
    const double v = GetParam().value;
    auto eq = std::make_shared<EQNode>(kStereo);
    auto delay = std::make_shared<DelayNode>(kStereo);
    auto reverb = std::make_shared<ReverbNode>(kStereo);
    auto pitch = std::make_shared<TimePitchNode>(kStereo);
    // Switched on, or the equaliser would just pass its input and the bad gains would go untested.
    eq->setBypass(false);
    for (int band = 0; band < EQNode::kBands; ++band) {
        eq->setBandGain(band, v);
    }
    delay->setDelayTime(v);
    delay->setFeedback(v);
    delay->setLowPassCutoff(v);
    delay->setWetDryMix(v);
    reverb->loadFactoryPreset(static_cast<int>(std::clamp(v, -1e9, 1e9)));
    reverb->setWetDryMix(v);
    pitch->setPitch(v);
    pitch->setRate(v);
    for (const std::shared_ptr<AudioNode>& node :
         std::vector<std::shared_ptr<AudioNode>>{eq, delay, reverb, pitch}) {
        // Each node gets a rig of its own, so a failure names the node at fault and no node hides
        // what another puts out.
        Rig rig(sine(1000, 0.25), node);
        // Ten overlapping bands at +24 dB lift a 0.25 sine to about 12; nothing goes beyond 40.
        EXPECT_TRUE(allFiniteWithin(rig.render(kRate), 40.0f)) << node->name().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(EffectNodes, BadParameterTest,
                         ::testing::Values(BadValue{"NaN", std::numeric_limits<double>::quiet_NaN()},
                                           BadValue{"Infinity", std::numeric_limits<double>::infinity()},
                                           BadValue{"MinusInfinity",
                                                    -std::numeric_limits<double>::infinity()},
                                           BadValue{"Huge", 1e12}, BadValue{"HugeNegative", -1e12}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EffectNodes, OutOfRangeValuesAreClampedAndNonFiniteOnesIgnored) {
    DelayNode delay(kStereo);
    delay.setDelayTime(7);
    delay.setFeedback(-300);
    delay.setLowPassCutoff(1);
    // Not a number, so there is no nearest limit to clamp to: the mix keeps the value it already
    // had, the 20 expected below.
    delay.setWetDryMix(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(delay.delayTime(), 2.0f);
    EXPECT_EQ(delay.feedback(), -100.0f);
    EXPECT_EQ(delay.lowPassCutoff(), 10.0f);
    EXPECT_EQ(delay.wetDryMix(), 20.0f);
    TimePitchNode pitch(kStereo);
    pitch.setPitch(5000);
    pitch.setRate(0.001);
    EXPECT_EQ(pitch.pitch(), 2400.0f);
    // A power of two, so it is exact in a float and can be compared for equality.
    EXPECT_EQ(pitch.rate(), 1.0f / 32);
    EQNode eq(kStereo);
    eq.setBandGain(0, 40);
    // The range is not symmetric: a band can be cut by 96 dB but raised by no more than 24.
    eq.setBandGain(1, -200);
    EXPECT_EQ(eq.bandGain(0), 24.0f);
    EXPECT_EQ(eq.bandGain(1), -96.0f);
    ReverbNode reverb(kStereo);
    reverb.loadFactoryPreset(13);
    // 12 is the highest preset, so 13 falls back to it, as -4 falls back to 0 below.
    EXPECT_EQ(reverb.preset(), 12);
    reverb.loadFactoryPreset(-4);
    EXPECT_EQ(reverb.preset(), 0);
}

} // namespace
