/*
 * Checks that edits to the chain reach the audio graph of every engine that plays through it. The
 * rig attaches engines to the chain manager, Rig::walk() names the effect nodes an engine's sound
 * passes through in order, and offline renders measure the level that comes out. The parameterised
 * tests compare the walk, the saves and the change signal after one edit, and check which formats
 * get a chain at all. Two more tests run edits on the main thread while another thread renders, or
 * attaches and detaches engines.
 */
#include "effects/BuiltInEffectSlot.h"
#include "effects/EffectChainTestRig.h"
#include "support/QtPrinters.h"
#include "support/SignalAnalysis.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

using Rig = EffectChainTestRig;
constexpr double kRate = Rig::kRate;

const QByteArray kFourBuiltIns =
    R"({"slots":[{"type":"eq","isBypassed":false},{"type":"reverb","isBypassed":true},)"
    R"({"type":"delay","isBypassed":true},{"type":"timePitch","isBypassed":true}]})";

// Level of the left channel of an interleaved stereo render in dB, relative to the amplitude given
// as reference: an unaltered sine measured against its own amplitude gives 0.
double levelDb(const std::vector<float>& stereo, double reference) {
    std::vector<float> left = SignalAnalysis::channel(stereo, 2, 0);
    // Measures the second half only, once filters and delays have settled.
    left.erase(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(left.size() / 2));
    return 20 * std::log10(SignalAnalysis::sineAmplitude(left) / reference);
}

TEST(EffectChainManager, WithoutAChainFileFourBypassedBuiltInsPlayTheMusicUnaltered) {
    Rig rig;
    rig.make();
    EXPECT_EQ(Rig::typesOf(rig.chain->effectSlots()),
              (QStringList{"eq/off", "reverb/off", "delay/off", "timePitch/off", "-", "-", "-", "-"}));
    auto e = rig.attach(GeneratedSignalNode::noise());
    // Bypassed effects stay linked in the graph; bypass changes what a node does, not whether it
    // is there.
    EXPECT_EQ(Rig::walk(*e.engine), (QStringList{"equaliser", "reverb", "delay", "time pitch"}));
    // The yardstick is a second engine with the same generated noise wired straight to the mixer.
    // The renders are compared sample for sample with no tolerance, so a bypassed effect may not
    // even round.
    auto plain = AudioEngine::create();
    auto source = std::make_shared<GeneratedSignalNode>(GeneratedSignalNode::noise());
    plain->attach(source);
    plain->connect(*source, plain->mainMixerNode(), e.format);
    EXPECT_EQ(e.engine->renderOffline(30000), plain->renderOffline(30000));
    // The restore also stores the switches, here for an equaliser that nobody had set before.
    EXPECT_EQ(rig.prefs->boolValue("eqEnabled"), false);
}

// ---- edits, checked by walking the graph and by what is saved and published

struct EditCase {
    const char* name;
    QByteArray chainFile;
    std::function<void(EffectChainManager&)> edit;
    QStringList walk;
    bool saves;
};

void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.name;
}

class ChainEditTest : public ::testing::TestWithParam<EditCase> {};

// Two engines are attached and both must show the same walk after the edit. The node count catches
// nodes left behind: with three effects in the walk an engine must hold 5, those three and two
// others. The entry "(no source)" in a walk stands for no node and is taken off again. An edit
// that is refused must not save, signal or change the file.
TEST_P(ChainEditTest, ReLinksEveryEngineAndSavesOnlyRealEdits) {
    Rig rig;
    rig.writeChainFile(GetParam().chainFile);
    rig.make();
    auto a = rig.attach(GeneratedSignalNode::sine(440, kRate));
    // At another sample rate than the first, so that the edit has to re-link engines of two
    // formats.
    auto b = rig.attach(GeneratedSignalNode::sine(440, kRate), AudioFormat::float32(48000, 2));
    const QByteArray before = rig.chainFileBytes();
    // Set up after make() and the attaches, so that it counts only what the edit publishes.
    QSignalSpy published(rig.chain.get(), &EffectChainManager::effectSlotsChanged);
    GetParam().edit(*rig.chain);
    EXPECT_EQ(Rig::walk(*a.engine), GetParam().walk);
    EXPECT_EQ(Rig::walk(*b.engine), GetParam().walk);
    EXPECT_EQ(rig.saves, GetParam().saves ? 1 : 0);
    if (!GetParam().saves) {
        EXPECT_EQ(published.count(), 0);
        EXPECT_EQ(rig.chainFileBytes(), before);
    }
    // No node of an earlier chain is left attached to an engine.
    EXPECT_EQ(a.engine->attachedNodes().size(),
              2u + GetParam().walk.size() - GetParam().walk.count("(no source)"));
    for (float s : a.engine->renderOffline(4096)) {
        ASSERT_TRUE(std::isfinite(s));
    }
}

const QByteArray kThree =
    R"({"slots":[{"type":"eq","isBypassed":true},{"type":"reverb","isBypassed":true},{"type":"delay","isBypassed":true}]})";
const QByteArray kOne = R"({"slots":[{"type":"eq","isBypassed":true}]})";
const QStringList kThreeWalk{"equaliser", "reverb", "delay"};

// A move exchanges two positions: moveSlot(0, 2) turns equaliser, reverb, delay into delay,
// reverb, equaliser, whereas an insertion would give reverb, delay, equaliser. Gaps are skipped in
// the graph, so a delay at position 5 follows directly on the equaliser at 0. Valid positions run
// from 0 to 7. Removing or bypassing an empty one still saves; an index outside the range, a move
// onto itself or a plug-in passed as a built-in does nothing.
INSTANTIATE_TEST_SUITE_P(
    EffectChainManager, ChainEditTest,
    ::testing::Values(
        EditCase{"MoveOntoAnEmptyPosition",
                 kThree,
                 [](auto& c) { c.moveSlot(0, 6); },
                 {"reverb", "delay", "equaliser"},
                 true},
        EditCase{"MoveExchanges",
                 kThree,
                 [](auto& c) { c.moveSlot(0, 2); },
                 {"delay", "reverb", "equaliser"},
                 true},
        EditCase{
            "RemoveTheFirstOfThree", kThree, [](auto& c) { c.removeSlot(0); }, {"reverb", "delay"}, true},
        EditCase{"RemoveTheOnlyOne", kOne, [](auto& c) { c.removeSlot(0); }, {}, true},
        EditCase{"RemoveAnEmptyPosition", kOne, [](auto& c) { c.removeSlot(5); }, {"equaliser"}, true},
        EditCase{"AddAfterAGap",
                 kOne,
                 [](auto& c) { c.addBuiltInEffect(EffectSlotType::delay, 5); },
                 {"equaliser", "delay"},
                 true},
        EditCase{"AddOnAFilledPositionTakesTheOldNodeOut",
                 kThree,
                 [](auto& c) { c.addBuiltInEffect(EffectSlotType::timePitch, 1); },
                 {"equaliser", "time pitch", "delay"},
                 true},
        EditCase{
            "BypassAnEmptyPositionStillSaves", kOne, [](auto& c) { c.toggleBypass(4); }, {"equaliser"}, true},
        EditCase{"MoveOntoItself", kThree, [](auto& c) { c.moveSlot(1, 1); }, kThreeWalk, false},
        EditCase{"MoveOutOfRange", kThree, [](auto& c) { c.moveSlot(0, 8); }, kThreeWalk, false},
        EditCase{"MoveFromNegative", kThree, [](auto& c) { c.moveSlot(-1, 2); }, kThreeWalk, false},
        EditCase{"AddAPlugInAsBuiltIn", kThree,
                 [](auto& c) { c.addBuiltInEffect(EffectSlotType::auPlugin, 4); }, kThreeWalk, false},
        EditCase{"AddOutOfRange", kThree, [](auto& c) { c.addBuiltInEffect(EffectSlotType::eq, 8); },
                 kThreeWalk, false},
        EditCase{"RemoveOutOfRange", kThree, [](auto& c) { c.removeSlot(-3); }, kThreeWalk, false},
        EditCase{"BypassOutOfRange", kThree, [](auto& c) { c.toggleBypass(12); }, kThreeWalk, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The equaliser's boost is heard at its place in the chain, and keeps being heard while other
// edits re-link the engine under a render running on another thread.
TEST(EffectChainManager, EditsWhileAnEngineRendersKeepTheSignalWhole) {
    Rig rig;
    rig.writeChainFile(R"({"slots":[{"type":"delay","isBypassed":true},{"type":"eq","isBypassed":false},)"
                       R"({"type":"reverb","isBypassed":true}]})");
    rig.eq->setGain(5, 12);
    rig.make();
    auto e = rig.attach(GeneratedSignalNode::sine(1000, kRate));
    EXPECT_EQ(Rig::walk(*e.engine), (QStringList{"delay", "equaliser", "reverb"}));
    // The level before any edit; the same figure is asked for again at the end.
    EXPECT_NEAR(levelDb(e.engine->renderOffline(kRate), 0.5), 12, 0.5);

    std::atomic<bool> done{false};
    // Counts samples that are not finite or that jump. The end of the test allows up to 7 over the
    // five edits, as a re-link may break the wave briefly.
    std::atomic<int> bad{0};
    std::thread renderer([&] {
        // Kept from one block to the next, so that the seams between renders are checked as well.
        float previous = 0;
        while (!done) {
            for (float s : e.engine->renderOffline(256)) {
                // A 1 kHz sine at +12 dB moves less than 0.29 per sample; a gap or a jump is more.
                if (!std::isfinite(s) || std::abs(s - previous) > 0.6f) {
                    ++bad;
                }
                previous = s;
            }
        }
    });
    // From delay, equaliser, reverb at 0 to 2, the first three edits leave the equaliser at 1 and
    // delays at 4 and 6, which is the walk expected below. The two toggles switch the equaliser
    // off and on again, so its boost must be back.
    rig.chain->moveSlot(0, 4);
    rig.chain->removeSlot(2);
    rig.chain->addBuiltInEffect(EffectSlotType::delay, 6);
    rig.chain->toggleBypass(1);
    rig.chain->toggleBypass(1);
    // The renderer loops until it sees this, so it has to come before the join.
    done = true;
    renderer.join();
    EXPECT_EQ(Rig::walk(*e.engine), (QStringList{"equaliser", "delay", "delay"}));
    EXPECT_NEAR(levelDb(e.engine->renderOffline(kRate), 0.5), 12, 0.5);
    // The switch and the new node's settings come back at once; only a re-link recreates nodes.
    EXPECT_LT(bad.load(), 8);
}

TEST(EffectChainManager, TwoEqualisersEachKeepTheirNodeAndFollowTheSettings) {
    Rig rig;
    rig.writeChainFile(R"({"slots":[{"type":"eq","isBypassed":false},{"type":"eq","isBypassed":false}]})");
    rig.make();
    rig.eq->setGain(5, 6);
    auto e = rig.attach(GeneratedSignalNode::sine(1000, kRate));
    EXPECT_EQ(Rig::walk(*e.engine), (QStringList{"equaliser", "equaliser"}));
    // Both nodes take the gain from the same manager and play one after the other, so their boosts
    // add up: 6 + 6 = 12 dB.
    EXPECT_NEAR(levelDb(e.engine->renderOffline(kRate), 0.5), 12, 0.5);
    rig.eq->setGain(5, 3); // reaches both nodes
    EXPECT_NEAR(levelDb(e.engine->renderOffline(kRate), 0.5), 6, 0.5);
    // Held across the removal below, to show that this slot is still served with a node for the
    // engine.
    const auto second = rig.chain->effectSlots()[1];
    const auto secondNode = second->node(e.engine->key());
    rig.chain->removeSlot(0);
    EXPECT_EQ(Rig::walk(*e.engine), (QStringList{"equaliser"}));
    // Removing leaves a gap; the second equaliser does not move up to position 0.
    EXPECT_EQ(rig.chain->effectSlots()[0], nullptr);
    EXPECT_NE(second->node(e.engine->key()), nullptr);
    // One equaliser at 3 dB is left of the two.
    EXPECT_NEAR(levelDb(e.engine->renderOffline(kRate), 0.5), 3, 0.5);
    // The switch belongs to the manager, so turning it off there shows as bypass on the slot.
    rig.eq->setEnabled(false);
    EXPECT_TRUE(rig.chain->effectSlots()[1]->isBypassed());
}

// ---- the format gate, at the attach and at every re-link

struct GateCase {
    const char* name;
    AudioFormat format;
    bool chained;
};

void PrintTo(const GateCase& c, std::ostream* os) {
    *os << c.name;
}

class FormatGateTest : public ::testing::TestWithParam<GateCase> {};

// Asks the gate directly first, then checks that an engine of that format behaves accordingly,
// both when it is attached and after an edit.
TEST_P(FormatGateTest, OnlyFloatAt441Or48KilohertzGetsTheChain) {
    const GateCase& c = GetParam();
    EXPECT_EQ(EffectChainWiring::passesFormatGate(c.format), c.chained);
    if (c.format.commonFormat != AudioFormat::CommonFormat::Float32) {
        return; // the engine carries only 32-bit float connections
    }
    Rig rig;
    rig.writeChainFile(kOne);
    rig.make();
    auto e = rig.attach(GeneratedSignalNode::sine(440, c.format.sampleRate), c.format);
    EXPECT_EQ(Rig::walk(*e.engine), c.chained ? QStringList{"equaliser"} : QStringList{});
    // An engine that fails the gate still plays, but the attach does not list it as active.
    EXPECT_EQ(rig.chain->activeEngines().size(), c.chained ? 1u : 0u);
    // Registered by the graph-rebuild callback whatever its format; a re-link keeps the gate.
    rig.chain->registerEngine(e.engine);
    // Makes the manager re-link its registered engines. The one at 96 kHz is registered by now and
    // must still come out without effects.
    rig.chain->addBuiltInEffect(EffectSlotType::reverb, 1);
    EXPECT_EQ(Rig::walk(*e.engine), c.chained ? QStringList({"equaliser", "reverb"}) : QStringList{});
}

// The gate looks at both sample type and rate: 64-bit float at 44.1 kHz passes, 16-bit integers at
// the same rate do not, nor does 32-bit float at 96 kHz.
INSTANTIATE_TEST_SUITE_P(
    EffectChainManager, FormatGateTest,
    ::testing::Values(GateCase{"Float96k", AudioFormat::float32(96000, 2), false},
                      GateCase{"Int16At441k", AudioFormat{AudioFormat::CommonFormat::Int16, 44100, 2}, false},
                      GateCase{"Float48k", AudioFormat::float32(48000, 2), true},
                      GateCase{"Double441k", AudioFormat{AudioFormat::CommonFormat::Float64, 44100, 2},
                               true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- threads

// Edits on the main thread while a player queue attaches new engines and a clean-up queue
// detaches retired ones: every engine ends up with a whole chain or none, nothing crashes.
TEST(EffectChainManager, EditsWhileOtherThreadsAttachAndDetach) {
    Rig rig;
    rig.writeChainFile(kThree);
    rig.make();
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::thread player([&] {
        while (!done) {
            // Each round makes, renders and retires an engine of its own, so attaches and detaches
            // fall at changing points of the edits below.
            Rig::Engine e = rig.attach(GeneratedSignalNode::noise());
            for (float s : e.engine->renderOffline(512)) {
                bad += std::isfinite(s) ? 0 : 1;
            }
            // Taken off the list first, so that an edit on the main thread no longer picks the
            // engine for a re-link while its effects are being detached.
            rig.chain->removeEngine(*e.engine);
            rig.chain->detachEffects(*e.engine);
        }
    });
    for (int i = 0; i < 40; ++i) {
        // Goes round the first three positions: 0 to 1, 1 to 2, 2 to 0, and again.
        rig.chain->moveSlot(i % 3, (i + 1) % 3);
        // Reaches all eight positions in turn, empty ones included.
        rig.chain->toggleBypass(i % 8);
        // At rounds 0, 10, 20 and 30, position 3 is emptied and given a new effect, so nodes are
        // also destroyed and created during the attaches.
        if (i % 10 == 0) {
            rig.chain->removeSlot(3);
            rig.chain->addBuiltInEffect(EffectSlotType::timePitch, 3);
        }
    }
    done = true;
    player.join();
    EXPECT_EQ(bad.load(), 0);
}

} // namespace
