// A main window switched between the light, dark and system looks while it is open: every region
// and every label, symbol and button in it must follow at once, as a window opened in that look does.
#include "WholeWindowFixture.h"

#include "app/AppAppearance.h"
#include "app/DetailColumn.h"
#include "app/MainLayout.h"
#include "app/SettingsWindowManager.h"
#include "app/SidePanel.h"
#include "app/sidebar/Sidebar.h"
#include "database/AlbumDAO.h"
#include "playlists/SearchManager.h"
#include "settings/views/SettingsView.h"
#include "support/PictureMarks.h"
#include "ui/SearchTextField.h"
#include "views/player/PlayerControlBar.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <tuple>

namespace {

using PictureMarks::lightness;

// An enabled widget that shows text or a picture (a disabled one, or one drawn through an opacity
// effect such as an empty page's large symbol, is dimmed on purpose).
bool showsSomething(const QWidget* widget) {
    if (!widget->isEnabled() || qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect())) {
        return false;
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        return !label->text().trimmed().isEmpty() || !label->pixmap().isNull();
    }
    if (const auto* tool = qobject_cast<const QToolButton*>(widget); tool && tool->defaultAction() &&
        tool->defaultAction()->objectName() == "_q_qlineeditclearaction") {
        return false; // a search field's clear button, drawn only over text
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        return !button->text().isEmpty() || !button->icon().isNull();
    }
    return false;
}

class ThemeSwitchGuiTest : public WholeWindowFixture {
protected:
    struct Region {
        const char* name;
        QWidget* widget;
    };

    QList<Region> regions() const {
        MainLayout* layout = view->mainLayout();
        return {{"toolbar", layout->backButton()->parentWidget()},
                {"sidebar", layout->sidebar()},
                {"page", layout->detailColumn()->topPage()},
                {"control bar", view->controlBar()},
                {view->showQueue() ? "queue" : "now playing", layout->sidePanel()}};
    }

    void expectComplete(const QString& look, bool dark) { expectComplete(window, regions(), look, dark); }

    // Every region's background is light or dark as the look says, and every label, symbol and
    // enabled button in it stands out from what is behind it.
    void expectComplete(QWidget* top, const QList<Region>& regions, const QString& look, bool dark) {
        settleViews();
        const QImage shot = top->grab().toImage();
        const QString folder = QCoreApplication::applicationDirPath() + "/screenshots";
        QDir().mkpath(folder);
        const QString path = folder + "/theme-switch-" + look + ".png";
        shot.save(path);
        std::printf("screenshot: %s\n", qPrintable(path));
        const auto inTop = [top](const QWidget* widget) {
            return QRect(widget->mapTo(top, QPoint(0, 0)), widget->size()).intersected(top->rect());
        };
        for (const Region& region : regions) {
            ASSERT_NE(region.widget, nullptr) << region.name;
            const QRect area = inTop(region.widget);
            const double background = lightness(PictureMarks::background(shot, area));
            if (dark) {
                EXPECT_LT(background, 0.35) << look.toStdString() << ": " << region.name << " background";
            } else {
                EXPECT_GT(background, 0.65) << look.toStdString() << ": " << region.name << " background";
            }
            // The sidebar's rows and section headers are painted items, not widgets.
            for (QListWidget* list : region.widget->findChildren<QListWidget*>()) {
                for (int i = 0; i < list->count(); ++i) {
                    const QRect row = list->visualItemRect(list->item(i))
                                          .translated(list->viewport()->mapTo(top, QPoint(0, 0)))
                                          .intersected(area);
                    if (!row.isEmpty()) {
                        EXPECT_GT(PictureMarks::contrast(shot, row), 0.2)
                            << look.toStdString() << ": " << region.name << " row "
                            << list->item(i)->text().toStdString();
                    }
                }
            }
            for (QWidget* child : region.widget->findChildren<QWidget*>()) {
                if (!child->isVisible() || !showsSomething(child) || child->width() < 4 || child->height() < 4) {
                    continue;
                }
                const QRect box = inTop(child);
                if (box.isEmpty()) {
                    continue;
                }
                EXPECT_GT(PictureMarks::contrast(shot, box), 0.2)
                    << look.toStdString() << ": " << region.name << " / " << child->metaObject()->className()
                    << " at " << box.x() << "," << box.y() << " " << box.width() << "x" << box.height()
                    << " '" << child->objectName().toStdString() << "' "
                    << (qobject_cast<QLabel*>(child) ? qobject_cast<QLabel*>(child)->text().toStdString()
                                                     : std::string());
            }
        }
    }

    void switchTo(const char* look) {
        preferences.setString(AppAppearance::preferenceKey, QString::fromLatin1(look));
    }

    MainWindow* window = nullptr;
    ContentView* view = nullptr;
};

} // namespace

TEST_F(ThemeSwitchGuiTest, EveryRegionFollowsALiveSwitchInEachDirection) {
    const Track one = libraryTrack("one", QStringLiteral("Blue Album"), QStringLiteral("Nina"));
    const Album album = AlbumDAO(library.db()).getAlbum(one.albumId.value()).value();
    libraryTrack("two", QStringLiteral("Red Album"), QStringLiteral("Miles"));
    AppAppearance appearance(preferences);
    window = openWindow();
    view = window->contentView();
    ASSERT_EQ(view->face(), ContentView::Face::mainLayout);
    view->setSelection(SidebarItem(SidebarItem::Kind::albums));
    ASSERT_TRUE(playAndShow(one));
    const bool systemIsDark = lightness(QApplication::palette().color(QPalette::Window).rgb()) < 0.5;

    struct Step {
        const char* look;
        bool dark;
    };
    const Step steps[] = {{"light", false}, {"dark", true}, {"light", false}, {"system", systemIsDark},
                          {"dark", true},   {"system", systemIsDark}};
    // Each switch is made with an album page pushed over the Albums page: the page shown (its Back
    // arrow and details) and the one under it must both follow.
    view->push(album);
    int index = 0;
    for (const Step& step : steps) {
        preferences.setString(AppAppearance::preferenceKey, QString::fromLatin1(step.look));
        const QString name = QString::number(++index) + "-" + step.look;
        expectComplete(name + "-album", step.dark);
        view->goBack();
        expectComplete(name, step.dark);
        view->push(album);
    }
}

// Every page, the queue panel and the results page made in one look and then switched to the other:
// what each built with the first look's colours must take the new one.
TEST_F(ThemeSwitchGuiTest, EveryPageAndTheQueueFollowASwitchMadeAfterTheyWereBuilt) {
    const Track one = libraryTrack("one", QStringLiteral("Blue Album"), QStringLiteral("Nina"));
    libraryTrack("two", QStringLiteral("Red Album"), QStringLiteral("Miles"));
    AppAppearance appearance(preferences);
    window = openWindow();
    view = window->contentView();
    ASSERT_EQ(view->face(), ContentView::Face::mainLayout);
    ASSERT_TRUE(playAndShow(one));

    using Kind = SidebarItem::Kind;
    struct Page {
        const char* name;
        std::function<void()> show;
    };
    const auto select = [&](Kind kind) { return [this, kind] { view->setSelection(SidebarItem(kind)); }; };
    const Page pages[] = {
        {"home", select(Kind::home)},
        {"artists", select(Kind::artists)},
        {"songs", select(Kind::songs)},
        {"liked", select(Kind::favorites)},
        {"recently-added", select(Kind::recentlyAdded)},
        {"statistics", select(Kind::stats)},
        {"folders", select(Kind::folders)},
        {"browser", select(Kind::columnBrowser)},
        {"recently-opened", select(Kind::recentlyOpened)},
        {"scripts", select(Kind::scripts)},
        {"results",
         [this] {
             view->mainLayout()->searchField()->setText(QStringLiteral("o"));
             view->submitSearch();
             QTest::qWaitFor([this] { return !view->searchManager().searchResults().isEmpty(); }, 10000);
         }},
        {"queue", [this] { view->setShowQueue(true); }},
    };
    for (const auto& [from, to, dark] :
         {std::tuple{"light", "dark", true}, std::tuple{"dark", "light", false}}) {
        for (const Page& page : pages) {
            view->setShowQueue(false);
            switchTo(from);
            page.show();
            settleViews();
            switchTo(to);
            expectComplete(QStringLiteral("%1-built-%2-shown-%3").arg(page.name, from, to), dark);
        }
    }
}

// The settings window, each tab shown in one look and then switched: its cards, labels, switches and
// buttons take the new look.
TEST_F(ThemeSwitchGuiTest, EverySettingsTabFollowsASwitchMadeAfterItWasShown) {
    AppAppearance appearance(preferences);
    SettingsWindowManager windows([this] {
        SettingsServices s;
        s.preferences = &preferences;
        s.player = &player();
        s.queue = &queue;
        return s;
    });
    windows.show(SettingsTab::general);
    SettingsView* settings = windows.settingsView();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
    for (const auto& [from, to, dark] :
         {std::tuple{"light", "dark", true}, std::tuple{"dark", "light", false}}) {
        for (const auto& [tab, name] :
             {std::pair{SettingsTab::general, "general"}, std::pair{SettingsTab::playback, "playback"},
              std::pair{SettingsTab::library, "library"}, std::pair{SettingsTab::about, "about"}}) {
            switchTo(from);
            settings->selectTab(tab);
            settleViews();
            switchTo(to);
            expectComplete(settings, {{"settings", settings->tabs()->currentWidget()}},
                           QStringLiteral("settings-%1-built-%2-shown-%3").arg(name, from, to), dark);
        }
    }
}
