/*
 * Checks how the effect chain is stored as JSON and brought back: the exact bytes written, what
 * each kind of input restores to, and what happens to files that cannot be read or saved. Most
 * tests write a chain file through the rig, call make() to restore the chain from it, then look at
 * the slots, the effect managers' switches or the file after an edit. Order matters: files and
 * preferences have to be in place before make(), since that is when they are read. Tests that need
 * a save provoke it with toggleBypass(), even on an empty position.
 */
#include "effects/EffectChainTestRig.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Rig = EffectChainTestRig;

TEST(EffectChainConfig, AddingAnEqualiserToAnEmptyChainWritesTheseBytes) {
    Rig rig;
    rig.writeChainFile(R"({"slots":[]})");
    rig.make();
    EXPECT_FALSE(rig.prefs->contains("reverbEnabled") && rig.reverb->isEnabled());
    rig.chain->addBuiltInEffect(EffectSlotType::eq, 0);
    // The file has eight entries whatever was read: one effect and seven nulls here. A newly added
    // effect starts bypassed, and optional fields without a value are left out.
    EXPECT_EQ(
        rig.chainFileBytes(),
        QByteArray(R"({"slots":[{"type":"eq","isBypassed":true},null,null,null,null,null,null,null]})"));
    EXPECT_TRUE(QFileInfo(rig.dir.filePath("PluginPresets")).isDir());
    rig.chain->toggleBypass(0);
    EXPECT_EQ(
        rig.chainFileBytes(),
        QByteArray(R"({"slots":[{"type":"eq","isBypassed":false},null,null,null,null,null,null,null]})"));
    // One save for the add and one for the toggle; the restore itself counts for none.
    EXPECT_EQ(rig.saves, 2);
}

struct RestoreCase {
    const char* name;
    QByteArray json;
    QStringList types;
};

void PrintTo(const RestoreCase& c, std::ostream* os) {
    *os << c.name;
}

class ChainRestoreTest : public ::testing::TestWithParam<RestoreCase> {};

// Positions are compared as text: "eq/on" is an equaliser that is not bypassed, "eq/off" a
// bypassed one, and "-" an empty position.
TEST_P(ChainRestoreTest, GivesTheseEightPositions) {
    Rig rig;
    rig.writeChainFile(GetParam().json);
    rig.make();
    EXPECT_EQ(Rig::typesOf(rig.chain->effectSlots()), GetParam().types);
}

// What a file that cannot be read gives. One malformed entry is enough to reject the whole file,
// so these cases end up here and not with a partly filled chain.
const QStringList kDefault{"eq/off", "reverb/off", "delay/off", "timePitch/off", "-", "-", "-", "-"};

// Short lists are filled up with empty positions and long ones cut after the eighth, but entries
// are checked before the cut: a bad ninth entry still gives the default chain. An optional field
// may be null, though not of another type. A plug-in without its URI costs only its own position.
// Two delays share one manager switch, so the second entry's bypass is applied last and turns both
// off.
INSTANTIATE_TEST_SUITE_P(
    EffectChainConfig, ChainRestoreTest,
    ::testing::Values(
        RestoreCase{"ThreeEntries",
                    R"({"slots":[{"type":"delay","isBypassed":false},null,{"type":"eq","isBypassed":true}]})",
                    {"delay/on", "-", "eq/off", "-", "-", "-", "-", "-"}},
        RestoreCase{"TenEntriesKeepTheFirstEight",
                    R"({"slots":[null,null,null,null,null,null,null,{"type":"reverb","isBypassed":true},)"
                    R"({"type":"delay","isBypassed":false},{"type":"eq","isBypassed":false}]})",
                    {"-", "-", "-", "-", "-", "-", "-", "reverb/off"}},
        RestoreCase{
            "KeysInAnyOrderUnknownOnesAndNullOptionals",
            R"({"other":1,"slots":[{"isBypassed":false,"auComponentName":null,"x":[1],"type":"timePitch"}]})",
            {"timePitch/on", "-", "-", "-", "-", "-", "-", "-"}},
        RestoreCase{
            "ABuiltInWithPlugInFieldsStaysBuiltIn",
            R"({"slots":[{"type":"reverb","isBypassed":false,"lv2Uri":"urn:x","auComponentName":"X"}]})",
            {"reverb/on", "-", "-", "-", "-", "-", "-", "-"}},
        RestoreCase{"TheLaterOfTwoDecidesTheSwitch",
                    R"({"slots":[{"type":"delay","isBypassed":false},{"type":"delay","isBypassed":true}]})",
                    {"delay/off", "delay/off", "-", "-", "-", "-", "-", "-"}},
        RestoreCase{"APlugInWithoutItsUriIsDropped",
                    R"({"slots":[{"type":"auPlugin","isBypassed":false,"auComponentName":"Amp"},)"
                    R"({"type":"eq","isBypassed":true}]})",
                    {"-", "eq/off", "-", "-", "-", "-", "-", "-"}},
        RestoreCase{"WrongCaseType", R"({"slots":[{"type":"EQ","isBypassed":false}]})", kDefault},
        RestoreCase{"NumberForBoolean", R"({"slots":[{"type":"eq","isBypassed":0}]})", kDefault},
        RestoreCase{"MissingBypass", R"({"slots":[{"type":"eq"}]})", kDefault},
        RestoreCase{"TextWhereAStringIsOptional", R"({"slots":[{"type":"eq","isBypassed":true,"lv2Uri":5}]})",
                    kDefault},
        RestoreCase{
            "ABadEntryBeyondTheEighth",
            R"({"slots":[null,null,null,null,null,null,null,null,{"type":"nope","isBypassed":true}]})",
            kDefault},
        RestoreCase{"SlotsNotAnArray", R"({"slots":{}})", kDefault},
        RestoreCase{"NoSlots", R"({})", kDefault}, RestoreCase{"NotJson", "{\"slots\":[", kDefault},
        RestoreCase{"AnEntryThatIsANumber", R"({"slots":[3]})", kDefault}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EffectChainConfig, TheRestoreSetsTheManagersSwitchesAndStoresThem) {
    Rig rig;
    // Stored as on although the chain below has no delay, to show that the restore leaves the
    // switches of absent effects alone.
    rig.prefs->setBool("delayEnabled", true);
    rig.writeChainFile(R"({"slots":[{"type":"eq","isBypassed":false},{"type":"reverb","isBypassed":true}]})");
    rig.make();
    EXPECT_TRUE(rig.eq->isEnabled());
    EXPECT_EQ(rig.prefs->boolValue("eqEnabled"), true);
    EXPECT_FALSE(rig.reverb->isEnabled());
    EXPECT_EQ(rig.prefs->boolValue("delayEnabled"), true); // not in the chain: keeps its own switch
}

TEST(EffectChainConfig, TenEntriesAreSavedAsEight) {
    Rig rig;
    rig.writeChainFile(
        R"({"slots":[null,null,null,null,null,null,null,null,{"type":"eq","isBypassed":true},null]})");
    rig.make();
    // Position 0 is empty, so nothing is switched, yet the call saves. That rewrites the file from
    // the eight positions in memory, and the equaliser given as the ninth entry is gone.
    rig.chain->toggleBypass(0);
    EXPECT_EQ(rig.chainFileBytes(), QByteArray(R"({"slots":[null,null,null,null,null,null,null,null]})"));
}

// Each damaged file is moved aside at start under a name of its own, named once in the log and once
// in a notice for the window; the default chain is saved in its place.
TEST(EffectChainConfig, EveryUnreadableFileIsKeptAndNamedOnce) {
    Rig rig;
    const QByteArray damaged[] = {
        R"({"slots":[{"type":"EQ","isBypassed":false},{"type":"delay","isBypassed":false}]})",
        "{\"slots\":[{\"type\":\"eq\"",
    };
    // Both rounds use the same folder. The second therefore finds "Default.json.bad" taken and has
    // to choose "Default.json.bad.1".
    for (const QByteArray& bad : damaged) {
        rig.writeChainFile(bad);
        // Has to exist before make() to catch what the restore logs, and is new in each round so
        // that the count covers that round alone.
        LogCapture log;
        rig.make();
        EXPECT_EQ(log.linesWith("Default.json").size(), 1) << log.lines().join('\n').toStdString();
        const QStringList notices = rig.chain->takeNotices();
        ASSERT_EQ(notices.size(), 1);
        EXPECT_TRUE(rig.chain->takeNotices().isEmpty()) << "told once";
        // The notice ends with the file name and one closing character. The last word without that
        // character is the bare name, "Default.json.bad" in the first round.
        const QString kept = notices.first().section(' ', -1).chopped(1);
        EXPECT_TRUE(log.lines().first().endsWith(rig.dir.filePath("EffectChains/" + kept)));
        // Position 7 is empty in the default chain, so this forces a save without changing what
        // the next line compares.
        rig.chain->toggleBypass(7);
        EXPECT_TRUE(rig.chainFileBytes().startsWith(R"({"slots":[{"type":"eq","isBypassed":true})"));
        // Lets go of the chain so that the next round restores from the newly written file, as a
        // new start would.
        rig.chain.reset();
    }
    // The kept copies hold the damaged bytes unchanged, and the second has not overwritten the
    // first.
    for (const auto& [name, bytes] :
         {std::pair("Default.json.bad", damaged[0]), {"Default.json.bad.1", damaged[1]}}) {
        QFile kept(rig.dir.filePath(QString("EffectChains/") + name));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << name;
        EXPECT_EQ(kept.readAll(), bytes) << name;
    }
}

// The move replaces nothing, not even a dangling link that holds the next name.
TEST(EffectChainConfig, AKeptCopyNeverReplacesAnotherName) {
    Rig rig;
    rig.writeChainFile("not json");
    QDir().mkpath(rig.dir.filePath("EffectChains"));
    // The link's target does not exist, so QFile::exists(), which follows links, would call this
    // name free. The link itself must still count as taking it.
    ASSERT_TRUE(QFile::link(rig.dir.filePath("nowhere"), rig.chainFile() + ".bad"));
    const std::optional<QString> kept = EffectChainConfig(rig.dir.path()).keepUnreadable("Default");
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, rig.chainFile() + ".bad.1");
    EXPECT_TRUE(QFileInfo(rig.chainFile() + ".bad").isSymLink());
    // The file was moved, not copied, so its old name is free for a new chain.
    EXPECT_FALSE(QFile::exists(rig.chainFile()));
}

TEST(EffectChainConfig, AFailedSaveIsPrintedAndStillAnnounced) {
    Rig rig;
    rig.make();
    // No chain file was written, so the folder does not exist yet and its name can be taken by a
    // plain file. After that the folder cannot be created and the save has to fail.
    QFile blocker(rig.dir.filePath("EffectChains"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    ::testing::internal::CaptureStdout();
    rig.chain->toggleBypass(0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // rfind() with position 0 looks only at the start of the text, so the result 0 means that the
    // output begins with this prefix. What follows it, the reason, is left open.
    EXPECT_EQ(out.rfind("[EffectChainConfig] Failed to save config 'Default': ", 0), 0u) << out;
    EXPECT_EQ(rig.saves, 1);
}

TEST(EffectChainConfig, StateFileNamesAreBareUpperCaseUuids) {
    for (const char* good : {"0A1B2C3D-4E5F-6789-ABCD-EF0123456789.ttl"}) {
        EXPECT_TRUE(EffectChainConfig::isStateFileName(good)) << good;
    }
    // Each differs from a good name in one way or another: a path before or after it, lower-case
    // digits, another extension, or no text at all. The names come out of the chain file and are
    // looked up in the PluginPresets folder, so a path must not pass.
    for (const char* bad :
         {"../x.ttl", "0a1b2c3d-4e5f-6789-abcd-ef0123456789.ttl", "/etc/passwd",
          "../0A1B2C3D-4E5F-6789-ABCD-EF0123456789.ttl", "0A1B2C3D-4E5F-6789-ABCD-EF0123456789.plist",
          "0A1B2C3D-4E5F-6789-ABCD-EF0123456789.ttl/..", ""}) {
        EXPECT_FALSE(EffectChainConfig::isStateFileName(bad)) << bad;
    }
}

// The chain is restored and published on the spot, so the first engine made after start-up
// plays through it.
TEST(EffectChainConfig, TheFirstTrackAfterStartUpHasItsEffects) {
    Rig rig;
    rig.prefs->setNumberList("eqGains", {0, 0, 0, 0, 0, 12, 0, 0, 0, 0});
    // Made anew once the gains are stored, so that it starts with them, and before make(), so that
    // the restored chain uses this manager.
    rig.eq = std::make_unique<EQManager>(*rig.prefs);
    rig.writeChainFile(R"({"slots":[{"type":"eq","isBypassed":false}]})");
    rig.make();
    auto e = rig.attach(GeneratedSignalNode::sine(1000, Rig::kRate));
    std::vector<float> left = SignalAnalysis::channel(e.engine->renderOffline(Rig::kRate), 2, 0);
    // Leaves out the first 22050 samples, so that the filter's settling does not enter the
    // measured amplitude.
    left.erase(left.begin(), left.begin() + 22050);
    // The source has amplitude 0.5. A gain of 12 dB is a factor of about 3.98, so about 1.99 is
    // expected, and 20 * log10(1.99 / 0.5) gives 12.
    EXPECT_NEAR(20 * std::log10(SignalAnalysis::sineAmplitude(left) / 0.5), 12, 0.5);
}

} // namespace
