/*
 * Checks the catalogue of LV2 effects against a folder of test bundles: what it lists, how it
 * sorts and groups, how it follows changes on disk, and that building it leaves the LV2 world
 * usable. A manager starts out empty and fills in later, so the tests that read its lists first
 * turn the Qt event loop until something is listed. The sort test needs no manager and works on
 * hand-made entries. The bundle folder is shared by the whole suite, so a test that alters it has
 * to put it back.
 */
#include "effects/AUPluginManager.h"
#include "audio/lv2/Lv2Instance.h"
#include "audio/lv2/Lv2World.h"
#include "shared/Collation.h"
#include "support/Lv2TestBundles.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <future>

namespace {

class AUPluginManagerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Lv2TestBundles::install(); }

    static QStringList ids(const QList<AUPluginInfo>& plugins) {
        QStringList out;
        for (const AUPluginInfo& info : plugins) {
            out << info.id;
        }
        return out;
    }
    // Turns the event loop while it waits, which lets the manager deliver its result to this
    // thread. Gives false after 20 seconds, so callers assert on it and stop before they read an
    // empty list.
    static bool published(AUPluginManager& manager) {
        return QTest::qWaitFor([&] { return !manager.availablePlugins().isEmpty(); }, 20000);
    }
};

TEST_F(AUPluginManagerTest, ListsTheFoldersEffectsSortedAndGroupedByMakerAfterOneMainQueueTurn) {
    AUPluginManager manager;
    QSignalSpy available(&manager, &AUPluginManager::availablePluginsChanged);
    QSignalSpy groups(&manager, &AUPluginManager::pluginsByManufacturerChanged);
    EXPECT_TRUE(manager.availablePlugins().isEmpty());
    EXPECT_TRUE(manager.pluginsByManufacturer().isEmpty());
    ASSERT_TRUE(published(manager));
    // One signal for each of the two views: the catalogue arrives whole, not plug-in by plug-in.
    EXPECT_EQ(available.count(), 1);
    EXPECT_EQ(groups.count(), 1);

    const QStringList listed = ids(manager.availablePlugins());
    for (const char* effect :
         {Lv2TestBundles::kAmp, Lv2TestBundles::kMdaStereo, Lv2TestBundles::kMdaDelay,
          Lv2TestBundles::kMdaCombo, Lv2TestBundles::kWorkerGain, Lv2TestBundles::kOddPorts}) {
        EXPECT_TRUE(listed.contains(effect)) << effect;
    }
    // Instruments take MIDI and give sound without audio in: the host cannot run them as effects.
    for (const char* instrument : {"Piano", "DX10", "JX10", "EPiano"}) {
        EXPECT_FALSE(listed.contains(QStringLiteral("http://drobilla.net/plugins/mda/") + instrument))
            << instrument;
    }
    for (qsizetype i = 1; i < manager.availablePlugins().size(); ++i) {
        EXPECT_LE(Collation::caseInsensitiveCompare(manager.availablePlugins()[i - 1].name,
                                                    manager.availablePlugins()[i].name),
                  0)
            << manager.availablePlugins()[i].name.toStdString();
    }

    const AUPluginManager::ByManufacturer& byMaker = manager.pluginsByManufacturer();
    EXPECT_EQ(ids(byMaker.value("Steve Harris")), QStringList{Lv2TestBundles::kAmp});
    // Neither author nor project: "Unknown"; the name comes as the bundle has it.
    const QList<AUPluginInfo> unknown = byMaker.value("Unknown");
    EXPECT_EQ(ids(unknown), QStringList({Lv2TestBundles::kOddPorts, Lv2TestBundles::kWorkerGain}));
    EXPECT_EQ(unknown.value(0).name, "<b>Odd</b> & ports");
    // The group sizes must add up to the whole list. The comparison inside the loop cannot show a
    // maker that has no group at all; this total would then fall short.
    qsizetype grouped = 0;
    for (auto it = byMaker.begin(); it != byMaker.end(); ++it) {
        grouped += it.value().size();
        QList<AUPluginInfo> inOrder;
        for (const AUPluginInfo& info : manager.availablePlugins()) {
            if (info.manufacturerName == it.key()) {
                inOrder << info;
            }
        }
        EXPECT_EQ(ids(it.value()), ids(inOrder)) << it.key().toStdString();
    }
    EXPECT_EQ(grouped, manager.availablePlugins().size());

    // The X11 UI comes with the info; plug-ins without one have none.
    const auto eq = std::find_if(manager.availablePlugins().begin(), manager.availablePlugins().end(),
                                 [](const AUPluginInfo& i) { return i.id == Lv2TestBundles::kThreeBandEq; });
    ASSERT_NE(eq, manager.availablePlugins().end());
    ASSERT_TRUE(eq->x11Ui);
    EXPECT_TRUE(eq->x11Ui->binaryPath.endsWith("3BandEQ_ui.so"));
    EXPECT_TRUE(eq->icon.isNull());
    EXPECT_FALSE(manager.availablePlugins().front().x11Ui && manager.availablePlugins().front().id != eq->id);
}

TEST_F(AUPluginManagerTest, SortsStablyByNameIgnoringCase) {
    // Names that differ only in case count as equal and keep their given order: "Alpha", "alpha"
    // stays so in the first case, and "alpha", "Alpha" stays so in the second.
    const struct {
        QStringList given;
        QStringList sorted;
    } cases[] = {
        {{"Beta", "Alpha", "alpha"}, {"Alpha", "alpha", "Beta"}},
        {{"alpha", "Beta", "Alpha"}, {"alpha", "Alpha", "Beta"}},
        {{"b", "B", "a"}, {"a", "b", "B"}},
    };
    for (const auto& c : cases) {
        QList<AUPluginInfo> plugins;
        for (const QString& name : c.given) {
            // The id comes from the size before the append, so the entries are "urn:0", "urn:1"
            // and "urn:2" and stay distinct even where names compare equal.
            plugins << AUPluginInfo{QStringLiteral("urn:%1").arg(plugins.size()), name, "Maker", {}, {}};
        }
        AUPluginManager::sortPlugins(plugins);
        QStringList names;
        for (const AUPluginInfo& info : plugins) {
            names << info.name;
        }
        EXPECT_EQ(names, c.sorted) << c.given.join(",").toStdString();
    }
    // Equal and hashed by id alone.
    const AUPluginInfo a{"urn:x", "One", "A", {}, {}};
    const AUPluginInfo b{"urn:x", "Two", "B", {}, {}};
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
}

TEST_F(AUPluginManagerTest, ABundleLinkedIntoTheFolderIsListedAndOneRemovedIsDropped) {
    AUPluginManager manager;
    ASSERT_TRUE(published(manager));
    const char* const flanger = "http://plugin.org.uk/swh-plugins/flanger";
    // Must be absent at first, or the wait below would succeed at once and prove nothing.
    ASSERT_FALSE(ids(manager.availablePlugins()).contains(flanger));
    const QString link = QDir(Lv2TestBundles::install()).filePath("flanger-swh.lv2");
    ASSERT_TRUE(QFile::link("/usr/lib/lv2/flanger-swh.lv2", link));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ids(manager.availablePlugins()).contains(flanger); }, 10000));
    // Removes the link, not the bundle it points to, and so leaves the shared folder as the other
    // tests expect it.
    ASSERT_TRUE(QFile::remove(link));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ids(manager.availablePlugins()).contains(flanger); }, 10000));
    EXPECT_TRUE(ids(manager.availablePlugins()).contains(Lv2TestBundles::kAmp));
}

// While the catalogue is being built, a track's plug-in is made: the world's lock is free between
// two descriptions. Were it held throughout, the instantiation would wait for the whole build.
TEST_F(AUPluginManagerTest, APluginIsInstantiatedWhileTheCatalogueIsBuilt) {
    // Both are declared ahead of the manager and so outlive it, as the hook refers to them.
    std::promise<bool> madeMidway;
    bool asked = false;
    AUPluginManager::Options options;
    options.afterEachPlugin = [&] {
        // Only the first call goes on: the exchange gives the old value, false once and true from
        // then on. A second set_value() on the same promise would throw.
        if (std::exchange(asked, true)) {
            return;
        }
        // Made on another thread, as a track's plug-in would be, while the build stands still
        // inside this hook.
        auto made = std::async(std::launch::async, [] {
            return Lv2World::shared().instantiate(Lv2TestBundles::kAmp, 48000, 2, 512).ok();
        });
        // get() is reached only when the result is ready, so a blocked instantiation gives false
        // after 10 seconds instead of holding up this line.
        madeMidway.set_value(made.wait_for(std::chrono::seconds(10)) == std::future_status::ready &&
                             made.get());
    };
    AUPluginManager manager(options);
    ASSERT_TRUE(published(manager));
    EXPECT_TRUE(madeMidway.get_future().get());
}

} // namespace
