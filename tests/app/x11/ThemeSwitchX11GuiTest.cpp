// The built program switched Light → Dark → Light → System from its settings window while it plays,
// on a real X screen: after each switch the main window and the settings window are read region by
// region from a screenshot, where the screen reader says each region and each label is.
#include "RunningProgram.h"
#include "support/PictureMarks.h"

#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

using PictureMarks::lightness;

// A region of a window: the node of `role` whose name matches, or its ancestor `up` levels above.
struct Region {
    const char* name;
    const char* role;
    const char* nameRegex;
    int up = 0;
};

// The main window's regions, found from what the reader names in them.
const Region mainRegions[] = {{"menu bar", "menu bar", ".*"},
                              {"sidebar", "list", "^Sidebar$"},
                              {"page", "table", "^Tracks$", 2},
                              {"now playing", "filler", "^Now Playing$"},
                              {"control bar", "push button", "^Shuffle o(n|ff)$", 1}};
const Region settingsRegions[] = {{"settings", "frame", "^Settings$"}};

// The index of the region's node in the tree; -1 when it is not there.
qsizetype regionNode(const ScreenReader::Tree& tree, const Region& region) {
    const QRegularExpression name(QString::fromLatin1(region.nameRegex));
    qsizetype at = -1;
    for (qsizetype i = 0; i < tree.nodes.size() && at < 0; ++i) {
        const ScreenReader::Node& n = tree.nodes[i];
        if (n.showing && n.role == QLatin1String(region.role) && name.match(n.name).hasMatch()) {
            at = i;
        }
    }
    for (int level = 0; level < region.up && at > 0; ++level) {
        const int depth = tree.nodes[at].depth;
        while (at > 0 && tree.nodes[at].depth >= depth) {
            --at;
        }
    }
    return at;
}

// Nodes whose text or symbol must stand out from the region they are in.
bool marked(const ScreenReader::Node& node) {
    static const QStringList roles = {"label",    "heading",   "push button",
                                      "page tab", "check box", "list item"};
    return node.showing && node.sensitive && !node.name.trimmed().isEmpty() && roles.contains(node.role) &&
           node.at.width() >= 4 && node.at.height() >= 4;
}

class ThemeSwitchX11GuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!RunningProgram::available({.accessibility = true})) {
            GTEST_SKIP() << "needs Xvfb, dbus-daemon, at-spi2-core, python3-pyatspi with the reader scripts ("
                         << VELMORA_A11Y_TOOLS << "), xdotool, playerctl and the sound server";
        }
        ASSERT_TRUE(run.prepare({.accessibility = true}));
        run.addAlbums(3, 2, 30);
        run.makeMusicTheLibrary();
        ASSERT_TRUE(run.launch());
        ASSERT_TRUE(run.focusWindow("Home")) << PrivateXServer::current()->windowNames().toStdString();
    }

    ScreenReader::Tree dump(const QString& name) { return run.reader->dump(run.path(name + ".txt")); }

    struct Read {
        QString region;
        QRgb background = 0;
        QStringList faint; // marks that do not stand out
    };
    // Each region of the screenshot: its background and the named nodes in it that do not stand out.
    template <std::size_t N>
    QList<Read> read(const QImage& shot, const ScreenReader::Tree& tree, const Region (&regions)[N]) {
        QList<Read> reads;
        for (const Region& region : regions) {
            Read r;
            r.region = QString::fromLatin1(region.name);
            const qsizetype at = regionNode(tree, region);
            const QRect area = at < 0 ? QRect() : tree.nodes[at].at.intersected(shot.rect());
            if (area.isEmpty()) {
                r.faint << "(region not found)";
                reads << r;
                continue;
            }
            r.background = PictureMarks::background(shot, area);
            // The region's own nodes: a window below may have nodes under the same pixels.
            int hiddenBelow = INT_MAX; // the depth of a node not showing, whose subtree is not either
            for (qsizetype i = at + 1; i < tree.nodes.size() && tree.nodes[i].depth > tree.nodes[at].depth;
                 ++i) {
                const ScreenReader::Node& node = tree.nodes[i];
                if (node.depth <= hiddenBelow) {
                    hiddenBelow = node.showing ? INT_MAX : node.depth;
                }
                if (hiddenBelow != INT_MAX) {
                    continue;
                }
                const QRect box = node.at.intersected(area);
                if (!marked(node) || box.width() < 4 || box.height() < 4) {
                    continue;
                }
                if (PictureMarks::contrast(shot, box) < 0.2) {
                    r.faint << "[" + node.role + "] '" + node.name + "'";
                }
            }
            reads << r;
        }
        return reads;
    }

    RunningProgram run;
};

} // namespace

TEST_F(ThemeSwitchX11GuiTest, TheMainAndSettingsWindowsTakeEachLookAtOnce) {
    ASSERT_TRUE(run.reader->focusBecomes("[text] 'Search'", run.path("focus.txt")));
    // A track plays, so the control bar and the now-playing panel show it; an album page is shown
    // over Albums, with its Back arrow.
    ASSERT_TRUE(run.reader->setText("^Search$", "Song 1 of 2"));
    ASSERT_TRUE(Polling::until(
        [&] { return dump("pop-up").hasShowing("list item", "Track: Song 1 of 2 by Artist 2"); }, 20000,
        300));
    run.keys({"Down", "Return"});
    ASSERT_TRUE(run.playerctlBecomes({"metadata", "title"}, "Song 1 of 2"));
    ASSERT_TRUE(run.reader->press("list item", "^Albums$"));
    ASSERT_TRUE(Polling::until([&] { return dump("albums").hasShowing("list item", "Album 2 by Artist 2"); },
                               60000, 500));
    ASSERT_TRUE(run.reader->press("list item", "^Album 2 by Artist 2$", "Press"));
    ASSERT_TRUE(Polling::until([&] { return dump("album").hasShowing("push button", "Back"); }, 20000, 300));
    // Paused, so the screenshots hold still and the window is named after its page.
    run.playerctl({"pause"});
    ASSERT_TRUE(run.playerctlBecomes({"status"}, "Paused"));
    const QString mainTitle = QStringLiteral("Album 2");
    ASSERT_TRUE(run.windowShows(mainTitle));

    // What each region must read as: dark or light, or for the system's look what it read at start.
    struct Expected {
        const char* look;
        const QList<Read>* start = nullptr;
    };
    const auto matches = [](const QList<Read>& reads, const Expected& expected) {
        for (qsizetype i = 0; i < reads.size(); ++i) {
            const double l = lightness(reads[i].background);
            const std::string look = expected.look;
            const bool ok = look == "dark" ? l < 0.35
                            : look == "light"
                                ? l > 0.65
                                : !expected.start || reads[i].background == (*expected.start)[i].background;
            if (!ok || !reads[i].faint.isEmpty()) {
                return false;
            }
        }
        return true;
    };
    const auto describe = [](const QList<Read>& reads) {
        QStringList lines;
        for (const Read& r : reads) {
            lines << QStringLiteral("%1: background %2, faint: %3")
                         .arg(r.region, QColor(r.background).name(), r.faint.join(", "));
        }
        return lines.join("; ").toStdString();
    };
    // Screenshots until the window has repainted as expected (or 20 s have gone).
    const auto shoot = [&](const QString& name, const auto& regions, const Expected& expected) {
        QList<Read> reads;
        Polling::until(
            [&] {
                const QImage shot(run.screenshot(name));
                reads = read(shot, dump(name), regions);
                return !shot.isNull() && matches(reads, expected);
            },
            20000, 500);
        EXPECT_TRUE(matches(reads, expected)) << name.toStdString() << ": " << describe(reads);
        return reads;
    };
    // Opens the settings window, chooses the look (none: as it is) and reads both windows.
    const auto visit = [&](const QString& name, const char* choice, const Expected& settings,
                           const Expected& main) {
        std::pair<QList<Read>, QList<Read>> reads;
        run.keys({"ctrl+comma"});
        EXPECT_TRUE(run.windowShows("Settings"));
        EXPECT_TRUE(run.focusWindow("Settings"));
        if (choice) {
            EXPECT_TRUE(run.reader->press("check box", QStringLiteral("^Theme: %1$").arg(choice), "Toggle"));
        }
        reads.first = shoot(name + "-settings", settingsRegions, settings);
        // The Playback tab, with its ReplayGain segments and the remote control's switch; the
        // window opens again on the tab it was left on, so General is chosen again before it closes.
        EXPECT_TRUE(run.reader->press("page tab", "^Playback$"));
        shoot(name + "-settings-playback", settingsRegions, {settings.look});
        EXPECT_TRUE(run.reader->press("page tab", "^General$"));
        run.keys({"Escape"});
        EXPECT_TRUE(Polling::until(
            [&] { return !PrivateXServer::current()->windowNames().split('\n').contains("Settings"); }, 20000,
            100));
        EXPECT_TRUE(run.focusWindow(mainTitle));
        reads.second = shoot(name + "-main", mainRegions, main);
        return reads;
    };

    // The program starts in the system's look; each switch must give what a start in that look gives.
    const auto [settingsAtStart, mainAtStart] = visit("theme-0-system", nullptr, {"system"}, {"system"});
    struct Step {
        const char* look;
        const char* choice;
    };
    const Step steps[] = {{"light", "Light"}, {"dark", "Dark"}, {"light", "Light"}, {"system", "System"}};
    int index = 0;
    for (const Step& step : steps) {
        const QString name = QStringLiteral("theme-%1-%2").arg(++index).arg(step.look);
        visit(name, step.choice, {step.look, &settingsAtStart}, {step.look, &mainAtStart});
        ASSERT_FALSE(HasFatalFailure());
    }
}
