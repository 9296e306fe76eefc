// The "Audio Effects" window on a real X screen while the player plays a tone into a null sink
// of the test's own: the equaliser pane's band is heard in the recording, dragging it costs the
// output nothing, a plug-in chosen in the picker is heard and then saved, and screenshots show
// the window.
#include "../../../views/player/PlayerViewsFixture.h"

#include "app/AppMenus.h"
#include "effects/AUPluginSlot.h"
#include "effects/EQManager.h"
#include "effects/views/AUPluginPickerView.h"
#include "effects/views/AUPluginWindowManager.h"
#include "effects/views/AudioEffectsView.h"
#include "effects/views/AudioEffectsWindowManager.h"
#include "effects/views/EQBandSlider.h"
#include "effects/views/EQView.h"
#include "effects/views/EffectChainView.h"
#include "effects/views/EffectSlotView.h"
#include "effects/views/AUPluginPanel.h"
#include "effects/views/PluginSlotPane.h"
#include "effects/views/GenericAUParameterView.h"
#include "effects/AUPluginInfo.h"
#include "support/Lv2TestBundles.h"
#include "support/MonitorRecorder.h"
#include "support/PrivateXServer.h"
#include "support/RecordedSink.h"
#include "support/SinkRecorder.h"
#include "ui/ToggleSwitch.h"

#include <QAbstractButton>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <cmath>

using namespace player_fixture;

namespace {

// A quarter second of the 1000 Hz tone holds 250 whole cycles, so the RMS is not skewed by a
// partial one.
constexpr double kListenSeconds = 0.25;

// Adds to the player fixture a recorded sink, a plug-in catalogue and a window manager, so that a
// test can change an effect in the window and measure the result in what was played.
class AudioEffectsWindowX11GuiTest : public PlayerViewsFixture {
protected:
    static void SetUpTestSuite() {
        Lv2TestBundles::install();
        // Defining this function hides the one of the base class, so that one has to be called by
        // hand.
        PlayerViewsFixture::SetUpTestSuite();
    }

    void beforeManagers() override {
        if (!SinkRecorder::serverAvailable()) {
            // The skip, like the assertion below, returns from this function at once, so without a
            // sound server no sink is opened and recorder stays null.
            GTEST_SKIP() << "no sound server";
        }
        // The sink runs at kRate, the same rate quietTone renders its file at.
        const std::optional<QString> failed = sound.open(kRate);
        ASSERT_FALSE(failed) << failed->toStdString();
        output = sound.output();
        recorder = &sound.recorder();
    }

    void TearDown() override {
        // The plug-in windows go first, while the effects they were built on still exist; the sink
        // stops next, and the base class takes down the rest last.
        windows.reset();
        sound.stop();
        PlayerViewsFixture::TearDown();
    }

    // Builds a new window manager on every call, replacing the one before. The callbacks hold this
    // fixture and look at windows when they are called, so the context must not be used after
    // TearDown has reset it.
    AudioEffectsContext context() {
        windows = std::make_unique<AUPluginWindowManager>(effects);
        return AudioEffectsContext{
            effects,
            BuiltInEffects::shared(),
            [this]() -> AUPluginManager& { return catalogue; },
            [this]() -> AUPluginWindowManager& { return *windows; },
            [this]() -> std::shared_ptr<AudioEngine> {
                // The engine is asked for at each call instead of being kept, since the player may
                // have no audio player yet; the answer is then null.
                const std::shared_ptr<AudioPlayer> current = player().audioPlayer();
                return current ? current->sharedEngine() : nullptr;
            },
        };
    }

    // Renders a stereo sine at a fifth of full scale and encodes it as FLAC. The low level leaves
    // headroom: +6 dB doubles the peak to about 0.4, far from clipping. The file names are fixed,
    // so a second call in the same test overwrites the first tone.
    QString quietTone(int seconds, int hz) {
        const QString wav = dir.filePath("tone.wav");
        EXPECT_EQ(AudioFixtures::run("sox",
                                     {"-n", "-r", QString::number(kRate), "-c", "2", "-b", "16", wav, "synth",
                                      QString::number(seconds), "sine", QString::number(hz), "vol", "0.2"}),
                  0);
        const QString flac = dir.filePath("tone-source.flac");
        EXPECT_EQ(AudioFixtures::run("flac", {"-s", "-f", "-o", flac, wav}), 0);
        return flac;
    }

    // The RMS of what the sink played for a quarter second from `afterSeconds` after this call,
    // found in the recording by a click marked at the call.
    double heardRms(double afterSeconds = 0.7) {
        QString why;
        const std::vector<float> samples = recorder->heard(afterSeconds, kListenSeconds, spin, &why);
        if (samples.empty()) {
            // A failed recording is reported with its reason. The 0 returned has a logarithm of
            // minus infinity, so a comparison in dB that uses it fails as well.
            ADD_FAILURE() << why.toStdString();
            return 0;
        }
        double sum = 0;
        for (float v : samples) {
            sum += double(v) * v;
        }
        return std::sqrt(sum / double(samples.size()));
    }

    // Sends the move straight to the widget with the left button held. QTest's mouse functions
    // take whole pixels, and the drags here need a height of 48.5.
    static void moveTo(QWidget* widget, QPointF at) {
        QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(widget, &move);
    }

    RecordedSink sound;
    // Points into sound and is not owned.
    MonitorRecorder* recorder = nullptr;
    AUPluginManager catalogue;
    std::unique_ptr<AUPluginWindowManager> windows;
};

TEST_F(AudioEffectsWindowX11GuiTest, TheEqualiserAndAPlugInChosenInTheWindowAreHeardWhilePlaying) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    // The equaliser is a shared object, so it is put into a known state, flat and off, before
    // anything is measured.
    EQManager& eq = EQManager::shared();
    eq.selectPreset(EQPreset::flat());
    eq.setEnabled(false);
    const Track tone =
        libraryTrack("Tone", std::nullopt, std::nullopt, std::nullopt, quietTone(60, 1000), 60);
    // Full volume and no crossfade keep the player from changing the level, so a difference in RMS
    // comes from the effects alone.
    player().setVolume(1.0f);
    player().setCrossfadeEnabled(false);
    queue.setQueue({tone}, 0);

    AudioEffectsWindowManager manager(context());
    QUndoStack undo;
    AppMenus::Commands commands;
    // The lambda refers to manager, which is declared before menus and so outlives it.
    commands.toggleAudioEffects = [&] { manager.toggle(); };
    AppMenus menus(commands, nullptr, &undo);
    QMainWindow main;
    menus.install(&main);
    main.resize(500, 300);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    main.activateWindow();
    // A shortcut fires only in the active window, so the window is made active before the keys are
    // sent.
    QApplication::setActiveWindow(&main);
    QTest::keyClick(&main, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return manager.isVisible(); }, 3000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(manager.window()));
    auto* view = manager.window()->findChild<AudioEffectsView*>();
    ASSERT_TRUE(view);
    EffectChainView* chain = view->chainView();

    // The equaliser into the first row, switched on in its pane.
    chain->openPicker(0);
    ASSERT_TRUE(chain->picker());
    // The first built-in row is the equaliser; the cast below confirms it by the type of pane that
    // opens.
    chain->picker()->builtInRows().at(0)->click();
    auto* pane = qobject_cast<EQView*>(view->detailPane());
    ASSERT_TRUE(pane);
    pane->enabledSwitch()->click();
    ASSERT_TRUE(eq.isEnabled());

    player().playTrack(tone);
    ASSERT_TRUE(waitUntil([&] { return player().playbackState() == PlaybackState::playing; }));
    // The reference for both later measurements, taken with the equaliser on but all bands flat. A
    // sine with a peak of 0.2 has an RMS near 0.14, so a result under 0.05 means the tone is not
    // really being heard.
    const double flat = heardRms();
    ASSERT_GT(flat, 0.05);

    // The 1 kHz band's knob dragged from 0 dB to the height of +6 dB.
    EQBandSlider* band = pane->band(5);
    const double x = band->width() / 2.0;
    // Height 90 is 0 dB and 48.5 is +6 dB. Press and release take whole pixels, so the exact
    // height comes from the move between them.
    QTest::mousePress(band, Qt::LeftButton, {}, QPoint(int(x), 90));
    moveTo(band, QPointF(x, 48.5));
    QTest::mouseRelease(band, Qt::LeftButton, {}, QPoint(int(x), 48));
    ASSERT_EQ(eq.gains().at(5), 6.0f);
    // The level is compared in dB: twice the RMS gives 20 * log10(2), about 6.02.
    EXPECT_NEAR(20 * std::log10(heardRms() / flat), 6.0, 0.5);
    QApplication::processEvents();
    PrivateXServer::current()->screenshot("audio-effects-eq-pane");

    // A thousand drags back and forth while it plays: the output never runs dry.
    const std::shared_ptr<AudioPlayer> playing = player().audioPlayer();
    ASSERT_TRUE(playing);
    // Only the difference counts, so underruns from the start of playback do not fail the test.
    const auto underrunsBefore = playing->underrunCount();
    QTest::mousePress(band, Qt::LeftButton, {}, QPoint(int(x), 48));
    for (int i = 0; i < 1000; ++i) {
        // Odd rounds go to +6 dB and even ones to 0 dB. The last round, 999, is odd and leaves the
        // band raised, which is why one more move to 90 follows the loop.
        moveTo(band, QPointF(x, i % 2 ? 48.5 : 90.0));
        // Running the event loop every 20 moves lets repaints and other queued work happen during
        // the drag.
        if (i % 20 == 0) {
            QApplication::processEvents();
        }
    }
    moveTo(band, QPointF(x, 90.0));
    QTest::mouseRelease(band, Qt::LeftButton, {}, QPoint(int(x), 90));
    // Gives an underrun caused by the last moves time to be counted.
    spin(300);
    EXPECT_EQ(playing->underrunCount(), underrunsBefore);
    // The band has to be back at 0 dB, or the plug-in's gain could not be measured against flat
    // below.
    EXPECT_EQ(eq.gains().at(5), 0.0f);

    // The picker's plug-in tab: swh "amp" into the second row during playback.
    chain->openPicker(1);
    AUPluginPickerView* picker = chain->picker();
    ASSERT_TRUE(picker);
    picker->setSelectedTab(1);
    // The catalogue fills some time after the tab is chosen, hence the long wait.
    ASSERT_TRUE(waitUntil([&] { return !catalogue.availablePlugins().isEmpty(); }, 20000));
    QApplication::processEvents();
    PrivateXServer::current()->screenshot("audio-effects-picker-plugins");
    picker->setSearchText("amplifier");
    // Exactly one match makes row 0 the amplifier without relying on the catalogue's order.
    ASSERT_EQ(picker->pluginRows().size(), 1);
    const QString chainFile = effects.config().chainsDirectory() + "/Default.json";
    picker->pluginRows().at(0)->click();
    // Saved once it runs in the playing engine; then its gain is heard.
    ASSERT_TRUE(waitUntil(
        [&] {
            // The file is opened afresh on each poll and searched for the plug-in's URI, so a file
            // that does not exist yet just means another round.
            QFile file(chainFile);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains(Lv2TestBundles::kAmp);
        },
        20000));
    const auto amp = std::dynamic_pointer_cast<AUPluginSlot>(effects.effectSlots()[1]);
    ASSERT_TRUE(amp);
    // The slot must hold an instance for the engine that is playing, found by that engine's key.
    EXPECT_TRUE(amp->audioUnit(playing->sharedEngine()->key()));
    amp->setParameter("gain", -6);
    // With the equaliser flat again, -6 dB from the plug-in should halve the RMS of the reference.
    EXPECT_NEAR(20 * std::log10(heardRms() / flat), -6.0, 0.5);
    // The new plug-in's position is selected and the pane shows its controls; its window opens
    // beside the effects window, so the chain's rows and their switches stay in view.
    EXPECT_EQ(chain->expandedSlotIndex(), 1);
    auto* pluginPane = qobject_cast<PluginSlotPane*>(view->detailPane());
    ASSERT_TRUE(pluginPane);
    // The pane exists before its controls do, so they are waited for.
    ASSERT_TRUE(waitUntil([&] { return pluginPane->controls() != nullptr; }, 20000));
    spin(300);
    PrivateXServer::current()->screenshot("audio-effects-plugin-in-chain");
    pluginPane->openButton()->click();
    ASSERT_TRUE(waitUntil([&] { return windows && windows->panel(amp->id()) && windows->panel(amp->id())->isVisible(); },
                          20000));
    AUPluginPanel* floating = windows->panel(amp->id());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(floating));
    spin(300);
    // The chain's area in screen coordinates, to match frameGeometry(), which also counts the
    // title bar and borders the window manager adds.
    const QRect rows(chain->mapToGlobal(QPoint(0, 0)), chain->size());
    EXPECT_FALSE(floating->frameGeometry().intersects(rows)) << "the chain's rows stay in view";
    PrivateXServer::current()->screenshot("audio-effects-plugin-window-beside");
    floating->close();

    // Filled in by hand, so this insertion does not go through the picker or its search. Its
    // parameters carry units, which the screenshot is to show.
    AUPluginInfo repsycho;
    repsycho.id = "http://drobilla.net/plugins/mda/RePsycho";
    repsycho.name = "RePsycho!";
    repsycho.manufacturerName = "mda";
    chain->insertPlugin(3, repsycho);
    auto* unitsPane = qobject_cast<PluginSlotPane*>(view->detailPane());
    ASSERT_TRUE(unitsPane);
    ASSERT_TRUE(waitUntil([&] { return unitsPane->controls() != nullptr; }, 20000));
    EXPECT_TRUE(unitsPane->controls()->isVisible());
    spin(300); // the rows laid out in the pane's final width
    PrivateXServer::current()->screenshot("audio-effects-plugin-units");

    chain->openPicker(2);
    ASSERT_TRUE(chain->picker());
    // The fourth built-in row is pitch and speed, confirmed by the name of the pane that opens.
    chain->picker()->builtInRows().at(3)->click();
    ASSERT_EQ(view->detailPane()->objectName(), "PitchSpeedView");
    QApplication::processEvents();
    PrivateXServer::current()->screenshot("audio-effects-pitch-speed-pane");
}

} // namespace
