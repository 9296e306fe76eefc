// A main window switched between the light, dark and system looks while it is open: every region
// and every label, symbol and button in it must follow at once, as a window opened in that look does.
#include "WholeWindowFixture.h"

#include "app/AppAppearance.h"
#include "app/DetailColumn.h"
#include "app/MainLayout.h"
#include "app/SidePanel.h"
#include "app/sidebar/Sidebar.h"
#include "database/AlbumDAO.h"
#include "views/player/PlayerControlBar.h"

#include <QAbstractButton>
#include <QAction>
#include <QToolButton>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QListWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

double lightness(QRgb pixel) {
    return qGray(pixel) / 255.0;
}

// The colour most of the area shows: its background.
QRgb mostCommon(const QImage& image, const QRect& area) {
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            ++counts[image.pixel(x, y) | 0xff000000];
        }
    }
    QRgb best = 0;
    int bestCount = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > bestCount) {
            best = it.key();
            bestCount = it.value();
        }
    }
    return best;
}

// How far the strongest mark in the area stands from its background, in lightness (0 to 1).
double markContrast(const QImage& image, const QRect& area) {
    const double background = lightness(mostCommon(image, area));
    double strongest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            strongest = std::max(strongest, std::abs(lightness(image.pixel(x, y)) - background));
        }
    }
    return strongest;
}

bool showsSomething(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        return !label->text().trimmed().isEmpty() || !label->pixmap().isNull();
    }
    if (const auto* tool = qobject_cast<const QToolButton*>(widget); tool && tool->defaultAction() &&
        tool->defaultAction()->objectName() == "_q_qlineeditclearaction") {
        return false; // a search field's clear button, drawn only over text
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        return button->isEnabled() && (!button->text().isEmpty() || !button->icon().isNull());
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
                {"now playing", layout->sidePanel()}};
    }

    QRect inWindow(const QWidget* widget) const {
        return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()).intersected(window->rect());
    }

    // Every region's background is light or dark as the look says, and every label, symbol and
    // enabled button in it stands out from what is behind it.
    void expectComplete(const QString& look, bool dark) {
        settleViews();
        const QImage shot = window->grab().toImage();
        const QString folder = QCoreApplication::applicationDirPath() + "/screenshots";
        QDir().mkpath(folder);
        const QString path = folder + "/theme-switch-" + look + ".png";
        shot.save(path);
        std::printf("screenshot: %s\n", qPrintable(path));
        for (const Region& region : regions()) {
            ASSERT_NE(region.widget, nullptr) << region.name;
            const QRect area = inWindow(region.widget);
            const double background = lightness(mostCommon(shot, area));
            if (dark) {
                EXPECT_LT(background, 0.35) << look.toStdString() << ": " << region.name << " background";
            } else {
                EXPECT_GT(background, 0.65) << look.toStdString() << ": " << region.name << " background";
            }
            // The sidebar's rows and section headers are painted items, not widgets.
            for (QListWidget* list : region.widget->findChildren<QListWidget*>()) {
                for (int i = 0; i < list->count(); ++i) {
                    const QRect row = list->visualItemRect(list->item(i))
                                          .translated(list->viewport()->mapTo(window, QPoint(0, 0)))
                                          .intersected(area);
                    if (!row.isEmpty()) {
                        EXPECT_GT(markContrast(shot, row), 0.2) << look.toStdString() << ": " << region.name
                                                                 << " row " << list->item(i)->text().toStdString();
                    }
                }
            }
            for (QWidget* child : region.widget->findChildren<QWidget*>()) {
                if (!child->isVisible() || !showsSomething(child) || child->width() < 4 || child->height() < 4) {
                    continue;
                }
                const QRect box = inWindow(child);
                if (box.isEmpty()) {
                    continue;
                }
                EXPECT_GT(markContrast(shot, box), 0.2)
                    << look.toStdString() << ": " << region.name << " / " << child->metaObject()->className()
                    << " '" << child->objectName().toStdString() << "' "
                    << (qobject_cast<QLabel*>(child) ? qobject_cast<QLabel*>(child)->text().toStdString()
                                                     : std::string());
            }
        }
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
