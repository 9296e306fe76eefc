/*
 * Checks how the presets of a plug-in are listed and what one preset holds once it is read. The
 * catalogue works on the shared Lv2World: presetsOf() takes a plug-in's URI and contentsOf() a
 * preset's, and the contents are port values plus an optional Turtle state that restoreState() can
 * apply to an instance.
 */
#include "audio/lv2/Lv2PresetCatalog.h"
#include "audio/lv2/Lv2Instance.h"
#include "audio/lv2/Lv2World.h"
#include "support/Lv2TestBundles.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>

namespace {

class Lv2PresetCatalogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Lv2TestBundles::install(); }

    // Flattens each preset to "label <uri>", so one list comparison covers labels, URIs and order
    // together.
    static QStringList describe(const std::vector<Lv2Preset>& presets) {
        QStringList out;
        for (const Lv2Preset& p : presets) {
            out << p.label + " <" + p.uri + ">";
        }
        return out;
    }

    static float valueOf(const Lv2PresetContents& contents, const QString& symbol) {
        const auto it = std::find_if(contents.portValues.begin(), contents.portValues.end(),
                                     [&](const auto& entry) { return entry.first == symbol; });
        // -999 marks a symbol the preset does not set. It is far from the values expected here, so
        // a missing port fails the comparison.
        return it == contents.portValues.end() ? -999.0f : it->second;
    }

    // Built anew for each test, after the suite's set-up has installed the bundles.
    Lv2PresetCatalog catalog{Lv2World::shared()};
};

TEST_F(Lv2PresetCatalogTest, ListsAPlugInsPresetsByLabelThenUri) {
    EXPECT_EQ(describe(catalog.presetsOf(Lv2TestBundles::kMdaLeslie)),
              (QStringList{"Default <http://drobilla.net/plugins/mda/presets#Leslie-leslie-simulator>",
                           "Fast <http://drobilla.net/plugins/mda/presets#Leslie-fast>",
                           "Slow <http://drobilla.net/plugins/mda/presets#Leslie-slow>"}));
    // A shared label falls back to the URI; the order is by code unit, so it stays the same in
    // every locale ("alpha" after the capitals).
    EXPECT_EQ(
        describe(catalog.presetsOf(Lv2TestBundles::kAmp)),
        (QStringList{"Coloured <urn:velmora:test:preset:coloured>", "Loud <urn:velmora:test:preset:loud-a>",
                     "Loud <urn:velmora:test:preset:loud-b>", "Quiet <urn:velmora:test:preset:quiet>",
                     "alpha <urn:velmora:test:preset:alpha>"}));
}

TEST_F(Lv2PresetCatalogTest, APlugInWithoutPresetsOrNotInstalledHasNone) {
    EXPECT_TRUE(catalog.presetsOf(Lv2TestBundles::kWorkerGain).empty());
    // An unknown plug-in gives an empty list and an unknown preset an empty optional; neither is
    // reported as an error.
    EXPECT_TRUE(catalog.presetsOf("http://example.invalid/not-installed").empty());
    EXPECT_FALSE(catalog.contentsOf("urn:velmora:test:preset:not-there"));
}

TEST_F(Lv2PresetCatalogTest, APresetOfPortValuesOnlyHasNoStateForTheInstance) {
    const auto fast = catalog.contentsOf("http://drobilla.net/plugins/mda/presets#Leslie-fast");
    ASSERT_TRUE(fast);
    EXPECT_EQ(fast->portValues.size(), 9u);
    EXPECT_FLOAT_EQ(valueOf(*fast, "mode"), 1.0f);
    EXPECT_FLOAT_EQ(valueOf(*fast, "hi_depth"), 0.6f);
    // With no state there is nothing to restore, and the port values are the whole preset.
    EXPECT_FALSE(fast->state);
}

// The state beyond the port comes as Turtle a fresh instance can restore: it names the property
// and its value, and the port value too.
TEST_F(Lv2PresetCatalogTest, APresetWithStateBeyondItsPortsCarriesIt) {
    const auto coloured = catalog.contentsOf(Lv2TestBundles::kColouredAmpPreset);
    ASSERT_TRUE(coloured);
    // The colour is not a port, so it must not appear among the port values; gain is the single
    // entry.
    ASSERT_EQ(coloured->portValues.size(), 1u);
    EXPECT_FLOAT_EQ(valueOf(*coloured, "gain"), -3.0f);
    ASSERT_TRUE(coloured->state);
    EXPECT_TRUE(coloured->state->contains("urn:velmora:test:colour")) << coloured->state->toStdString();
    // The quotes belong to the search: the value has to be written as a Turtle string literal.
    EXPECT_TRUE(coloured->state->contains("\"blue\"")) << coloured->state->toStdString();

    auto made = Lv2World::shared().instantiate(Lv2TestBundles::kAmp, 44100, 1, 256);
    ASSERT_TRUE(made.ok());
    Lv2World::shared().restoreState(*made.value(), *coloured->state);
    // Only the state was applied, not the port values, so the -3 must have come out of the Turtle
    // text.
    EXPECT_FLOAT_EQ(made.value()->control(0), -3.0f);
}

} // namespace
