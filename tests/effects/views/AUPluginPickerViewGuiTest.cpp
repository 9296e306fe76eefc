/*
 * Tests the plug-in picker in two ways. The static filter functions get a small hand-made
 * catalogue, which pins down sorting, search and the empty-state texts without any window. The
 * widget tests then drive a real picker over a manager that scans installed LV2 test bundles in
 * the background, so they wait for the catalogue before relying on its rows. Choices come back
 * through two callbacks, which the fixture records.
 */
#include "effects/AUPluginManager.h"
#include "effects/views/AUPluginPickerView.h"
#include "support/Lv2TestBundles.h"
#include "support/QtPrinters.h"
#include "ui/SegmentedControl.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Builds the id from both parts, for example "urn:test:Alpha:Phaser", so equal names from
// different makers stay distinct.
AUPluginInfo plugin(const QString& name, const QString& maker) {
    AUPluginInfo info;
    info.id = "urn:test:" + maker + ":" + name;
    info.name = name;
    info.manufacturerName = maker;
    return info;
}

// Grouped as the catalogue groups: each maker's plug-ins in the catalogue's order.
AUPluginManager::ByManufacturer catalogue(const QList<AUPluginInfo>& plugins) {
    AUPluginManager::ByManufacturer groups;
    for (const AUPluginInfo& info : plugins) {
        groups[info.manufacturerName] << info;
    }
    return groups;
}

QStringList names(const QList<AUPluginInfo>& plugins) {
    QStringList out;
    for (const AUPluginInfo& info : plugins) {
        out << info.name;
    }
    return out;
}

TEST(AUPluginPickerViewGuiTest, MakersSortByCodePointAndTheSearchLooksAtNamesAndMakers) {
    const AUPluginManager::ByManufacturer groups = catalogue({
        plugin("Echo Tape", "beta"),
        plugin("Phaser", "Alpha"),
        plugin("Room Verb", "Alpha"),
        plugin("Compressor", "Zeta"),
        plugin("Crusher", "Zeta"),
        plugin("Éclat", "Zeta"),
        plugin("Notch", "\u00C5ngstr\u00F6m"),
        plugin("Gate", "A\u030Angstr\u00F6m 2"),
    });
    // NFC first: "A" + ring is "Å", after every plain Latin capital and before the lower case.
    EXPECT_EQ(AUPluginPickerView::filteredManufacturers(groups, ""),
              QStringList({"Alpha", "Zeta", "beta", "\u00C5ngstr\u00F6m", "A\u030Angstr\u00F6m 2"}));

    // Each search is checked twice: against the makers that remain, and against the rows left
    // under Zeta alone.
    const struct {
        const char* search;
        QStringList makers;
        QStringList zetaRows;
    } cases[] = {
        {"ZETA", {"Zeta"}, {"Compressor", "Crusher", "Éclat"}}, // a maker in another case: all of its rows
        {"cr", {"Zeta"}, {"Crusher"}},
        // A blank is kept: only names or makers with one.
        {" ", {"Alpha", "beta", "A\u030Angstr\u00F6m 2"}, {}},
        {"eclat", {}, {}}, // accents are not ignored
        {"éCLAT", {"Zeta"}, {"Éclat"}},
        {"o", {"Alpha", "Zeta", "beta", "\u00C5ngstr\u00F6m"}, {"Compressor"}}, // "ö" is no "o"
        {"nothing", {}, {}},
    };
    for (const auto& c : cases) {
        const QString search = QString::fromUtf8(c.search);
        EXPECT_EQ(AUPluginPickerView::filteredManufacturers(groups, search), c.makers) << c.search;
        EXPECT_EQ(names(AUPluginPickerView::filteredPlugins(groups, "Zeta", search)), c.zetaRows) << c.search;
    }
    // Alpha is kept for the blank, but only the plug-in whose own name has one is listed, because
    // the maker's name does not match.
    EXPECT_EQ(names(AUPluginPickerView::filteredPlugins(groups, "Alpha", " ")), QStringList({"Room Verb"}));
    EXPECT_TRUE(AUPluginPickerView::filteredPlugins(groups, "Nobody", "").isEmpty());

    // The first argument says that the catalogue is empty, and it wins over the list of makers. An
    // empty text means there are rows to show.
    EXPECT_EQ(AUPluginPickerView::emptyStateText(true, {}), "No LV2 plug-ins found");
    EXPECT_EQ(AUPluginPickerView::emptyStateText(true, {"Alpha"}), "No LV2 plug-ins found");
    EXPECT_EQ(AUPluginPickerView::emptyStateText(false, {}), "No results");
    EXPECT_EQ(AUPluginPickerView::emptyStateText(false, {"Alpha"}), "");
}

class AUPluginPickerViewWidgetTest : public ::testing::Test {
protected:
    // The bundles must be in place before the first manager of the suite starts looking for
    // plug-ins.
    static void SetUpTestSuite() { Lv2TestBundles::install(); }
    // A catalogue let go in the middle of its scan leaves the scan running into the program's
    // exit, after the test bundles' folder is gone.
    void TearDown() override { EXPECT_TRUE(published()); }

    // Declared before the picker, which receives a reference to it, and therefore destroyed after
    // it.
    AUPluginManager manager;
    std::optional<EffectSlotType> builtIn;
    QStringList chosen;
    AUPluginPickerView picker{3, [this](EffectSlotType type) { builtIn = type; },
                              [this](const AUPluginInfo& info) { chosen << info.id; }, manager};

    // Runs the event loop for up to 20 seconds. An empty catalogue counts as not published, so
    // this relies on the test bundles being found.
    bool published() {
        return QTest::qWaitFor([&] { return !manager.availablePlugins().isEmpty(); }, 20000);
    }
    // Replaces the whole search text through real key events. Typing an empty string would send no
    // key at all, so in that case Backspace deletes the selection.
    void type(const QString& text) {
        picker.searchField()->setFocus();
        picker.searchField()->selectAll();
        if (text.isEmpty()) {
            QTest::keyClick(picker.searchField(), Qt::Key_Backspace);
        } else {
            QTest::keyClicks(picker.searchField(), text);
        }
    }
};

TEST_F(AUPluginPickerViewWidgetTest, OpensOnTheBuiltInsAndHandsTheChoiceToTheHost) {
    picker.show();
    EXPECT_EQ(picker.size(), QSize(280, 300));
    EXPECT_EQ(picker.selectedTab(), 0);
    EXPECT_EQ(picker.tabs()->button(1)->text(), "LV2 Plug-ins");
    ASSERT_EQ(picker.builtInRows().size(), 4);
    picker.builtInRows().at(1)->click();
    EXPECT_EQ(builtIn, EffectSlotType::reverb);
    EXPECT_TRUE(chosen.isEmpty());
    // A click reports the choice but does not close the picker; that is left to the host.
    EXPECT_TRUE(picker.isVisible());
}

TEST_F(AUPluginPickerViewWidgetTest, ThePlugInTabFillsInWhenTheCataloguePublishesAndFiltersAsTyped) {
    picker.show();
    picker.setSelectedTab(1);
    EXPECT_FALSE(picker.clearButton()->isVisible());
    // Matches no test plug-in, so the empty state must change by itself from "No LV2 plug-ins
    // found" to "No results" once the catalogue arrives, with no further typing.
    type("zz");
    EXPECT_TRUE(picker.clearButton()->isVisible());
    // Not published yet: the catalogue is empty, whatever is typed.
    if (manager.availablePlugins().isEmpty()) {
        EXPECT_EQ(picker.shownEmptyState(), "No LV2 plug-ins found");
    }
    ASSERT_TRUE(published());
    EXPECT_EQ(picker.shownEmptyState(), "No results");

    type("steve harris");
    // The search text is the maker's name in lower case, so the row is found through its maker.
    EXPECT_EQ(picker.shownPluginRows(), QStringList({"Steve Harris: Simple amplifier"}));
    ASSERT_EQ(picker.pluginRows().size(), 1);
    picker.pluginRows().at(0)->click();
    EXPECT_EQ(chosen, QStringList({Lv2TestBundles::kAmp}));
    EXPECT_FALSE(builtIn);

    // Markup and "&" in a plug-in's name are shown as written.
    type("odd");
    ASSERT_EQ(picker.pluginRows().size(), 1);
    EXPECT_EQ(picker.pluginRows().at(0)->accessibleName(), "<b>Odd</b> & ports");
    // A single "&" in a button's text marks a shortcut key, so it is doubled to be displayed. The
    // accessible name is not parsed that way and keeps one.
    EXPECT_EQ(picker.pluginRows().at(0)->text(), "<b>Odd</b> && ports");

    // The search text stays across tab switches; the clear button brings every section back.
    picker.setSelectedTab(0);
    picker.setSelectedTab(1);
    EXPECT_EQ(picker.searchField()->text(), "odd");
    EXPECT_EQ(picker.pluginRows().size(), 1);
    picker.clearButton()->click();
    EXPECT_EQ(picker.searchText(), "");
    EXPECT_FALSE(picker.clearButton()->isVisible());
    EXPECT_EQ(picker.pluginRows().size(), manager.availablePlugins().size());
    QStringList makers;
    for (const QString& row : picker.shownPluginRows()) {
        // Rows read "maker: name", so the part before the first ": " is the maker.
        const QString maker = row.section(": ", 0, 0);
        // Compares with the previous row only. A maker whose rows were not kept together would be
        // listed twice, and the comparison below would fail.
        if (makers.isEmpty() || makers.last() != maker) {
            makers << maker;
        }
    }
    EXPECT_EQ(makers, AUPluginPickerView::filteredManufacturers(manager.pluginsByManufacturer(), ""));
}

} // namespace
