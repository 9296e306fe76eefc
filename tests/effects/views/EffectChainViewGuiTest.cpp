/*
 * Works the whole effects editor, the list of eight positions beside the pane of the selected one,
 * and checks it against the chain, the saved chain file and rendered sound. A choice in the picker
 * fills a position and selects it, and the selection decides which pane is shown. Built-in rows
 * and their panes act on shared managers, so a change in one place has to show in the other.
 * Plug-ins also have floating panels, and with an engine playing they are saved after a delay.
 * Tests that listen attach an engine to the rig's chain and render it offline.
 */
#include "effects/AUPluginSlot.h"
#include "effects/views/AUPluginPanel.h"
#include "effects/views/AUPluginPickerView.h"
#include "effects/views/AudioEffectsEditorRig.h"
#include "effects/views/AudioEffectsView.h"
#include "effects/views/EQBandSlider.h"
#include "effects/views/EQView.h"
#include "effects/views/EffectChainView.h"
#include "effects/views/EffectSlotView.h"
#include "effects/views/GenericAUParameterView.h"
#include "effects/views/PluginSlotPane.h"
#include "effects/views/AUParameterSlider.h"
#include "support/Lv2TestBundles.h"
#include "support/QtPrinters.h"
#include "support/SignalAnalysis.h"
#include "ui/Symbols.h"
#include "ui/ToggleSwitch.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QDropEvent>
#include <QSplitter>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Rig = EffectChainTestRig;

class EffectChainViewGuiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Lv2TestBundles::install(); }

    // The order matters: the view is built from a context that refers into the rig, and chain
    // points into the view. The rig's constructor has emptied all positions, so a test starts with
    // eight empty rows.
    AudioEffectsEditorRig editor;
    AudioEffectsView view{editor.context()};
    EffectChainView& chain = *view.chainView();

    // Gives the note's text where the pane has one, else the pane's object name, so a test that
    // expects a note and meets an effect's pane sees which one it was.
    QString detailText() const {
        auto* label = view.detailPane()->findChild<QLabel*>("noteText");
        return label ? label->text() : view.detailPane()->objectName();
    }
    QStringList types() const { return Rig::typesOf(editor.rig.chain->effectSlots()); }
    // Opens the picker for the row and clicks the entry by its accessible name. It returns right
    // after the click, because the click ends the picking and the loop must not go on over the
    // picker's rows.
    void choose(int row, const QString& builtIn) {
        chain.openPicker(row);
        ASSERT_TRUE(chain.picker());
        for (QAbstractButton* button : chain.picker()->builtInRows()) {
            if (button->accessibleName() == builtIn) {
                button->click();
                return;
            }
        }
        FAIL() << "no built-in row " << builtIn.toStdString();
    }
    void click(int row) { QTest::mouseClick(chain.row(row), Qt::LeftButton, {}, QPoint(60, 10)); }
};

TEST_F(EffectChainViewGuiTest, ANewChainShowsEightNumberedAddRowsAndThePrompt) {
    view.show();
    for (int i = 0; i < 8; ++i) {
        EffectSlotView* row = chain.row(i);
        ASSERT_TRUE(row);
        EXPECT_TRUE(row->isEmpty());
        EXPECT_EQ(row->accessibleName(), "Add Effect");
        EXPECT_EQ(row->numberLabel()->text(), QString::number(i + 1));
        // Tops of neighbouring rows lie less than 60 pixels apart. The first row has none above it
        // and is measured from -1, so it has to start above 59.
        EXPECT_LT(row->mapTo(&chain, QPoint()).y() - (i ? chain.row(i - 1)->mapTo(&chain, QPoint()).y() : -1),
                  60);
    }
    EXPECT_EQ(detailText(), "Select an effect slot");
    EXPECT_EQ(view.size(), QSize(700, 400));
    EXPECT_EQ(chain.width(), 240);
    EXPECT_EQ(chain.minimumWidth(), 220);
    EXPECT_EQ(chain.maximumWidth(), 280);
    // With the column at its widest, 280 of 700 pixels, 420 less the divider remain, which still
    // holds the pane's minimum.
    EXPECT_GE(view.detailPane()->parentWidget()->minimumWidth(), 380);
    // The divider cannot push the column past its limits.
    view.splitter()->setSizes({400, 300});
    // 400 was asked for and the maximum of 280 has to win; below, 100 is asked for and the minimum
    // of 220 has to win.
    EXPECT_LE(chain.width(), 280);
    view.splitter()->setSizes({100, 600});
    EXPECT_GE(chain.width(), 220);
}

TEST_F(EffectChainViewGuiTest, ABuiltInChosenInThePickerFillsSelectsAndIsHeard) {
    view.show();
    // Plays from before the choice: the chain is re-linked into it.
    Rig::Engine e = editor.rig.attach(GeneratedSignalNode::impulse());

    chain.openPicker(2);
    ASSERT_TRUE(chain.picker());
    // The position being filled is remembered while the picker is open and cleared by the choice.
    EXPECT_EQ(chain.addingSlot(), 2);
    EXPECT_EQ(chain.picker()->selectedTab(), 0);
    QStringList offered;
    for (QAbstractButton* b : chain.picker()->builtInRows()) {
        offered << b->accessibleName() + "/" + Symbols::symbolName(b);
    }
    EXPECT_EQ(offered, QStringList({"Equalizer/slider.vertical.3", "Reverb/waveform.path", "Delay/repeat",
                                    "Pitch / Speed/metronome"}));
    choose(2, "Reverb");
    // Added as off, because the reverb's manager is not enabled yet; the test turns it on before
    // listening.
    EXPECT_EQ(types(), QStringList({"-", "-", "reverb/off", "-", "-", "-", "-", "-"}));
    EXPECT_EQ(chain.addingSlot(), std::nullopt);
    // The picker itself may outlast the click, so its end is waited for, while addingSlot is
    // already clear.
    EXPECT_TRUE(Rig::spinUntil([&] { return !chain.picker(); }, 2000));
    EXPECT_EQ(chain.expandedSlotIndex(), 2);
    EXPECT_EQ(view.detailPane()->objectName(), "ReverbView");
    EXPECT_TRUE(chain.row(2)->isSelected());
    EXPECT_EQ(chain.row(2)->nameLabel()->text(), "Reverb");
    EXPECT_EQ(chain.row(2)->makerLabel()->text(), "Built-in");
    EXPECT_FALSE(chain.row(2)->openUIButton());

    editor.rig.reverb->setEnabled(true);
    // The impulse is one sample: anything heard 100 ms on is the reverb's.
    const std::vector<float> wet = e.engine->renderOffline(44100);
    double tail = 0;
    // Two channels are interleaved, so index 2 * 4410 is frame 4410. The squares are summed, so
    // parts of either sign count towards the tail.
    for (std::size_t i = 2 * 4410; i < wet.size(); ++i) {
        tail += double(wet[i]) * wet[i];
    }
    EXPECT_GT(tail, 1e-6);
}

TEST_F(EffectChainViewGuiTest, AClickOnABuiltInRowTogglesTheSelectionAndAPlugInRowOpensItsPanel) {
    view.show();
    editor.rig.chain->addBuiltInEffect(EffectSlotType::eq, 0);
    auto amp = std::make_shared<AUPluginSlot>(Lv2TestBundles::kAmp, "Simple amplifier", "Steve Harris");
    editor.rig.chain->setSlot(5, amp);
    EXPECT_EQ(detailText(), "Select an effect slot");
    click(0);
    EXPECT_EQ(chain.expandedSlotIndex(), 0);
    EXPECT_EQ(view.detailPane()->objectName(), "EQView");
    click(0);
    EXPECT_EQ(chain.expandedSlotIndex(), std::nullopt);
    EXPECT_EQ(detailText(), "Select an effect slot");

    click(0);
    // The plug-in row opens its panel and leaves the selection at 0, unlike a click on a built-in
    // row.
    click(5);
    EXPECT_EQ(chain.expandedSlotIndex(), 0);
    // No wait is needed: with no engine playing there is no instance to look up, and the panel is
    // there when the click returns.
    ASSERT_TRUE(editor.windows->panel(amp->id()));
    EXPECT_EQ(editor.windows->panel(amp->id())->windowTitle(), "Simple amplifier");
    EXPECT_TRUE(chain.row(5)->openUIButton());
    EXPECT_EQ(chain.row(5)->openUIButton()->toolTip(), "Open Plugin UI");

    // A plug-in at the selected position shows the note; its row's remove closes its panel.
    chain.setExpandedSlotIndex(5);
    EXPECT_EQ(view.detailPane()->objectName(), "PluginSlotPane");
    EXPECT_EQ(detailText(), "Open floating panel to edit");
    chain.row(5)->removeButton()->click();
    // The panel belongs to the slot, so removing the slot has to close it, before any event loop
    // runs.
    EXPECT_EQ(editor.windows->panelCount(), 0);
    EXPECT_EQ(chain.expandedSlotIndex(), std::nullopt);
}

// A plug-in chosen in the picker becomes the selected position: the right pane leaves the previous
// effect and shows the new plug-in's controls with the units it gives, also when it replaces the
// plug-in at the selected position; the pane's button opens its window.
TEST_F(EffectChainViewGuiTest, AnAddedPlugInIsSelectedAndItsControlsShowWithTheirUnits) {
    view.show();
    editor.rig.chain->addBuiltInEffect(EffectSlotType::eq, 0);
    chain.setExpandedSlotIndex(0);
    ASSERT_EQ(view.detailPane()->objectName(), "EQView");
    // Looked up afresh at each use, because a new selection can replace the pane; the cast gives
    // null when another kind of pane is shown.
    const auto pane = [&] { return qobject_cast<PluginSlotPane*>(view.detailPane()); };
    const auto valueOf = [&](const QString& symbol) {
        for (AUParameterSlider* row : pane()->controls()->rows()) {
            if (row->port().symbol == symbol) {
                return row->valueText();
            }
        }
        // A missing port gives a text that cannot match, so the failure names the symbol.
        return QString("no row " + symbol);
    };
    struct Case {
        const char* uri;
        const char* name;
        const char* symbol;
        const char* value;
    };
    // Both go to position 3, so the second replaces the first while it is selected. One value
    // comes with a unit and the other as a bare number.
    const Case cases[] = {
        {"http://drobilla.net/plugins/mda/RePsycho", "RePsycho!", "tune", "1.00 semi"},
        {Lv2TestBundles::kAmp, "Simple amplifier", "gain", "0.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AUPluginInfo info;
        info.id = c.uri;
        info.name = c.name;
        info.manufacturerName = "Maker";
        chain.insertPlugin(3, info);
        EXPECT_EQ(chain.expandedSlotIndex(), 3);
        ASSERT_TRUE(pane());
        EXPECT_EQ(pane()->findChild<QLabel*>("pluginName")->text(), c.name);
        // The controls arrive some time after the plug-in is inserted. The pane is tested too,
        // since it is fetched again at each turn of the wait.
        ASSERT_TRUE(Rig::spinUntil([&] { return pane() && pane()->controls() != nullptr; }, 30000));
        EXPECT_TRUE(pane()->controls()->isVisible());
        EXPECT_EQ(valueOf(c.symbol), c.value);
    }
    // Panels are found by slot id, so the slot is read from the chain after the last replacement.
    auto slot = std::dynamic_pointer_cast<AUPluginSlot>(editor.rig.chain->effectSlots()[3]);
    ASSERT_TRUE(slot);
    pane()->openButton()->click();
    EXPECT_TRUE(Rig::spinUntil([&] { return editor.windows->panel(slot->id()) != nullptr; }));
}

TEST_F(EffectChainViewGuiTest, DropsSwapOnlyTheTwoPositionsAndOnlyForTheListsOwnDrags) {
    editor.rig.chain->addBuiltInEffect(EffectSlotType::eq, 0);
    editor.rig.chain->addBuiltInEffect(EffectSlotType::reverb, 1);
    editor.rig.chain->addBuiltInEffect(EffectSlotType::delay, 2);
    const QStringList before = types();

    chain.beginDrag(0);
    EXPECT_FALSE(chain.performDrop(0, chain.row(0))); // on itself
    EXPECT_EQ(types(), before);
    // The equaliser goes from 0 to the empty 3 and the empty position comes back to 0; reverb and
    // delay between them stay put, where an insertion would have shifted them.
    EXPECT_TRUE(chain.performDrop(3, chain.row(0)));
    chain.endDrag();
    EXPECT_EQ(types(), QStringList({"-", "reverb/off", "delay/off", "eq/off", "-", "-", "-", "-"}));

    // A cancelled drag leaves nothing behind for text dropped from another program.
    chain.beginDrag(1);
    chain.endDrag();
    const QStringList afterMove = types();
    // The source is one of the list's own rows, yet the drop is refused because endDrag has ended
    // the drag.
    EXPECT_FALSE(chain.performDrop(4, chain.row(1)));
    chain.beginDrag(1);
    // Qt gives a null source for a drag that began in another program.
    EXPECT_FALSE(chain.performDrop(4, nullptr)); // a drag from elsewhere, during one of ours
    view.show();
    QMimeData text;
    // The text reads like the index of the row being dragged, so a drop that took its position
    // from plain text would move something here.
    text.setText("1");
    const QPoint onRow4 = chain.row(4)->mapTo(&chain, chain.row(4)->rect().center());
    QDropEvent foreign(onRow4, Qt::CopyAction | Qt::MoveAction, &text, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&chain, &foreign);
    EXPECT_FALSE(foreign.isAccepted());
    chain.endDrag();
    EXPECT_EQ(types(), afterMove);
}

TEST_F(EffectChainViewGuiTest, BypassTurnsTheManagerOffDimsTheRowAndRewritesTheChainFile) {
    view.show();
    // Enabled before it is added, so the row starts undimmed and the first click is a bypass.
    editor.rig.eq->setEnabled(true);
    editor.rig.chain->addBuiltInEffect(EffectSlotType::eq, 1);
    EffectSlotView* row = chain.row(1);
    ASSERT_TRUE(row->bypassButton());
    EXPECT_EQ(row->bypassButton()->toolTip(), "Bypass");
    EXPECT_FALSE(row->isDimmed());
    const QDateTime written = QFileInfo(editor.rig.chainFile()).lastModified();
    const int saves = editor.rig.saves;
    // The file's time has to be strictly later after the click, so the clock is given time to move
    // on.
    QThread::msleep(20);

    row->bypassButton()->click();
    EXPECT_FALSE(editor.rig.eq->isEnabled());
    EXPECT_TRUE(row->isDimmed());
    EXPECT_EQ(row->bypassButton()->toolTip(), "Enable");
    EXPECT_EQ(row->bypassButton()->accessibleName(), "Enable");
    // One click makes one save; a second one, say from the manager's own change, would show in the
    // count.
    EXPECT_EQ(editor.rig.saves, saves + 1);
    EXPECT_GT(QFileInfo(editor.rig.chainFile()).lastModified(), written);
    EXPECT_TRUE(editor.rig.chainFileBytes().contains("\"isBypassed\": true") ||
                editor.rig.chainFileBytes().contains("\"isBypassed\":true"))
        << editor.rig.chainFileBytes().toStdString();

    row->bypassButton()->click();
    EXPECT_TRUE(editor.rig.eq->isEnabled());
    EXPECT_FALSE(row->isDimmed());
    EXPECT_EQ(editor.rig.saves, saves + 2);

    // The pane's switch is the same flag: the row follows it.
    chain.setExpandedSlotIndex(1);
    auto* pane = qobject_cast<EQView*>(view.detailPane());
    ASSERT_TRUE(pane);
    pane->enabledSwitch()->click();
    EXPECT_FALSE(editor.rig.eq->isEnabled());
    EXPECT_TRUE(row->isDimmed());
    EXPECT_EQ(row->bypassButton()->toolTip(), "Enable");
}

TEST_F(EffectChainViewGuiTest, RemovingClearsTheSelectionOnlyWhenItWasTheSelectedPosition) {
    editor.rig.chain->addBuiltInEffect(EffectSlotType::eq, 0);
    editor.rig.chain->addBuiltInEffect(EffectSlotType::delay, 3);
    chain.setExpandedSlotIndex(3);
    chain.row(0)->removeButton()->click();
    // Positions do not close up after a removal, so the delay is still at 3 and stays selected.
    EXPECT_EQ(chain.expandedSlotIndex(), 3);
    EXPECT_EQ(view.detailPane()->objectName(), "DelayView");
    chain.row(3)->removeButton()->click();
    EXPECT_EQ(chain.expandedSlotIndex(), std::nullopt);
    EXPECT_EQ(detailText(), "Select an effect slot");
    EXPECT_TRUE(chain.row(3)->isEmpty());
}

// Every control the keyboard reaches has a name for assistive technology, in every pane; an empty
// row takes Return as its "Add Effect".
TEST_F(EffectChainViewGuiTest, EveryFocusableControlHasAnAccessibleNameAndRowsWorkFromTheKeyboard) {
    view.show();
    editor.rig.chain->addBuiltInEffect(EffectSlotType::eq, 0);
    editor.rig.chain->addBuiltInEffect(EffectSlotType::reverb, 1);
    editor.rig.chain->addBuiltInEffect(EffectSlotType::delay, 2);
    editor.rig.chain->addBuiltInEffect(EffectSlotType::timePitch, 3);
    editor.rig.chain->setSlot(4, std::make_shared<AUPluginSlot>(Lv2TestBundles::kAmp, "Simple amplifier",
                                                                "Steve Harris"));
    // Positions 0 to 3 bring up the four built-in panes in turn, while the row at 4 keeps a
    // plug-in's controls in the list throughout.
    for (int selected : {0, 1, 2, 3}) {
        chain.setExpandedSlotIndex(selected);
        QApplication::processEvents();
        for (QWidget* w : view.findChildren<QWidget*>()) {
            // Skips what is hidden within the view and what Tab does not reach.
            if (!w->isVisibleTo(&view) || !(w->focusPolicy() & Qt::TabFocus)) {
                continue;
            }
            QAccessibleInterface* access = QAccessible::queryAccessibleInterface(w);
            ASSERT_TRUE(access);
            EXPECT_FALSE(access->text(QAccessible::Name).isEmpty())
                << w->metaObject()->className() << " " << w->objectName().toStdString() << " in pane "
                << selected;
        }
    }
    chain.row(6)->setFocus();
    QTest::keyClick(chain.row(6), Qt::Key_Return);
    EXPECT_EQ(chain.addingSlot(), 6);
    chain.closePicker();
    chain.row(1)->setFocus();
    // On a filled row Space selects, where Return on the empty row above opened the picker.
    QTest::keyClick(chain.row(1), Qt::Key_Space);
    EXPECT_EQ(chain.expandedSlotIndex(), 1);
}

// Renders 22050 frames and drops the first 11025, so that the settling after a change is not
// measured. The result is in dB against the reference: a left channel at 0.05 against 0.1 gives
// about -6.
double levelDb(Rig::Engine& e, double reference) {
    std::vector<float> left = SignalAnalysis::channel(e.engine->renderOffline(22050), 2, 0);
    left.erase(left.begin(), left.begin() + 11025);
    return 20 * std::log10(SignalAnalysis::sineAmplitude(left) / reference);
}

TEST_F(EffectChainViewGuiTest, TwoEqualiserSlotsBothFollowTheOnePane) {
    view.show();
    editor.rig.eq->setEnabled(true);
    editor.rig.chain->addBuiltInEffect(EffectSlotType::eq, 0);
    editor.rig.chain->addBuiltInEffect(EffectSlotType::eq, 1);
    // 1 kHz is the frequency of band 5. The low amplitude leaves headroom: two nodes at 6 dB each
    // make about four times 0.1, still below full scale.
    Rig::Engine e = editor.rig.attach(GeneratedSignalNode::sine(1000, Rig::kRate, 0.1));
    EXPECT_NEAR(levelDb(e, 0.1), 0.0, 0.2);

    click(0);
    auto* pane = qobject_cast<EQView*>(view.detailPane());
    ASSERT_TRUE(pane);
    EQBandSlider* band = pane->band(5);
    const QPoint knob(band->width() / 2, 90);
    // The knob for 6 dB is at 48.5, cut to 48, so the drag ends slightly above 6 dB.
    const QPoint raised(band->width() / 2, int(EQBandSlider::knobY(6)));
    QTest::mousePress(band, Qt::LeftButton, {}, knob);
    QMouseEvent move(QEvent::MouseMove, QPointF(raised), band->mapToGlobal(QPointF(raised)), Qt::NoButton,
                     Qt::LeftButton, {});
    QCoreApplication::sendEvent(band, &move);
    QTest::mouseRelease(band, Qt::LeftButton, {}, raised);
    // The gain is read back and used below in place of 6, since two nodes would double the error
    // of the pixel.
    const float gain = editor.rig.eq->gains().at(5);
    EXPECT_NEAR(gain, 6.0f, 0.2f);
    // Each of the two nodes raises 1 kHz by the band's gain.
    EXPECT_NEAR(levelDb(e, 0.1), 2 * gain, 0.5);

    click(1);
    pane = qobject_cast<EQView*>(view.detailPane());
    ASSERT_TRUE(pane);
    // Both slots show the same manager, so the gain set through the first is exactly the one found
    // in the second.
    EXPECT_EQ(pane->band(5)->gain(), gain);
}

TEST_F(EffectChainViewGuiTest, APlugInChosenWithNothingPlayingIsSavedAtOnce) {
    // Selects another, empty position first, so that the move to 4 at the end is a real change.
    chain.setExpandedSlotIndex(0);
    chain.openPicker(4);
    AUPluginPickerView* picker = chain.picker();
    ASSERT_TRUE(picker);
    // The catalogue is made when the picker first needs it, and once.
    EXPECT_EQ(editor.catalogueMade, 1);
    picker->setSelectedTab(1);
    // The scan runs on after the picker has opened; a search before its end would find no rows.
    ASSERT_TRUE(Rig::spinUntil([&] { return !editor.catalogue->availablePlugins().isEmpty(); }, 20000));
    picker->setSearchText("Simple amplifier");
    ASSERT_EQ(picker->pluginRows().size(), 1);
    const int saves = editor.rig.saves;
    picker->pluginRows().at(0)->click();
    // No engine is attached, so there is no rebuild to wait for and the save has happened when the
    // click returns.
    EXPECT_EQ(editor.rig.saves, saves + 1);
    EXPECT_TRUE(editor.rig.chainFileBytes().contains(Lv2TestBundles::kAmp));
    EXPECT_EQ(types().at(4), "auPlugin/on");
    EXPECT_EQ(chain.row(4)->nameLabel()->text(), "Simple amplifier");
    EXPECT_EQ(chain.addingSlot(), std::nullopt);
    EXPECT_EQ(chain.expandedSlotIndex(), 4) << "the new plug-in's position is selected";
    EXPECT_TRUE(Rig::spinUntil([&] { return !chain.picker(); }, 2000));
}

// The chain file names a plug-in only once it runs in every engine: a save seen earlier would
// find the engine's chain without it.
TEST_F(EffectChainViewGuiTest, APlugInChosenDuringPlaybackIsSavedOnlyOnceItRunsInTheEngine) {
    Rig::Engine e = editor.rig.attach(GeneratedSignalNode::sine(1000, Rig::kRate, 0.5));
    // Tells the editor which engine is playing, so that the row's panel later opens on that
    // engine's instance.
    editor.currentEngine = e.engine;
    (void)e.engine->renderOffline(4410);
    QStringList chainAtSave;
    QObject hook;
    // Each notice records which nodes the engine runs at that moment, so the order of rebuild and
    // save can be read afterwards. The closure refers to locals and is removed by its hook before
    // the test ends.
    NotificationCenter::defaultCenter().addObserver(
        &hook, Notifications::effectChainChanged,
        [&](const Notification&) { chainAtSave << Rig::walk(*e.engine).join(","); });
    AUPluginInfo amp;
    amp.id = Lv2TestBundles::kAmp;
    amp.name = "Simple amplifier";
    amp.manufacturerName = "Steve Harris";
    chain.insertPlugin(2, amp);
    EXPECT_TRUE(chainAtSave.isEmpty()); // not before the rebuild has finished
    ASSERT_TRUE(Rig::spinUntil([&] { return !chainAtSave.isEmpty(); }, 20000));
    // Leaves time for a second notice; the list compared below has to hold exactly one entry, with
    // the plug-in in it.
    Rig::spin(100);
    NotificationCenter::defaultCenter().removeObservers(&hook);
    EXPECT_EQ(chainAtSave, QStringList({"plug-in"}));
    EXPECT_TRUE(editor.rig.chainFileBytes().contains(Lv2TestBundles::kAmp));

    auto slot = std::dynamic_pointer_cast<AUPluginSlot>(editor.rig.chain->effectSlots()[2]);
    ASSERT_TRUE(slot);
    // Set through the slot and heard in the engine: the sine of 0.5 comes down to about 0.25.
    slot->setParameter("gain", -6);
    EXPECT_NEAR(levelDb(e, 0.5), -6.0, 0.3);

    // Its row opens its panel on the playing engine's instance.
    click(2);
    ASSERT_TRUE(Rig::spinUntil([&] { return editor.windows->panel(slot->id()) != nullptr; }));
    // The placeholder would mean that no instance was found in the engine passed.
    EXPECT_NE(editor.windows->panel(slot->id())->content(), AUPluginPanel::Content::placeholder);
}

// A blank goes before a capital that follows a small letter, and before one of a run of capitals
// that a small letter follows: in XYCompressor the C is split off because of its o, while in ABC
// nothing is. A digit does not count as a small letter, so Delay2X stays whole.
TEST(EffectSlotViewTest, NamesWithoutBlanksAreSplitBeforeTheirWords) {
    const std::pair<const char*, const char*> cases[] = {
        {"XYCompressor", "XY Compressor"},
        {"HPFilter", "HP Filter"},
        {"NBandEQ", "N Band EQ"},
        {"lowPass", "low Pass"},
        {"Delay2X", "Delay2X"},
        {"ABC", "ABC"},
        {"Pitch & Speed", "Pitch & Speed"},
        {"TapeEcho", "Tape Echo"},
        {"MultiBandComp", "Multi Band Comp"},
        {"", ""},
        {"ÉchoÀRebours", "Écho À Rebours"},
        // One cluster of a letter and a combining mark counts as upper case.
        {"caf\u0065\u0301E\u0301cho", "caf\u0065\u0301 E\u0301cho"},
        // A circled capital has the Uppercase property without being a capital letter.
        {"ab\u24B6", "ab \u24B6"},
    };
    for (const auto& [name, shown] : cases) {
        // Both sides are decoded as UTF-8, since some names hold accented letters and combining
        // marks of more than one byte.
        EXPECT_EQ(EffectSlotView::spacedName(QString::fromUtf8(name)), QString::fromUtf8(shown)) << name;
    }
}

} // namespace
