/*
 * Checks LV2 plug-ins as members of the effect chain. Unlike built-in effects, a plug-in's node
 * arrives some time after the engine is attached; until then the engine's mixer has no input, so
 * the tests spin until it is connected and only then walk or measure it. The slot holds the
 * settings that outlast single instances, and tests follow a gain or a state text from the slot
 * through new instances, the saved chain and its state file to a restored slot. Others cover
 * plug-ins that are not installed, engines retired too early, and presets.
 */
#include "audio/lv2/Lv2Node.h"
#include "audio/lv2/Lv2PresetCatalog.h"
#include "audio/lv2/Lv2World.h"
#include "effects/AUPluginSlot.h"
#include "effects/EffectChainTestRig.h"
#include "support/LogCapture.h"
#include "support/Lv2TestBundles.h"
#include "support/QtPrinters.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Rig = EffectChainTestRig;
constexpr double kRate = Rig::kRate;

class EffectChainPluginTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Lv2TestBundles::install(); }

    // A chain of the amplifier, switched on, and a bypassed equaliser. The extra text lands inside
    // the plug-in's JSON object after its last field, so it has to begin with a comma, as in
    // ,"auStateFileName":"...".
    static QByteArray ampChain(const char* extra = "") {
        return QByteArray(R"({"slots":[{"type":"auPlugin","isBypassed":false,"lv2Uri":")") +
               Lv2TestBundles::kAmp +
               R"(","auComponentName":"Simple amplifier","auComponentManufacturerName":"Steve Harris")" +
               extra + R"(},{"type":"eq","isBypassed":true}]})";
    }
    // Gives null when the position is empty or holds a built-in effect. The position has to be one
    // the chain has, 0 to 7.
    static std::shared_ptr<AUPluginSlot> pluginAt(EffectChainManager& chain, int position) {
        return std::dynamic_pointer_cast<AUPluginSlot>(
            chain.effectSlots()[static_cast<std::size_t>(position)]);
    }
    // Whether anything feeds the first input of the main mixer, the last link to be seen on the
    // way from the source through the chain.
    static bool connected(const Rig::Engine& e) {
        return e.engine->inputConnectionPoint(e.engine->mainMixerNode(), 0).has_value();
    }
    // Renders 22050 frames and measures the second half of one channel against the source's
    // amplitude of 0.5, so 0 means unaltered and about -6 means halved. Each call moves the
    // engine's playback on.
    static double levelDb(Rig::Engine& e, int channel = 0) {
        std::vector<float> side = SignalAnalysis::channel(e.engine->renderOffline(22050), 2, channel);
        side.erase(side.begin(), side.begin() + 11025);
        return 20 * std::log10(SignalAnalysis::sineAmplitude(side) / 0.5);
    }
};

TEST_F(EffectChainPluginTest, TheEngineIsSilentUntilThePlugInArrivesThenPlaysThroughIt) {
    Rig rig;
    rig.writeChainFile(ampChain());
    rig.make();
    const auto slot = pluginAt(*rig.chain, 0);
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->displayName(), "Simple amplifier");
    // Set before an instance exists; the slot has to keep the value and hand it to the unit made
    // later.
    slot->setParameter("gain", -6);
    auto e = rig.attach(GeneratedSignalNode::sine(1000, kRate));
    EXPECT_FALSE(connected(e)); // nothing reaches the mixer meanwhile
    ASSERT_TRUE(Rig::spinUntil([&] { return connected(e); }));
    EXPECT_EQ(Rig::walk(*e.engine), (QStringList{"plug-in", "equaliser"}));
    EXPECT_NEAR(levelDb(e, 0), -6.02, 0.1);
    EXPECT_NEAR(levelDb(e, 1), -6.02, 0.1);
    // For a plug-in the unit and the node in the graph are the same object.
    EXPECT_EQ(slot->audioUnit(e.engine->key()), slot->node(e.engine->key()));
    // A plug-in slot makes no node on request. The null tells the caller that the unit comes
    // later, which is why the engine starts out unconnected.
    EXPECT_EQ(slot->createNode(e.engine->key(), e.format), nullptr);
}

// The slot keeps the plug-in's settings: a chain edit (new instances), the pre-opened next track
// (another engine) and a restart all play with the gain set through it.
TEST_F(EffectChainPluginTest, AGainSetThroughTheSlotSurvivesEditsNewTracksAndARestart) {
    Rig rig;
    rig.writeChainFile(ampChain());
    rig.make();
    auto e = rig.attach(GeneratedSignalNode::sine(1000, kRate));
    ASSERT_TRUE(Rig::spinUntil([&] { return connected(e); }));
    pluginAt(*rig.chain, 0)->setParameter("gain", -12);
    EXPECT_NEAR(levelDb(e), -12.04, 0.1);

    rig.chain->moveSlot(0, 3);
    // Waits for the new order and not just for a connection, as the re-link needs a new instance
    // and the engine is whole again only when that has arrived.
    ASSERT_TRUE(Rig::spinUntil([&] { return Rig::walk(*e.engine) == QStringList{"equaliser", "plug-in"}; }));
    EXPECT_NEAR(levelDb(e), -12.04, 0.1);

    auto next = rig.attach(GeneratedSignalNode::sine(1000, kRate));
    ASSERT_TRUE(Rig::spinUntil([&] { return connected(next); }));
    EXPECT_NEAR(levelDb(next), -12.04, 0.1);

    // Writes the chain together with the plug-in's state. After the move the plug-in is the entry
    // with index 3, and the equaliser still has index 1.
    rig.chain->saveChain();
    const auto entry = EffectChainConfig::decode(rig.chainFileBytes()).value()[3];
    ASSERT_TRUE(entry && entry->auStateFileName);
    EXPECT_TRUE(EffectChainConfig::isStateFileName(*entry->auStateFileName));
    EXPECT_TRUE(QFile::exists(rig.dir.filePath("PluginPresets/" + *entry->auStateFileName)));
    rig.chain.reset();
    // Drops the engines too, and the old instances with them, so the gain measured after the
    // restart can only have come from the files.
    e = {};
    next = {};
    rig.make();
    auto after = rig.attach(GeneratedSignalNode::sine(1000, kRate));
    ASSERT_TRUE(Rig::spinUntil([&] { return connected(after); }));
    EXPECT_NEAR(levelDb(after), -12.04, 0.1);
}

TEST_F(EffectChainPluginTest, APlugInEntryIsSavedWithItsUriNamesAndStateFile) {
    Rig rig;
    rig.writeChainFile(ampChain());
    rig.make();
    const auto slot = pluginAt(*rig.chain, 0);
    rig.chain->toggleBypass(0);
    // The state file is named after the slot's id in upper case without braces, the form
    // isStateFileName() accepts.
    const QString id = slot->id().toString(QUuid::WithoutBraces).toUpper();
    // No live instance and no state yet: no state file is named.
    EXPECT_TRUE(rig.chainFileBytes().startsWith(
        QByteArray(R"({"slots":[{"type":"auPlugin","isBypassed":true,"lv2Uri":")") + Lv2TestBundles::kAmp +
        R"(","auComponentName":"Simple amplifier","auComponentManufacturerName":"Steve Harris"},)"))
        << rig.chainFileBytes().toStdString();
    auto e = rig.attach(GeneratedSignalNode::sine(1000, kRate));
    ASSERT_TRUE(Rig::spinUntil([&] { return connected(e); }));
    // The slot was bypassed before there was a unit, so the unit must take over the slot's switch
    // when it arrives.
    EXPECT_TRUE(slot->audioUnit(e.engine->key())->isBypassed());
    rig.chain->toggleBypass(0);
    EXPECT_FALSE(slot->audioUnit(e.engine->key())->isBypassed());
    // Now that an instance lives there is state to save, and the same kind of edit names the file.
    EXPECT_TRUE(rig.chainFileBytes().contains(QByteArray("\"auStateFileName\":\"") + id.toUtf8() + ".ttl\""));
}

// A value set while no instance lives (no track played yet) still reaches the file.
TEST_F(EffectChainPluginTest, AGainSetBeforeAnyTrackIsSavedAndRestored) {
    Rig rig;
    rig.writeChainFile(ampChain());
    rig.make();
    pluginAt(*rig.chain, 0)->setParameter("gain", -9);
    // Saved with no engine attached, so the value has to come from the slot and not from an
    // instance.
    rig.chain->saveChain();
    rig.chain.reset();
    rig.make();
    auto e = rig.attach(GeneratedSignalNode::sine(1000, kRate));
    ASSERT_TRUE(Rig::spinUntil([&] { return connected(e); }));
    EXPECT_NEAR(levelDb(e), -9.03, 0.1);
}

struct StateNameCase {
    const char* name;
    const char* fileName;
    bool read;
};

class StateFileNameTest : public EffectChainPluginTest,
                          public ::testing::WithParamInterface<StateNameCase> {};

TEST_P(StateFileNameTest, OnlyOurOwnBareNamesAreRead) {
    Rig rig;
    QDir().mkpath(rig.dir.filePath("PluginPresets"));
    // A state file with a well-formed name that really exists, for the one case that must be read.
    QFile state(rig.dir.filePath(QString("PluginPresets/") + "0A1B2C3D-4E5F-6789-ABCD-EF0123456789.ttl"));
    ASSERT_TRUE(state.open(QIODevice::WriteOnly));
    state.write("state text");
    state.close();
    // Also really exists, exactly where "../x.ttl" leads from PluginPresets. When the slot has no
    // state in that case, the name was refused; the file was not simply absent.
    QFile outside(rig.dir.filePath("x.ttl"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("outside");
    outside.close();
    rig.writeChainFile(
        ampChain((std::string(R"(,"auStateFileName":")") + GetParam().fileName + "\"").c_str()));
    rig.make();
    const auto slot = pluginAt(*rig.chain, 0);
    ASSERT_TRUE(slot);
    // A refused or missing state file costs only the state: the slot itself is there, as asserted
    // above.
    EXPECT_EQ(slot->savedState().has_value(), GetParam().read);
}

INSTANTIATE_TEST_SUITE_P(
    EffectChainPlugin, StateFileNameTest,
    ::testing::Values(StateNameCase{"Ours", "0A1B2C3D-4E5F-6789-ABCD-EF0123456789.ttl", true},
                      StateNameCase{"UpAFolder", "../x.ttl", false},
                      StateNameCase{"Absolute", "/etc/hostname", false},
                      StateNameCase{"Missing", "1A1B2C3D-4E5F-6789-ABCD-EF0123456789.ttl", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EffectChainPluginTest, APlugInThatIsNotInstalledLeavesItsPlaceEmpty) {
    Rig rig;
    rig.writeChainFile(
        R"({"slots":[{"type":"auPlugin","isBypassed":false,"lv2Uri":"http://example.invalid/gone"},)"
        R"({"type":"eq","isBypassed":false}]})");
    rig.make();
    const auto slot = pluginAt(*rig.chain, 0);
    ASSERT_TRUE(slot);
    // The entry carries no names and the plug-in cannot be looked up, so the slot falls back on
    // fixed texts.
    EXPECT_EQ(slot->displayName(), "Unknown Plugin");
    EXPECT_EQ(slot->manufacturerName(), "Unknown");
    auto e = rig.attach(GeneratedSignalNode::sine(1000, kRate));
    // The engine must not wait for ever for a unit that cannot be made; once that has failed, the
    // rest of the chain is connected without it.
    ASSERT_TRUE(Rig::spinUntil([&] { return connected(e); }));
    EXPECT_EQ(Rig::walk(*e.engine), (QStringList{"equaliser"}));
    // The equaliser is switched on but its gains are untouched, so the level stays that of the
    // source.
    EXPECT_NEAR(levelDb(e), 0, 0.1);
}

// Reported once at start, in the log with the file and the URI and in one notice naming the plug-in;
// the slot keeps its URI and state, so the chain is whole again once the plug-in is back.
TEST_F(EffectChainPluginTest, APlugInThatIsNotInstalledIsReportedOnceAndKeptWhole) {
    Rig rig;
    const QString stateName = "0A1B2C3D-4E5F-6789-ABCD-EF0123456789.ttl";
    QDir().mkpath(rig.dir.filePath("PluginPresets"));
    QFile state(rig.dir.filePath("PluginPresets/" + stateName));
    ASSERT_TRUE(state.open(QIODevice::WriteOnly));
    state.write("@prefix state: <http://lv2plug.in/ns/ext/state#> .\n");
    state.close();
    const char* uri = "http://example.invalid/gone";
    rig.writeChainFile(QByteArray(R"({"slots":[{"type":"auPlugin","isBypassed":false,"lv2Uri":")") + uri +
                       R"(","auComponentName":"Gone Gain","auComponentManufacturerName":"Nobody",)"
                       R"("auStateFileName":")" +
                       stateName.toUtf8() + R"("}]})");
    LogCapture log;
    rig.make();
    ASSERT_TRUE(Rig::spinUntil([&] { return !log.linesWith(uri).isEmpty(); }));
    // The condition is never true, so this spins for its whole limit and gives a second report
    // time to show up before the lines are counted.
    Rig::spinUntil([] { return false; }, 200);
    const QStringList lines = log.linesWith(uri);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().contains(rig.chainFile())) << lines.first().toStdString();
    EXPECT_EQ(rig.chain->takeNotices(),
              QStringList(
                  "The effect plug-in \"Gone Gain\" is not installed; its settings are kept in the chain."));

    rig.chain->saveChain();
    const QByteArray saved = rig.chainFileBytes();
    EXPECT_TRUE(saved.startsWith(QByteArray(R"({"slots":[{"type":"auPlugin","isBypassed":false,"lv2Uri":")") +
                                 uri +
                                 R"(","auComponentName":"Gone Gain","auComponentManufacturerName":"Nobody")"))
        << saved.toStdString();
    // Cuts the file name out of the saved JSON. The searched text, auStateFileName":", is 18
    // characters long, and the name is 40: a UUID of 36 and ".ttl".
    const QString newState = QString::fromUtf8(saved.mid(saved.indexOf("auStateFileName\":\"") + 18, 40));
    QFile written(rig.dir.filePath("PluginPresets/" + newState));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << newState.toStdString();
    // With no instance to ask for its state, the text read at the restore is written back as it
    // was.
    EXPECT_EQ(written.readAll(), "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n");
}

// Retired while its plug-in is being made: the late unit is not wired and the slot lets it go.
TEST_F(EffectChainPluginTest, AnEngineRetiredDuringTheInstantiationFreesTheUnit) {
    Rig rig;
    rig.writeChainFile(ampChain());
    rig.make();
    const auto slot = pluginAt(*rig.chain, 0);
    // Copied out of the engine, which is gone by the time the slot is asked about it.
    std::uint64_t key = 0;
    {
        auto e = rig.attach(GeneratedSignalNode::sine(1000, kRate));
        key = e.engine->key();
        // No event loop turn lies between the attach and this call, so the unit cannot have been
        // wired yet.
        rig.chain->removeEngine(*e.engine);
        rig.chain->detachEffects(*e.engine);
    }
    // Gives the late unit time to arrive; without the wait the checks below could pass before
    // anything had happened.
    Rig::spin(300);
    EXPECT_EQ(slot->node(key), nullptr);
    // The built-in effect next to the plug-in must have let go of its node for this engine as
    // well.
    EXPECT_EQ(rig.eq->node(key, rig.chain->effectSlots()[1]->id()), nullptr);
    EXPECT_TRUE(rig.chain->activeEngines().empty());
}

// A preset's port values reach the running instance at once; its state beyond them only the fresh
// instances of a re-link. The instances it replaces were made before it and must not write their
// older state back over it as they go.
TEST_F(EffectChainPluginTest, APresetsStateReachesOnlyTheFreshInstancesOfARelink) {
    Rig rig;
    rig.writeChainFile(ampChain());
    rig.make();
    const auto slot = pluginAt(*rig.chain, 0);
    auto e = rig.attach(GeneratedSignalNode::sine(1000, kRate));
    ASSERT_TRUE(Rig::spinUntil([&] { return connected(e); }));
    // Holding the old instance also keeps its address in use, so the comparison after the re-link
    // cannot mistake a new instance for it.
    const std::shared_ptr<Lv2Node> before = slot->audioUnit(e.engine->key());
    const auto coloured = Lv2PresetCatalog(Lv2World::shared()).contentsOf(Lv2TestBundles::kColouredAmpPreset);
    ASSERT_TRUE(coloured && coloured->state);

    // True means that the preset carries state beyond its port values, and the caller has to
    // re-link for it to be heard. The slot does not do that by itself, hence rebuildAllEngines()
    // below.
    EXPECT_TRUE(slot->applyPreset(*coloured));
    EXPECT_EQ(slot->savedState(), coloured->state);
    EXPECT_FLOAT_EQ(before->instance().control(0), -3.0f); // the port value, without a re-link
    EXPECT_NEAR(levelDb(e), -3.01, 0.1);

    rig.chain->rebuildAllEngines();
    // Waits for all three: a unit is there, it is not the old one, and the engine is linked
    // through the whole chain again.
    ASSERT_TRUE(Rig::spinUntil([&] {
        const auto now = slot->audioUnit(e.engine->key());
        return now && now != before && Rig::walk(*e.engine) == QStringList{"plug-in", "equaliser"};
    }));
    EXPECT_EQ(slot->savedState(), coloured->state) << "the replaced instance wrote its own state back";
    EXPECT_NEAR(levelDb(e), -3.01, 0.1);

    // Port values alone keep the running instance and ask for no re-link.
    EXPECT_FALSE(slot->applyPreset(Lv2PresetContents{{{"gain", -9.0f}}, std::nullopt}));
    // The gain of -9 is heard with no rebuild in between, so it reached the instance that was
    // already playing.
    EXPECT_NEAR(levelDb(e), -9.03, 0.1);
}

} // namespace
