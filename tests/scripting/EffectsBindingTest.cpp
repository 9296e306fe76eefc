// The script effects API over a real chain with real LV2 plug-ins: engines fed by a generated
// signal, and a real player on the offline output for the current and the pre-opened next track.
#include "scripting/EffectsBinding.h"

#include "audio/lv2/Lv2Node.h"
#include "effects/AUPluginSlot.h"
#include "effects/EffectChainTestRig.h"
#include "scripting/ScriptConsoleManager.h"
#include "support/Lv2TestBundles.h"
#include "support/PlayerManagerFixture.h"
#include "support/Polling.h"
#include "support/QtPrinters.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace {

using Rig = EffectChainTestRig;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Control ports by their LV2 index: swh "amp" has its gain first, the worker gain after its two
// audio ports, mda "Leslie" nine controls before its audio.
constexpr double kAmpGain = 0;
constexpr double kWorkerGainGain = 2;
constexpr double kLeslieMode = 0;
constexpr double kLeslieHiDepth = 4;
constexpr double kLeslieHiThrob = 5;

QByteArray pluginEntry(const char* uri, const char* name, const char* maker) {
    return QByteArray(R"({"type":"auPlugin","isBypassed":false,"lv2Uri":")") + uri +
           R"(","auComponentName":")" + name + R"(","auComponentManufacturerName":")" + maker + R"("})";
}
const QByteArray kAmpEntry = pluginEntry(Lv2TestBundles::kAmp, "Simple amplifier", "Steve Harris");
const QByteArray kLeslieEntry = pluginEntry(Lv2TestBundles::kMdaLeslie, "Leslie", "mda");
const QByteArray kBypassedEq = R"({"type":"eq","isBypassed":true})";

double levelDb(const std::vector<float>& stereo, double reference) {
    return 20 * std::log10(SignalAnalysis::sineAmplitude(SignalAnalysis::channel(stereo, 2, 0)) / reference);
}

class EffectsBindingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Lv2TestBundles::install(); }

    // The chain of the given entries (null for an empty position) and a binding over it.
    EffectsBinding& make(const QList<QByteArray>& entries) {
        rig.writeChainFile("{\"slots\":[" + entries.join(',') + "]}");
        rig.make();
        binding = std::make_unique<EffectsBinding>(*rig.chain, &console);
        return *binding;
    }

    // An engine playing a 1 kHz sine (amplitude 0.5) through the chain, once its plug-ins arrived.
    Rig::Engine playing() {
        auto e = rig.attach(GeneratedSignalNode::sine(1000, Rig::kRate));
        EXPECT_TRUE(Rig::spinUntil(
            [&] { return e.engine->inputConnectionPoint(e.engine->mainMixerNode(), 0).has_value(); }));
        return e;
    }
    static double levelDb(Rig::Engine& e) {
        std::vector<float> out = e.engine->renderOffline(22050);
        out.erase(out.begin(), out.begin() + 11025 * 2);
        return ::levelDb(out, 0.5);
    }

    std::shared_ptr<AUPluginSlot> pluginAt(int position) {
        return std::dynamic_pointer_cast<AUPluginSlot>(
            rig.chain->effectSlots()[static_cast<std::size_t>(position)]);
    }

    Rig rig;
    ScriptConsoleManager console;
    std::unique_ptr<EffectsBinding> binding;
};

TEST_F(EffectsBindingTest, AnEmptyChainIsEightNulls) {
    EffectChainManager empty;
    const QVariantList entries = EffectsBinding(empty, &console).chain();
    ASSERT_EQ(entries.size(), 8);
    for (const QVariant& entry : entries) {
        EXPECT_EQ(entry.typeId(), QMetaType::Nullptr);
    }
}

TEST_F(EffectsBindingTest, AFilledSlotIsAnObjectOfExactlyFourKeys) {
    const QVariantList entries = make({kAmpEntry, kBypassedEq}).chain();
    ASSERT_EQ(entries.size(), 8);
    EXPECT_EQ(entries[0].toMap(), (QVariantMap{{"type", "auPlugin"},
                                               {"name", "Simple amplifier"},
                                               {"manufacturer", "Steve Harris"},
                                               {"isBypassed", false}}));
    EXPECT_EQ(
        entries[1].toMap(),
        (QVariantMap{
            {"type", "eq"}, {"name", "Equalizer"}, {"manufacturer", "Built-in"}, {"isBypassed", true}}));
    EXPECT_EQ(entries[1].toMap().value("isBypassed").typeId(), QMetaType::Bool);
    for (int i = 2; i < 8; ++i) {
        EXPECT_EQ(entries[i].typeId(), QMetaType::Nullptr) << i;
    }
}

// The flag is compared on the main queue, where the chain changes: asked twice, it toggles and
// saves once; a fraction names its slot as JavaScript's ToInt32 would (0.9 is slot 0).
TEST_F(EffectsBindingTest, BypassTogglesOnlyWhenTheFlagDiffers) {
    EffectsBinding& effects = make({kAmpEntry, kBypassedEq});
    QSignalSpy changed(rig.chain.get(), &EffectChainManager::effectSlotsChanged);
    effects.bypass(0, true);
    effects.bypass(0.9, true);
    effects.bypass(1, true);
    Rig::spin(50);
    EXPECT_EQ(Rig::typesOf(rig.chain->effectSlots()).mid(0, 2), (QStringList{"auPlugin/off", "eq/off"}));
    EXPECT_EQ(rig.saves, 1);
    EXPECT_EQ(changed.count(), 1);

    effects.bypass(1, false);
    Rig::spin(50);
    EXPECT_EQ(Rig::typesOf(rig.chain->effectSlots()).mid(0, 2), (QStringList{"auPlugin/off", "eq/on"}));
    EXPECT_EQ(rig.saves, 2);
}

// The chain changes on the main queue later; the flag just asked for reads back at once.
TEST_F(EffectsBindingTest, TheChainReadRightAfterABypassShowsIt) {
    EffectsBinding& effects = make({kAmpEntry, kBypassedEq});
    const auto bypassed = [&](int slot) {
        return effects.chain()[slot].toMap().value("isBypassed").toBool();
    };
    effects.bypass(0, true);
    effects.bypass(1, false);
    EXPECT_TRUE(bypassed(0));
    EXPECT_FALSE(bypassed(1));
    ASSERT_TRUE(Polling::until([&] {
        return Rig::typesOf(rig.chain->effectSlots()).mid(0, 2) == QStringList{"auPlugin/off", "eq/on"};
    }));
    EXPECT_TRUE(bypassed(0));
    EXPECT_FALSE(bypassed(1));
    effects.bypass(0, false);
    EXPECT_FALSE(bypassed(0));
}

TEST_F(EffectsBindingTest, BypassOfNoSlotDoesNothing) {
    EffectsBinding& effects = make({kAmpEntry, kBypassedEq});
    for (const double index : {2.0, 8.0, -1.0, kNaN, kInf, -kInf, 4294967296.0, 1e300}) {
        effects.bypass(index, true);
        effects.bypass(index, false);
    }
    Rig::spin(50);
    EXPECT_EQ(rig.saves, 0);
    EXPECT_EQ(Rig::typesOf(rig.chain->effectSlots()).mid(0, 3), (QStringList{"auPlugin/on", "eq/off", "-"}));
}

// Every path that names no control port reads 0 and sets nothing.
TEST_F(EffectsBindingTest, WithoutAControlPortAParameterIsZero) {
    EffectsBinding& effects = make({kAmpEntry, kBypassedEq});
    effects.setParameter(0, kAmpGain, -20);
    struct Case {
        const char* what;
        double slot;
        double address;
    };
    for (const Case& c :
         {Case{"built-in slot", 1, 0}, Case{"empty slot", 2, 0}, Case{"slot 8", 8, 0}, Case{"slot -1", -1, 0},
          Case{"slot NaN", kNaN, 0}, Case{"audio port", 0, 1}, Case{"no such port", 0, 99},
          Case{"address -1", 0, -1}, Case{"address NaN", 0, kNaN}, Case{"address infinite", 0, kInf}}) {
        effects.setParameter(c.slot, c.address, 5);
        EXPECT_EQ(effects.getParameter(c.slot, c.address), 0) << c.what;
    }
    EXPECT_EQ(effects.getParameter(0, kAmpGain), -20);
}

// Nothing plays: the slot keeps the value for the instance made next, which plays with it. The
// address is the port's LV2 index, not its place among the controls.
TEST_F(EffectsBindingTest, AValueSetWithNothingPlayingIsKeptForTheNextInstance) {
    // The worker gain answers late: bypassed, it only shows how ports are addressed.
    const QByteArray workerGain = pluginEntry(Lv2TestBundles::kWorkerGain, "Worker gain", "Velmora")
                                      .replace("\"isBypassed\":false", "\"isBypassed\":true");
    EffectsBinding& effects = make({kAmpEntry, QByteArray("null"), workerGain});
    effects.setParameter(0, kAmpGain, -12);
    effects.setParameter(2, kWorkerGainGain, 0.5);
    EXPECT_EQ(effects.getParameter(0, kAmpGain), -12);
    EXPECT_EQ(effects.getParameter(2, kWorkerGainGain), 0.5);
    EXPECT_EQ(effects.getParameter(2, 0), 0) << "port 0 is the worker gain's audio input";
    ASSERT_FALSE(pluginAt(0)->anyAudioUnit());

    auto e = playing();
    ASSERT_TRUE(pluginAt(0)->anyAudioUnit());
    EXPECT_NEAR(levelDb(e), -12.04, 0.1);
    EXPECT_EQ(effects.getParameter(0, kAmpGain), -12);
}

// Values are clamped to the port's range as an instance clamps them, whether or not one lives, so
// they read back alike; values that are not finite are ignored; a fractional address is cut.
TEST_F(EffectsBindingTest, ValuesAreClampedAndNonFiniteOnesIgnored) {
    EffectsBinding& effects = make({kAmpEntry});
    effects.setParameter(0, kAmpGain, 1000);
    EXPECT_EQ(effects.getParameter(0, kAmpGain), 70);
    for (const double value : {kNaN, kInf, -kInf}) {
        effects.setParameter(0, kAmpGain, value);
    }
    EXPECT_EQ(effects.getParameter(0, kAmpGain), 70);
    effects.setParameter(0, 0.7, -1e300);
    EXPECT_EQ(effects.getParameter(0, 0.3), -70);

    auto e = playing();
    effects.setParameter(0, kAmpGain, 1e300);
    EXPECT_EQ(effects.getParameter(0, kAmpGain), 70);
    EXPECT_FLOAT_EQ(pluginAt(0)->audioUnit(e.engine->key())->instance().control(0), 70.0f);
}

// Sorted by label, the Leslie's presets are Default, Fast and Slow: a number is a place in that
// order (cut as ToInt32 cuts), a string an exact label; anything else chooses nothing.
TEST_F(EffectsBindingTest, LesliePresetsChosenByLabelAndByIndexSetItsPorts) {
    EffectsBinding& effects = make({kLeslieEntry});
    effects.loadPreset(0, QString("Slow"), "factory");
    EXPECT_FLOAT_EQ(effects.getParameter(0, kLeslieHiDepth), 0.75f) << "kept while nothing plays";
    auto e = playing();
    EXPECT_FLOAT_EQ(effects.getParameter(0, kLeslieHiDepth), 0.75f) << "the new instance got it";

    struct Step {
        const char* what;
        QVariant preset;
        QString type;
        float mode, hiDepth, hiThrob;
    };
    const Step fast{"", {}, {}, 1.0f, 0.6f, 0.7f}, slow{"", {}, {}, 0.5f, 0.75f, 0.57f},
        plain{"", {}, {}, 0.5f, 0.6f, 0.7f};
    const auto step = [](const char* what, QVariant preset, const char* type, const Step& values) {
        return Step{what, std::move(preset), type, values.mode, values.hiDepth, values.hiThrob};
    };
    for (const Step& s :
         {step("label Fast", QString("Fast"), "factory", fast), step("index 2", 2.0, "factory", slow),
          step("the string \"0\" is a label", QString("0"), "factory", slow),
          step("index 0", 0.0, "factory", plain), step("index 1.9", 1.9, "factory", fast),
          step("index -0.5", -0.5, "factory", plain), step("label Slow", QString("Slow"), "factory", slow),
          step("an integer QVariant", QVariant(0), "factory", plain), step("index 3", 3.0, "factory", plain),
          step("index -1", -1.0, "factory", plain), step("NaN", kNaN, "factory", plain),
          step("wrong case", QString("fast"), "factory", plain), step("a boolean", true, "factory", plain),
          step("undefined", QVariant(), "factory", plain),
          step("type Factory", QString("Fast"), "Factory", plain),
          step("type user", QString("Fast"), "user", plain)}) {
        effects.loadPreset(0, s.preset, s.type);
        EXPECT_FLOAT_EQ(effects.getParameter(0, kLeslieMode), s.mode) << s.what;
        EXPECT_FLOAT_EQ(effects.getParameter(0, kLeslieHiDepth), s.hiDepth) << s.what;
        EXPECT_FLOAT_EQ(effects.getParameter(0, kLeslieHiThrob), s.hiThrob) << s.what;
    }
    const auto unit = pluginAt(0)->audioUnit(e.engine->key());
    EXPECT_FLOAT_EQ(unit->instance().control(0), 0.5f) << "the live instance has it";
}

TEST_F(EffectsBindingTest, UserPresetsWarnOnceOnAPlugInSlotOnly) {
    EffectsBinding& effects = make({kAmpEntry, kBypassedEq});
    effects.loadPreset(0, 0.0, "user");
    effects.loadPreset(1, 0.0, "user");
    effects.loadPreset(2, 0.0, "user");
    effects.loadPreset(8, 0.0, "user");
    effects.loadPreset(0, 0.0, "other");
    Rig::spin(30);
    ASSERT_EQ(console.entries().size(), 1);
    const ConsoleEntry& entry = console.entries().first();
    EXPECT_EQ(entry.level, ConsoleLevel::warn);
    EXPECT_EQ(entry.scriptName, "effects.loadPreset");
    EXPECT_EQ(entry.message, "User presets not yet supported");
}

// A preset with state beyond its ports re-links the engines: fresh instances take the state, and
// the port value is heard at once and after.
TEST_F(EffectsBindingTest, APresetWithStateIsTakenByFreshInstances) {
    EffectsBinding& effects = make({kAmpEntry});
    auto e = playing();
    const auto before = pluginAt(0)->audioUnit(e.engine->key());
    effects.loadPreset(0, QString("Coloured"), "factory");
    EXPECT_EQ(effects.getParameter(0, kAmpGain), -3);
    ASSERT_TRUE(Rig::spinUntil([&] {
        const auto now = pluginAt(0)->audioUnit(e.engine->key());
        return now && now != before && Rig::walk(*e.engine) == QStringList{"plug-in"};
    }));
    ASSERT_TRUE(pluginAt(0)->savedState());
    EXPECT_TRUE(pluginAt(0)->savedState()->contains("urn:velmora:test:colour"));
    EXPECT_NEAR(levelDb(e), -3.01, 0.1);

    const auto fresh = pluginAt(0)->audioUnit(e.engine->key());
    effects.loadPreset(0, QString("Quiet"), "factory"); // port values only: the instance stays
    Rig::spin(50);
    EXPECT_EQ(pluginAt(0)->audioUnit(e.engine->key()), fresh);
    EXPECT_NEAR(levelDb(e), -20, 0.1);
}

// Scripts call from their own thread while engines come and go and the chain re-links (presets
// with state ask for re-links too): the binding reaches instances only through the slot, so
// nothing it uses is freed under it. AddressSanitizer watches.
TEST_F(EffectsBindingTest, CallsFromTheScriptThreadSurviveEnginesComingAndGoing) {
    EffectsBinding& effects = make({kLeslieEntry, kAmpEntry});
    std::atomic<bool> done{false};
    std::thread script([&] {
        for (int i = 0; !done; ++i) {
            for (const double slot : {0.0, 1.0}) {
                effects.setParameter(slot, kAmpGain, -(i % 20));
                (void)effects.getParameter(slot, kLeslieHiDepth);
                effects.loadPreset(slot, static_cast<double>(i % 3), "factory");
            }
            (void)effects.chain();
        }
    });
    for (int round = 0; round < 6; ++round) {
        auto e = playing();
        (void)e.engine->renderOffline(4096);
        rig.chain->moveSlot(0, 1);
        Rig::spin(20);
        rig.chain->removeEngine(*e.engine);
        rig.chain->detachEffects(*e.engine);
    }
    done = true;
    script.join();
    Rig::spin(50);

    const int amp = pluginAt(0)->lv2Uri() == Lv2TestBundles::kAmp ? 0 : 1;
    effects.setParameter(amp, kAmpGain, -7);
    EXPECT_EQ(effects.getParameter(amp, kAmpGain), -7);
}

using namespace player_fixture;

class EffectsBindingPlayerTest : public PlayerManagerFixture {
protected:
    static void SetUpTestSuite() {
        Lv2TestBundles::install();
        PlayerManagerFixture::SetUpTestSuite();
    }

    Track toneTrack(const QString& name, double seconds) {
        AudioFixtures::Spec spec;
        spec.frames = static_cast<std::int64_t>(seconds * kRate);
        spec.frequency = 1000;
        const std::optional<QString> file = AudioFixtures::make(spec, dir.path(), name);
        EXPECT_TRUE(file.has_value());
        return addTrack(name, file.value_or(QString()), seconds);
    }

    // Renders the output in small blocks, each once the players have audio buffered.
    std::vector<float> renderFor(std::int64_t frames) {
        std::vector<float> out;
        while (static_cast<std::int64_t>(out.size() / 2) < frames) {
            for (const auto& p : {player().audioPlayer(), player().nextAudioPlayer()}) {
                if (p) {
                    p->waitForBufferedAudio(5);
                }
            }
            const std::vector<float> block = output->renderOffline(512);
            out.insert(out.end(), block.begin(), block.end());
        }
        return out;
    }
};

// The gain is set while both tracks' instances live; the next track's instance, made before the
// call, plays with it after the gapless hand-over.
TEST_F(EffectsBindingPlayerTest, AGainSetByAScriptIsHeardInTheCurrentAndThePreOpenedNextTrack) {
    const auto amp = std::make_shared<AUPluginSlot>(Lv2TestBundles::kAmp, "Simple amplifier", "Steve Harris");
    effects.setSlot(0, amp);
    EffectsBinding binding(effects);
    // The hand-over is seen on the main thread, which on a busy machine can be many blocks after
    // it happened: the next track lasts long enough that its level is still measured inside it.
    const Track a = toneTrack("a", 2.0), b = toneTrack("b", 8.0);
    player().setGaplessEnabled(true);
    player().setCrossfadeEnabled(false);
    player().setVolume(1.0f);
    queue.setQueue({a, b}, 0);
    player().play();
    settle();
    ASSERT_TRUE(waitUntil([&] {
        const auto current = player().audioPlayer(), next = player().nextAudioPlayer();
        return current && next && amp->audioUnit(current->key()) && amp->audioUnit(next->key()) &&
               current->engine().inputConnectionPoint(current->engine().mainMixerNode(), 0).has_value() &&
               next->engine().inputConnectionPoint(next->engine().mainMixerNode(), 0).has_value();
    }));
    const auto first = player().audioPlayer();
    const double reference = SignalAnalysis::sineAmplitude(SignalAnalysis::channel(renderFor(11025), 2, 0));
    ASSERT_GT(reference, 0.1);

    binding.setParameter(0, kAmpGain, -12);
    std::vector<float> current = renderFor(22050);
    current.erase(current.begin(), current.begin() + 11025 * 2);
    EXPECT_NEAR(levelDb(current, reference), -12.04, 0.2);

    ASSERT_TRUE(waitUntil([&] {
        (void)renderFor(2048);
        return player().audioPlayer() && player().audioPlayer() != first;
    }));
    std::vector<float> next = renderFor(22050);
    next.erase(next.begin(), next.begin() + 11025 * 2);
    EXPECT_NEAR(levelDb(next, reference), -12.04, 0.2);
}

} // namespace
