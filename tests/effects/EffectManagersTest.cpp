/*
 * Checks the four built-in effect managers and the presets built on them against a real
 * preferences file in a temporary home. Tests change settings through a manager, then look at
 * three places that must agree: the manager's value, the stored key and the live audio node.
 * Reopening the preferences stands in for a program restart. Parameterised suites feed malformed
 * JSON to the loaders, which must refuse it as a whole and not keep the good part.
 */
#include "audio/effects/DelayNode.h"
#include "audio/effects/EQNode.h"
#include "audio/effects/ReverbNode.h"
#include "audio/effects/TimePitchNode.h"
#include "effects/AudioEffectsPresetManager.h"
#include "effects/DelayManager.h"
#include "effects/EQManager.h"
#include "effects/PitchSpeedManager.h"
#include "effects/ReverbManager.h"
#include "shared/Preferences.h"
#include "support/TempHome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const AudioFormat kStereo = AudioFormat::float32(44100, 2);
// storedKeys() reports in this order, so expected lists must follow it. A key missing here would
// go unnoticed by the tests.
const QStringList kAllKeys{"eqEnabled",          "eqGains",       "eqSelectedPresetId", "eqCustomPresets",
                           "delayEnabled",       "delayTime",     "delayFeedback",      "delayWetDryMix",
                           "delayLowPassCutoff", "reverbEnabled", "reverbPresetIndex",  "reverbWetDryMix",
                           "pitchSpeedEnabled",  "pitchValue",    "rateValue"};
// QUuid's own text form is lower case, so this also catches an id that was not converted to
// capitals.
const QRegularExpression
    kUpperUuid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));

class EffectManagersTest : public ::testing::Test {
protected:
    QString path() const { return home_.configHome() + QStringLiteral("/effects-prefs.json"); }
    // The same file read afresh, as after a restart.
    void restart() {
        // The flush puts pending values on disk before the new object reads the path. Managers
        // hold a reference to the old object, so those made before a restart must not be used
        // after it; the tests end their scope first.
        prefs_->flush();
        prefs_ = std::make_unique<Preferences>(path(), 0.05);
    }
    QStringList storedKeys() const {
        QStringList out;
        for (const QString& key : kAllKeys) {
            if (prefs_->contains(key)) {
                out << key;
            }
        }
        return out;
    }

    // Must precede prefs_, whose initialiser calls path() and so reads this member.
    TempHome home_;
    std::unique_ptr<Preferences> prefs_ = std::make_unique<Preferences>(path(), 0.05);
};

TEST_F(EffectManagersTest, FreshManagersAreOffAndStoreOnlyTheirSwitches) {
    EQManager eq(*prefs_);
    DelayManager delay(*prefs_);
    ReverbManager reverb(*prefs_);
    PitchSpeedManager pitch(*prefs_);
    // The reverb preset index is the one value besides the switches that construction writes.
    // Gains, times, mixes, pitch and rate have their defaults in memory only, without a key.
    EXPECT_EQ(storedKeys(), (QStringList{"eqEnabled", "delayEnabled", "reverbEnabled", "reverbPresetIndex",
                                         "pitchSpeedEnabled"}));
    EXPECT_FALSE(eq.isEnabled() || delay.isEnabled() || reverb.isEnabled() || pitch.isEnabled());
    EXPECT_EQ(eq.gains(), QList<float>(10, 0.0f));
    EXPECT_EQ(eq.selectedPresetId(), "flat");
    EXPECT_TRUE(eq.customPresets().empty());
    EXPECT_EQ(delay.delayTime(), 0.5);
    EXPECT_EQ(delay.feedback(), 50);
    EXPECT_EQ(delay.wetDryMix(), 20);
    EXPECT_EQ(delay.lowPassCutoff(), 15000);
    EXPECT_EQ(reverb.presetIndex(), 0);
    EXPECT_EQ(reverb.wetDryMix(), 25);
    EXPECT_EQ(prefs_->integerValue("reverbPresetIndex"), 0);
    EXPECT_EQ(pitch.pitch(), 0);
    EXPECT_EQ(pitch.rate(), 1);
}

TEST_F(EffectManagersTest, StoredSettingsLoadAndAreWrittenBack) {
    prefs_->setBool("delayEnabled", true);
    prefs_->setDouble("delayTime", 1.25);
    prefs_->setString("delayFeedback", "loud"); // not a number: ignored
    prefs_->setInteger("reverbPresetIndex", 8);
    prefs_->setDouble("pitchValue", 700);
    prefs_->setNumberList("eqGains", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    restart();
    DelayManager delay(*prefs_);
    ReverbManager reverb(*prefs_);
    PitchSpeedManager pitch(*prefs_);
    EQManager eq(*prefs_);
    EXPECT_TRUE(delay.isEnabled());
    EXPECT_EQ(delay.delayTime(), 1.25);
    EXPECT_EQ(delay.feedback(), 50);
    // Loading falls back to 50 in memory but leaves the unusable text in the preferences.
    EXPECT_EQ(prefs_->stringValue("delayFeedback"), "loud");
    EXPECT_EQ(reverb.presetIndex(), 8);
    EXPECT_EQ(pitch.pitch(), 700);
    EXPECT_EQ(eq.gains(), (QList<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST_F(EffectManagersTest, SetGainClampsOneBandAndClearsThePreset) {
    EQManager eq(*prefs_);
    // The empty list is the set of custom presets to search, so only a built-in can be found here.
    eq.selectPreset(*EQPreset::find("rock", {}));
    eq.setGain(3, 20);
    // The rock curve with band 3 replaced: 20 is above the upper limit and becomes 12. The other
    // nine bands keep the preset's values.
    QList<float> expected{5, 3, -1, 12, -1, 2, 4, 5, 5, 4};
    EXPECT_EQ(eq.gains(), expected);
    EXPECT_FALSE(eq.selectedPreset());
    // A curve edited by hand belongs to no preset, and this is stored by removing the key, not by
    // writing an empty id.
    EXPECT_FALSE(prefs_->contains("eqSelectedPresetId"));
    EXPECT_EQ(prefs_->numberListValue("eqGains")->at(3), 12.0);
    // The lower limit mirrors the upper one, so -40 becomes -12.
    eq.setGain(5, -40);
    expected[5] = -12;
    // Bands run from 0 to 9, so 10 and -1 are ignored. NaN needs its own check, because it
    // compares false with both limits and clamping alone would let it through.
    for (auto [band, gain] :
         std::vector<std::pair<int, float>>{{10, 5}, {-1, 5}, {2, std::numeric_limits<float>::quiet_NaN()}}) {
        eq.setGain(band, gain);
    }
    EXPECT_EQ(eq.gains(), expected);
}

struct StoredGains {
    const char* name;
    QJsonValue value;
};

// GoogleTest finds this by argument type and prints the case name in failure messages in place of
// the raw bytes.
void PrintTo(const StoredGains& c, std::ostream* os) {
    *os << c.name;
}

// Uses WithParamInterface because the fixture already derives from ::testing::Test; TestWithParam
// would bring in a second copy of that base.
class StoredGainsTest : public EffectManagersTest, public ::testing::WithParamInterface<StoredGains> {};

TEST_P(StoredGainsTest, AnythingButTenNumbersLeavesTheCurveFlatAndTheValueStored) {
    prefs_->setJson("eqGains", GetParam().value);
    EQManager eq(*prefs_);
    EXPECT_EQ(eq.gains(), QList<float>(10, 0.0f));
    // A rejected value is not overwritten with the flat curve, so constructing a manager destroys
    // nothing in the file.
    EXPECT_EQ(prefs_->jsonValue("eqGains"), GetParam().value);
}

// "OneText" has the right length, but its fifth entry is a string: one bad element rejects the
// whole list. The case names become part of the test names, so they must be plain alphanumeric
// words.
INSTANTIATE_TEST_SUITE_P(
    EffectManagers, StoredGainsTest,
    ::testing::Values(StoredGains{"Eight", QJsonArray{1, 2, 3, 4, 5, 6, 7, 8}},
                      StoredGains{"Eleven", QJsonArray{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
                      StoredGains{"OneText", QJsonArray{1, 2, 3, 4, "5", 6, 7, 8, 9, 10}},
                      StoredGains{"NotAnArray", QJsonValue(3)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EffectManagersTest, SelectedPresetIdIsALabelOnly) {
    // Only the id is stored, without any gains. The manager shows the label but does not look up
    // the preset's curve, so the gains stay flat.
    prefs_->setString("eqSelectedPresetId", "rock");
    {
        EQManager eq(*prefs_);
        EXPECT_EQ(eq.selectedPresetId(), "rock");
        EXPECT_EQ(eq.gains(), QList<float>(10, 0.0f));
    }
    // An id that matches neither a built-in nor a custom preset is dropped on construction, and
    // its key is removed as well.
    prefs_->setString("eqSelectedPresetId", "custom_NOT-THERE");
    EQManager eq(*prefs_);
    EXPECT_FALSE(eq.selectedPreset());
    EXPECT_FALSE(prefs_->contains("eqSelectedPresetId"));
}

TEST_F(EffectManagersTest, SelectPresetTakesOnlyTenFiniteGains) {
    EQManager eq(*prefs_);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const QList<float>& gains :
         {QList<float>(9, 3.0f), QList<float>(11, 3.0f), QList<float>{1, 1, 1, 1, nan, 1, 1, 1, 1, 1}}) {
        // The lists have nine gains, eleven gains, and ten with NaN at index 4. Each must leave
        // both the curve and the selection alone, so the default "flat" is still selected
        // afterwards.
        eq.selectPreset(EQPreset{"odd", "Odd", gains, false});
    }
    EXPECT_EQ(eq.selectedPresetId(), "flat");
    EXPECT_EQ(eq.gains(), QList<float>(10, 0.0f));
}

TEST_F(EffectManagersTest, CustomPresetsGetTheirOwnIdsAndComeBackAfterARestart) {
    {
        EQManager eq(*prefs_);
        eq.setGain(0, 4);
        eq.saveCustomPreset("Mine");
        // Names need not be unique. The same name saved twice gives two presets, told apart by
        // their ids.
        eq.saveCustomPreset("Mine");
        ASSERT_EQ(eq.customPresets().size(), 2u);
        const QString id = eq.customPresets()[0].id;
        EXPECT_TRUE(id.startsWith("custom_"));
        // "custom_" is 7 characters long, so mid(7) leaves just the UUID.
        EXPECT_TRUE(kUpperUuid.match(id.mid(7)).hasMatch()) << id.toStdString();
        EXPECT_NE(id, eq.customPresets()[1].id);
        // Saving also selects the new preset, so the second one is current.
        EXPECT_EQ(eq.selectedPresetId(), eq.customPresets()[1].id);
    }
    restart();
    EQManager eq(*prefs_);
    ASSERT_EQ(eq.customPresets().size(), 2u);
    // The gain of 4 was set before saving, so it must have travelled through the stored JSON.
    EXPECT_EQ(eq.customPresets()[0].gains[0], 4.0f);
    EXPECT_FALSE(eq.customPresets()[0].isBuiltIn);
    EXPECT_EQ(eq.selectedPresetId(), eq.customPresets()[1].id);
}

struct StoredList {
    const char* name;
    const char* json;
    std::size_t presets; // read back; 0 = unreadable
};

// Serves both suites that take StoredList, the equaliser list and the whole-effects list.
void PrintTo(const StoredList& c, std::ostream* os) {
    *os << c.name;
}

// Decoding is a static function of the text alone, so no preferences or temporary home are needed.
class StoredEQListTest : public ::testing::TestWithParam<StoredList> {};

TEST_P(StoredEQListTest, IsReadStrictly) {
    const auto list = EQPreset::decodeList(GetParam().json);
    // An unreadable list and a readable empty one both count as 0 here, so this check does not
    // tell them apart.
    EXPECT_EQ(list ? list->size() : 0u, GetParam().presets);
}

INSTANTIATE_TEST_SUITE_P(
    EffectManagers, StoredEQListTest,
    ::testing::Values(
        StoredList{"Good",
                   R"([{"id":"custom_A","name":"A","gains":[1,2,3,4,5,6,7,8,9,10],"isBuiltIn":false}])", 1},
        StoredList{"Empty", "[]", 0},
        StoredList{"NumberForBoolean", R"([{"id":"custom_A","name":"A","gains":[],"isBuiltIn":0}])", 0},
        StoredList{"NumberForName", R"([{"id":"custom_A","name":5,"gains":[],"isBuiltIn":false}])", 0},
        StoredList{"TextGain", R"([{"id":"custom_A","name":"A","gains":["1"],"isBuiltIn":false}])", 0},
        StoredList{"MissingId", R"([{"name":"A","gains":[],"isBuiltIn":false}])", 0},
        StoredList{"NotAnObject", R"([[1]])", 0}, StoredList{"NotJson", "[{", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EffectManagersTest, SwitchedOffEffectsGiveTheirNodesNeutralValues) {
    EQManager eq(*prefs_);
    DelayManager delay(*prefs_);
    ReverbManager reverb(*prefs_);
    PitchSpeedManager pitch(*prefs_);
    // Everything is set while the effects are still off. The managers must remember these values
    // even though the nodes made below may not sound them.
    eq.setGain(5, 12);
    delay.setWetDryMix(60);
    delay.setDelayTime(1.5);
    reverb.setWetDryMix(60);
    pitch.setPitch(700);
    pitch.setRate(1.5);
    const QUuid slot = QUuid::createUuid();
    // createNode() returns a base type, so each result is cast to the node class its manager
    // makes.
    auto eqNode = std::static_pointer_cast<EQNode>(eq.createNode(1, slot, kStereo));
    auto delayNode = std::static_pointer_cast<DelayNode>(delay.createNode(1, slot, kStereo));
    auto reverbNode = std::static_pointer_cast<ReverbNode>(reverb.createNode(1, slot, kStereo));
    auto pitchNode = std::static_pointer_cast<TimePitchNode>(pitch.createNode(1, slot, kStereo));
    EXPECT_TRUE(eqNode->isBypassed());
    EXPECT_EQ(eqNode->bandGain(5), 12); // a bypassed node carries the current curve
    EXPECT_EQ(delayNode->wetDryMix(), 0);
    // Only the mix is neutral on a delay that is off; the delay time is passed on as set.
    EXPECT_EQ(delayNode->delayTime(), 1.5f);
    EXPECT_EQ(reverbNode->wetDryMix(), 0);
    // Pitch and time stretching is neutralised through its values, 0 and 1, while the preferences
    // keep the 700 that was set.
    EXPECT_EQ(pitchNode->pitch(), 0);
    EXPECT_EQ(pitchNode->rate(), 1);
    EXPECT_EQ(prefs_->doubleValue("pitchValue"), 700);
    for (BuiltInEffectManager* m :
         std::initializer_list<BuiltInEffectManager*>{&eq, &delay, &reverb, &pitch}) {
        // Switching on updates the nodes that already exist; none is created again. The delay mix,
        // for instance, goes from 0 to the remembered 60.
        m->setEnabled(true);
    }
    EXPECT_FALSE(eqNode->isBypassed());
    EXPECT_EQ(delayNode->wetDryMix(), 60);
    EXPECT_EQ(reverbNode->wetDryMix(), 60);
    EXPECT_EQ(pitchNode->pitch(), 700);
    EXPECT_EQ(pitchNode->rate(), 1.5f);
    delay.setEnabled(false);
    // A reset restores the values but not the switch. The delay stays off, so its node keeps a mix
    // of 0 while 20 is stored, and the default time of 0.5 still reaches the node.
    delay.resetToDefaults();
    EXPECT_FALSE(delay.isEnabled());
    EXPECT_EQ(delayNode->wetDryMix(), 0);
    EXPECT_EQ(delayNode->delayTime(), 0.5f);
    EXPECT_EQ(prefs_->doubleValue("delayWetDryMix"), 20);
}

TEST_F(EffectManagersTest, EveryAssignmentRunsItsEffectEvenWhenUnchanged) {
    ReverbManager reverb(*prefs_);
    QSignalSpy spy(&reverb, &ReverbManager::wetDryMixChanged);
    // With the key gone, its return shows that assigning the same value really wrote it. A setter
    // that skipped unchanged values would neither store 25 nor emit the signal.
    prefs_->remove("reverbWetDryMix");
    reverb.setWetDryMix(reverb.wetDryMix());
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(prefs_->doubleValue("reverbWetDryMix"), 25);
}

// Two slots of one type in one engine: each has its own node, both follow the settings, and
// removing one leaves the other.
TEST_F(EffectManagersTest, TwoSlotsOfOneTypeKeepTwoNodes) {
    EQManager eq(*prefs_);
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    // Both nodes share engine id 7, so only the slot id keeps them apart.
    auto a = std::static_pointer_cast<EQNode>(eq.createNode(7, first, kStereo));
    auto b = std::static_pointer_cast<EQNode>(eq.createNode(7, second, kStereo));
    eq.setEnabled(true);
    eq.setGain(2, 6);
    EXPECT_FALSE(a->isBypassed() || b->isBypassed());
    EXPECT_EQ(a->bandGain(2), 6);
    EXPECT_EQ(b->bandGain(2), 6);
    eq.removeNode(7, first);
    EXPECT_EQ(eq.node(7, first), nullptr);
    EXPECT_EQ(eq.node(7, second), b);
    auto c = eq.createNode(7, second, kStereo);
    EXPECT_EQ(eq.node(7, second), c); // a later node for the same engine and slot replaces it
    // Engine 8 never got a node for this slot, so the engine id is part of the lookup too.
    EXPECT_EQ(eq.node(8, second), nullptr);
}

// ---- whole-effects presets

class AudioEffectsPresetsTest : public EffectManagersTest {
protected:
    // effects() hands out references to these members, so an instance must outlive the preset
    // manager built from it. The tests declare it first for that reason.
    struct Managers {
        explicit Managers(Preferences& p) : eq(p), reverb(p), delay(p), pitch(p) {}
        EQManager eq;
        ReverbManager reverb;
        DelayManager delay;
        PitchSpeedManager pitch;
        BuiltInEffects effects() { return {eq, reverb, delay, pitch}; }
    };
};

TEST_F(AudioEffectsPresetsTest, SavedPresetsAndTheSelectionSurviveARestart) {
    QString appliedId;
    {
        Managers m(*prefs_);
        AudioEffectsPresetManager presets(m.effects(), *prefs_);
        m.eq.selectPreset(*EQPreset::find("jazz", {}));
        m.delay.setWetDryMix(60);
        presets.saveCurrentAsPreset("Evening");
        m.eq.setGain(0, -3); // no preset selected now
        presets.saveCurrentAsPreset("Evening");
        ASSERT_EQ(presets.customPresets().size(), 2u);
        const QString id = presets.customPresets()[0].id;
        EXPECT_TRUE(id.startsWith("custom_fx_"));
        // "custom_fx_" takes up 10 characters, and the UUID follows it.
        EXPECT_TRUE(kUpperUuid.match(id.mid(10)).hasMatch()) << id.toStdString();
        EXPECT_NE(id, presets.customPresets()[1].id);
        EXPECT_EQ(presets.selectedPresetId(), presets.customPresets()[1].id);
        // Saving selects the new preset in memory only. The stored selection is written by
        // applyPreset(), which is called next.
        EXPECT_FALSE(prefs_->contains("audioEffectsSelectedPresetId"));
        // Applies the first preset while the second is selected, so the selection found after the
        // restart can only come from this call.
        presets.applyPreset(presets.customPresets()[0]);
        appliedId = id;
        // The second preset had no equaliser preset: its object has no "eqPresetId" key.
        const QJsonArray stored = QJsonDocument::fromJson(*prefs_->bytesValue("audioEffectsPresets")).array();
        EXPECT_TRUE(stored[0].toObject().contains("eqPresetId"));
        EXPECT_FALSE(stored[1].toObject().contains("eqPresetId"));
    }
    restart();
    Managers m(*prefs_);
    AudioEffectsPresetManager presets(m.effects(), *prefs_);
    ASSERT_EQ(presets.customPresets().size(), 2u);
    EXPECT_EQ(presets.customPresets()[0].eqPresetId, "jazz");
    EXPECT_EQ(presets.customPresets()[0].delayWetDryMix, 60);
    EXPECT_FALSE(presets.customPresets()[1].eqPresetId);
    EXPECT_EQ(presets.selectedPresetId(), appliedId);
    // Captures the current settings under the same id and name. Equality means that the applied
    // values were stored by the effect managers and loaded again, not just that the preset list
    // survived.
    EXPECT_EQ(presets.customPresets()[0],
              AudioEffectsPreset::capture(m.effects(), appliedId, "Evening", false));
}

TEST_F(AudioEffectsPresetsTest, ApplyingTakesTheOwnCurveAndOnlyTheLabelOfRock) {
    Managers m(*prefs_);
    AudioEffectsPresetManager presets(m.effects(), *prefs_);
    AudioEffectsPreset p = AudioEffectsPreset::capture(m.effects(), "custom_fx_X", "X", false);
    p.eqPresetId = "rock";
    // Deliberately not the rock curve, so the test can tell whether the gains come from the preset
    // itself or are looked up by its id.
    p.eqGains = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    p.delayEnabled = false;
    p.delayWetDryMix = 60;
    m.eq.createNode(1, QUuid(), kStereo);
    auto delayNode = std::static_pointer_cast<DelayNode>(m.delay.createNode(1, QUuid(), kStereo));
    presets.applyPreset(p);
    EXPECT_EQ(m.eq.selectedPresetId(), "rock");
    EXPECT_EQ(m.eq.gains(), p.eqGains);
    EXPECT_EQ(m.delay.wetDryMix(), 60);
    // The preset carries a mix of 60 with the delay off: the setting takes the 60, but the node
    // stays at 0.
    EXPECT_EQ(delayNode->wetDryMix(), 0);
    EXPECT_EQ(prefs_->stringValue("audioEffectsSelectedPresetId"), "custom_fx_X");
    // From elsewhere with nine gains: the curve stays.
    p.eqGains = QList<float>(9, 5.0f);
    // Nine gains fail the length check, so the ones from the first call remain.
    presets.applyPreset(p);
    EXPECT_EQ(m.eq.gains(), QList<float>(10, 1.0f));
}

TEST_F(AudioEffectsPresetsTest, DeletingByIdClearsTheSelectionButNotTheStoredOne) {
    Managers m(*prefs_);
    AudioEffectsPresetManager presets(m.effects(), *prefs_);
    presets.saveCurrentAsPreset("A");
    presets.applyPreset(presets.customPresets()[0]);
    AudioEffectsPreset other = presets.customPresets()[0];
    // A different name on the same id shows that deletion matches by id and not by comparing whole
    // presets.
    other.name = "something else";
    presets.deletePreset(other);
    EXPECT_TRUE(presets.customPresets().empty());
    EXPECT_FALSE(presets.selectedPresetId());
    // The selection is cleared in memory while its key stays, although the list itself is
    // rewritten as an empty array.
    EXPECT_TRUE(prefs_->contains("audioEffectsSelectedPresetId"));
    EXPECT_EQ(prefs_->bytesValue("audioEffectsPresets"), QByteArray("[]"));
}

TEST_F(AudioEffectsPresetsTest, APresetWithANumberThatIsNotFiniteIsNotStored) {
    Managers m(*prefs_);
    AudioEffectsPresetManager presets(m.effects(), *prefs_);
    presets.saveCurrentAsPreset("A");
    const QByteArray before = *prefs_->bytesValue("audioEffectsPresets");
    // JSON has no way to write infinity, so a list holding this rate cannot be encoded.
    m.pitch.setRate(std::numeric_limits<float>::infinity());
    presets.saveCurrentAsPreset("B");
    // The new preset is still added in memory. Storing is given up for the whole list, so the
    // bytes from the first save stay as they were.
    EXPECT_EQ(presets.customPresets().size(), 2u);
    EXPECT_EQ(prefs_->bytesValue("audioEffectsPresets"), before);
}

class StoredWholeListTest : public ::testing::TestWithParam<StoredList> {};

TEST_P(StoredWholeListTest, IsReadStrictly) {
    const auto list = AudioEffectsPresetManager::decodeList(GetParam().json);
    EXPECT_EQ(list ? list->size() : 0u, GetParam().presets);
}

// The argument must be a string literal, which the compiler joins to its neighbours. It lands
// right after the pitch value, so it is either empty or begins with a comma. The rate is left out
// of the fixed part so that cases can omit it or give it a wrong type.
#define WHOLE_PRESET(extra)                                                                                  \
    "[{\"id\":\"custom_fx_A\",\"name\":\"A\",\"isBuiltIn\":false,\"eqEnabled\":true,"                        \
    "\"eqGains\":[0,0,0,0,0,0,0,0,0,0],\"reverbEnabled\":false,\"reverbPresetIndex\":3,"                     \
    "\"reverbWetDryMix\":25,\"delayEnabled\":false,\"delayTime\":0.5,\"delayFeedback\":50,"                  \
    "\"delayWetDryMix\":20,\"delayLowPassCutoff\":15000,\"pitchSpeedEnabled\":false,\"pitch\":0" extra "}]"

// A null "eqPresetId" counts as no preset, but a number there rejects the list. The rate is
// required and must be a real number; neither text nor a boolean is converted.
INSTANTIATE_TEST_SUITE_P(
    EffectManagers, StoredWholeListTest,
    ::testing::Values(StoredList{"Good", WHOLE_PRESET(",\"rate\":1"), 1},
                      StoredList{"NullPresetIdIsAbsent", WHOLE_PRESET(",\"rate\":1,\"eqPresetId\":null"), 1},
                      StoredList{"MissingRate", WHOLE_PRESET(""), 0},
                      StoredList{"TextRate", WHOLE_PRESET(",\"rate\":\"1\""), 0},
                      StoredList{"BooleanRate", WHOLE_PRESET(",\"rate\":true"), 0},
                      StoredList{"NumberPresetId", WHOLE_PRESET(",\"rate\":1,\"eqPresetId\":4"), 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EffectManagersTable, WholePresetIndexMustBeWhole) {
    QByteArray json = WHOLE_PRESET(",\"rate\":1");
    // 2.5 must be refused, not cut to 2. The search text has to match the macro exactly, otherwise
    // nothing is replaced and the list decodes.
    json.replace("\"reverbPresetIndex\":3", "\"reverbPresetIndex\":2.5");
    EXPECT_FALSE(AudioEffectsPresetManager::decodeList(json));
}

} // namespace
