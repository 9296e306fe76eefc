/*
 * Checks the view that builds a row of controls for each control port a plug-in slot reports: a
 * slider, a combo box or a check box. The tests make a slot from an LV2 URI, hand its ports to the
 * view, sometimes with an altered copy added, and find rows by port symbol. Data takes two routes.
 * A control writes to the slot at once, while a value written to the slot shows only after
 * refresh(), so tests that set parameters must refresh before they read a row.
 */
#include "effects/AUPluginSlot.h"
#include "effects/views/AUParameterSlider.h"
#include "effects/views/GenericAUParameterView.h"
#include "support/Lv2TestBundles.h"
#include "support/QtPrinters.h"
#include "ui/Symbols.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>

#include <gtest/gtest.h>

#include <lv2/units/units.h>

#include <cmath>
#include <limits>

namespace {

class GenericAUParameterViewGuiTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the bundles are in place before any slot is
    // built from their URIs.
    static void SetUpTestSuite() { Lv2TestBundles::install(); }

    // The name and maker are fillers; the tests tell plug-ins apart by URI.
    static std::shared_ptr<AUPluginSlot> slotFor(const char* uri) {
        return std::make_shared<AUPluginSlot>(uri, "Plug-in", "Maker");
    }
    static QStringList names(const GenericAUParameterView& view) {
        QStringList out;
        for (AUParameterSlider* row : view.rows()) {
            out << row->findChild<QLabel*>("parameterName")->text();
        }
        return out;
    }
    // Looks a row up by symbol, not by its label, because two ports may share a label, as the two
    // named Level do further down. A missing row is reported as a failure and comes back as null.
    static AUParameterSlider* row(const GenericAUParameterView& view, const QString& symbol) {
        for (AUParameterSlider* r : view.rows()) {
            if (r->port().symbol == symbol) {
                return r;
            }
        }
        // ADD_FAILURE is used because the ASSERT macros return without a value and so cannot stand
        // in a function that returns a pointer.
        ADD_FAILURE() << "no row " << symbol.toStdString();
        return nullptr;
    }
};

TEST_F(GenericAUParameterViewGuiTest, ValueTextsFollowTheirMagnitude) {
    // The size of the value, sign ignored, picks the decimals: none from 1000, one from 10, two
    // below that. The choice is made before rounding, which is why 999.96 reads 1000.0 and not
    // 1000, and 9.999 reads 10.00 and not 10.0.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {2500.4, "2500"}, {999.96, "1000.0"}, {12.34, "12.3"},  {9.999, "10.00"},
        {0.5, "0.50"},    {-15, "-15.0"},     {-1000, "-1000"}, {std::nan(""), "nan"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GenericAUParameterView::formattedValue(c.value), c.text) << c.value;
    }
    EXPECT_EQ(GenericAUParameterView::unitSymbol(LV2_UNITS__db), "dB");
    EXPECT_EQ(GenericAUParameterView::unitSymbol(LV2_UNITS__hz), "Hz");
    EXPECT_EQ(GenericAUParameterView::unitSymbol(LV2_UNITS__ms), "ms");
    // A unit that is not known, or an empty one, gives an empty symbol, so the value stands
    // without a suffix.
    const std::pair<const char*, const char*> units[] = {
        {LV2_UNITS__bpm, "BPM"},  {LV2_UNITS__khz, "kHz"}, {LV2_UNITS__cent, "ct"},
        {LV2_UNITS__semitone12TET, "semi"}, {LV2_UNITS__oct, "oct"}, {LV2_UNITS__pc, "%"},
        {"http://example.org/units#furlong", ""}, {"", ""},
    };
    for (const auto& [uri, symbol] : units) {
        EXPECT_EQ(GenericAUParameterView::unitSymbol(uri), QString::fromUtf8(symbol)) << uri;
    }
}

// The value beside each control carries the unit the plug-in gives (mda RePsycho: semitones and
// cents), and a value the plug-in names with a scale point reads as that name.
TEST_F(GenericAUParameterViewGuiTest, ValuesShowTheirUnitOrTheirScalePointsName) {
    const auto slot = slotFor("http://drobilla.net/plugins/mda/RePsycho");
    std::vector<Lv2ControlPort> ports = slot->controlPorts();
    // Has to stop the test here, since front() on an empty vector is undefined.
    ASSERT_FALSE(ports.empty()) << "mda RePsycho is installed";
    // A copy of a real port is turned into one with two named points and no unit, and joins the
    // list given to the view. At 0.5 it hits a point and reads Half; 0.75 hits none and falls back
    // to the plain number.
    Lv2ControlPort named = ports.front();
    named.symbol = "named";
    named.unit.clear();
    named.minimum = 0;
    named.maximum = 1;
    named.enumeration = {{0.25f, "Quarter"}, {0.5f, "Half"}};
    ports.push_back(named);
    GenericAUParameterView view(slot, ports);
    struct Case {
        const char* symbol;
        float value;
        const char* text;
    };
    const Case cases[] = {
        {"tune", 1, "1.00 semi"}, {"fine", 1, "1.00 ct"}, {"quality", 0, "Low"}, {"quality", 1, "High"},
        {"named", 0.5f, "Half"},  {"named", 0.75f, "0.75"},
    };
    for (const Case& c : cases) {
        slot->setParameter(c.symbol, c.value);
        // Without this the row would still show the text of the case before.
        view.refresh();
        ASSERT_TRUE(row(view, c.symbol));
        EXPECT_EQ(row(view, c.symbol)->valueText(), QString::fromUtf8(c.text)) << c.symbol << " " << c.value;
    }
}

TEST_F(GenericAUParameterViewGuiTest, ListsTheControlInputsInPortOrder) {
    const struct {
        const char* uri;
        QStringList names;
    } cases[] = {
        {Lv2TestBundles::kAmp, {"Amps gain (dB)"}},
        {Lv2TestBundles::kMdaDelay, {"L Delay", "R Delay", "Feedback", "Fb Tone", "FX Mix", "Output"}},
    };
    for (const auto& c : cases) {
        const auto slot = slotFor(c.uri);
        // The view is given the ports as the slot lists them, and the comparison is of whole
        // ordered lists, so a missing, extra or moved row fails.
        GenericAUParameterView view(slot, slot->controlPorts());
        EXPECT_EQ(names(view), c.names) << c.uri;
    }
}

// Every change of the slider is written, not only the release; a value written elsewhere shows at
// the next refresh.
TEST_F(GenericAUParameterViewGuiTest, SliderWritesEveryStepAndShowsOutsideChanges) {
    const auto slot = slotFor(Lv2TestBundles::kAmp);
    GenericAUParameterView view(slot, slot->controlPorts());
    AUParameterSlider* gain = row(view, "gain");
    ASSERT_TRUE(gain && gain->slider());
    EXPECT_EQ(gain->valueText(), "0.00");
    QSlider* slider = gain->slider();
    EXPECT_TRUE(slider->isEnabled());
    slider->setValue(slider->minimum());
    // The fallback given to value_or differs from the expected value, so a parameter that was
    // never written fails the check too.
    EXPECT_FLOAT_EQ(slot->parameter("gain").value_or(0), -70);
    EXPECT_EQ(gain->valueText(), "-70.0");
    // One keyboard-sized step is enough to change the value, which shows that the slot is written
    // without a press and release of the knob.
    slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_GT(slot->parameter("gain").value_or(-70), -70);
    slider->setValue(slider->maximum());
    EXPECT_FLOAT_EQ(slot->parameter("gain").value_or(0), 70);

    slot->setParameter("gain", -6);
    EXPECT_EQ(gain->valueText(), "70.0"); // not until the next refresh
    view.refresh();
    EXPECT_EQ(gain->valueText(), "-6.00");
    // The range is -70 to 70, 140 wide. -6 lies 64 above the minimum, so the knob belongs at
    // 64/140 of fineSteps, give or take one step for rounding to a whole position.
    EXPECT_NEAR(slider->value(), AUParameterSlider::fineSteps * 64 / 140.0, 1);
    EXPECT_FLOAT_EQ(slot->parameter("gain").value_or(0), -6); // showing it wrote nothing back

    // A value that is no number shows as such and leaves the knob where it was.
    slot->setParameter("gain", std::numeric_limits<float>::quiet_NaN());
    view.refresh();
    EXPECT_EQ(gain->valueText(), "nan");
    // Same position as for -6: NaN has no place on the range, so only the text changes.
    EXPECT_NEAR(slider->value(), AUParameterSlider::fineSteps * 64 / 140.0, 1);
}

TEST_F(GenericAUParameterViewGuiTest, EnumerationsAreComboBoxesAndSwitchesCheckBoxes) {
    const auto slot = slotFor(Lv2TestBundles::kMdaCombo);
    GenericAUParameterView view(slot, slot->controlPorts());
    AUParameterSlider* model = row(view, "model");
    ASSERT_TRUE(model && model->comboBox());
    QComboBox* combo = model->comboBox();
    EXPECT_EQ(combo->accessibleName(), model->port().name);
    ASSERT_EQ(combo->count(), int(model->port().enumeration.size()));
    EXPECT_TRUE(combo->findText("Small radio speaker") >= 0);
    combo->setCurrentIndex(combo->findText("Small radio speaker"));
    // Choosing an item writes the value of its scale point, about 0.3333 here, and not the item's
    // index. The tolerance covers how the plug-in rounds a third.
    EXPECT_NEAR(slot->parameter("model").value_or(-1), 0.3333, 1e-3);

    AUParameterSlider* stereo = row(view, "stereo");
    ASSERT_TRUE(stereo && stereo->checkBox());
    EXPECT_FALSE(stereo->slider());
    // The starting state is read rather than assumed. The click must write the opposite value, and
    // writing the first one back through the slot must return the box to where it began.
    const bool was = stereo->checkBox()->isChecked();
    stereo->checkBox()->click();
    EXPECT_FLOAT_EQ(slot->parameter("stereo").value_or(-1), was ? 0.0f : 1.0f);
    slot->setParameter("stereo", was ? 1.0f : 0.0f);
    view.refresh();
    EXPECT_EQ(stereo->checkBox()->isChecked(), was);

    // The other rows are sliders.
    ASSERT_TRUE(row(view, "drive"));
    EXPECT_TRUE(row(view, "drive")->slider());
}

// Ranges that give no slider disable just that slider; names stay plain text.
TEST_F(GenericAUParameterViewGuiTest, PortsWithoutARangeGetADisabledSliderAndTheOthersWork) {
    const auto slot = slotFor(Lv2TestBundles::kOddPorts);
    std::vector<Lv2ControlPort> ports = slot->controlPorts();
    ASSERT_EQ(ports.size(), 3u);
    // A copy of the last port, so it keeps the label Level and only its symbol tells the two
    // apart. An infinite range offers no scale to place a knob on.
    Lv2ControlPort unbounded = ports.back();
    unbounded.symbol = "unbounded";
    unbounded.minimum = -std::numeric_limits<float>::infinity();
    unbounded.maximum = std::numeric_limits<float>::infinity();
    unbounded.integer = true;
    ports.push_back(unbounded);
    GenericAUParameterView view(slot, ports);
    EXPECT_EQ(names(view), QStringList({"<i>Fixed</i>", "Reversed", "Level", "Level"}));
    // The port's name contains markup. As plain text the tags show as characters; otherwise Qt
    // could take them for rich text and draw the name in italics.
    EXPECT_EQ(view.rows()[0]->findChild<QLabel*>("parameterName")->textFormat(), Qt::PlainText);
    for (const char* symbol : {"fixed", "reversed", "unbounded"}) {
        ASSERT_TRUE(row(view, symbol)->slider());
        EXPECT_FALSE(row(view, symbol)->slider()->isEnabled()) << symbol;
    }
    // A disabled slider does not silence its row: the value text is still shown, and the unbounded
    // port below still follows a refresh.
    EXPECT_EQ(row(view, "fixed")->valueText(), "0.50");
    QSlider* level = row(view, "level")->slider();
    EXPECT_TRUE(level->isEnabled());
    EXPECT_EQ(level->value(), AUParameterSlider::fineSteps / 4);
    // Halfway along the slider writes 0.5, so the position maps evenly onto a range of 0 to 1.
    level->setValue(AUParameterSlider::fineSteps / 2);
    EXPECT_FLOAT_EQ(slot->parameter("level").value_or(0), 0.5f);
    slot->setParameter("unbounded", 3);
    view.refresh();
    EXPECT_EQ(row(view, "unbounded")->valueText(), "3.00");
}

TEST_F(GenericAUParameterViewGuiTest, APlugInWithoutControlInputsSaysSo) {
    // An empty port list must give a message and a symbol in place of rows, not a blank view.
    GenericAUParameterView view(slotFor(Lv2TestBundles::kMdaStereo), {});
    EXPECT_TRUE(view.rows().empty());
    ASSERT_TRUE(view.findChild<QLabel*>("noParametersText"));
    EXPECT_EQ(view.findChild<QLabel*>("noParametersText")->text(), "No UI available");
    EXPECT_EQ(Symbols::symbolName(view.findChild<QLabel*>("noParametersSymbol")), "slider.horizontal.3");
}

} // namespace
