#include "app/DetailColumn.h"

#include "app/PlaceholderPage.h"
#include "platform/HeapSettings.h"
#include "scripting/views/ScriptsView.h"
#include "shared/DispatchQueue.h"
#include "ui/PlainText.h"
#include "ui/Theme.h"
#include "views/browse/AlbumDetailView.h"
#include "views/browse/AlbumsView.h"
#include "views/browse/ArtistDetailView.h"
#include "views/browse/ArtistsView.h"
#include "views/library/ColumnBrowserView.h"
#include "views/library/FolderBrowserView.h"
#include "views/library/HomeView.h"
#include "views/library/PlaylistView.h"
#include "views/library/RadioStationView.h"
#include "views/library/RecentlyAddedView.h"
#include "views/library/RecentlyOpenedView.h"
#include "views/library/SongsView.h"
#include "views/library/StatsView.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>

namespace {

// A page's rows lie in the heaps of the threads that read them, between blocks that stay, and only a
// page of the same size fills those holes again: once the page is deleted their pages go back to the
// system, off the main thread. `destroyed` comes before the children go, so the trim waits for the
// next turn of the main loop.
void removePage(QWidget* page) {
    QObject::connect(page, &QObject::destroyed, [] {
        DispatchQueue::main().async([] { DispatchQueue::global().async(HeapSettings::giveBackFreedMemory); });
    });
    page->deleteLater();
}

} // namespace

DetailColumn::DetailColumn(QWidget* parent) : QStackedWidget(parent) {}

void DetailColumn::setPageBuilder(DetailRoute::Page page, PageBuilder builder) {
    builders_[page] = std::move(builder);
}

QWidget* DetailColumn::buildPage(const DetailRoute& route) const {
    if (const auto builder = builders_.find(route.page); builder != builders_.end()) {
        return builder->second(route);
    }
    if (route.page == DetailRoute::Page::none) {
        QLabel* label = PlainText::label(DetailRoute::noSelectionText);
        label->setObjectName(QStringLiteral("noSelection"));
        label->setAlignment(Qt::AlignCenter);
        Theme::useSecondaryText(label);
        return label;
    }
    if (route.page == DetailRoute::Page::scripts) {
        return new ScriptsView(services_.scripts);
    }
    if (services_.database) {
        switch (route.page) {
        case DetailRoute::Page::albums:
            return new AlbumsView(services_);
        case DetailRoute::Page::artists:
            return new ArtistsView(services_);
        case DetailRoute::Page::home:
            return new HomeView(services_);
        case DetailRoute::Page::songs:
            return new SongsView(services_);
        case DetailRoute::Page::recentlyAdded:
            return new RecentlyAddedView(services_);
        case DetailRoute::Page::columnBrowser:
            return new ColumnBrowserView(services_);
        case DetailRoute::Page::folders:
            return new FolderBrowserView(services_);
        case DetailRoute::Page::playlist:
        case DetailRoute::Page::favorites:
            return buildPlaylistPage(route);
        case DetailRoute::Page::radioStation:
            return new RadioStationView(services_, route.station.value_or(RadioStation{}));
        case DetailRoute::Page::stats:
            return new StatsView(services_);
        case DetailRoute::Page::recentlyOpened:
            return new RecentlyOpenedView(services_);
        default:
            break;
        }
    }
    // The other pages are placeholders until their own views are built.
    return new PlaceholderPage(DetailRoute::viewName(route.page), route.title.value_or(QString()));
}

QWidget* DetailColumn::buildPlaylistPage(const DetailRoute& route) const {
    auto* page = route.playlist ? new PlaylistView(services_, *route.playlist) : new PlaylistView(services_);
    page->setDismiss([select = select_] {
        if (select) {
            select(SidebarItem(SidebarItem::Kind::artists));
        }
    });
    return page;
}

QWidget* DetailColumn::buildPushedPage(const NavigationPath::Value& value) const {
    if (const Album* album = std::get_if<Album>(&value)) {
        return new AlbumDetailView(services_, *album);
    }
    return new ArtistDetailView(services_, std::get<Artist>(value));
}

void DetailColumn::showRoute(const DetailRoute& route) {
    const bool rebuild = !hasRoute_ || route.needsNewPage(route_);
    route_ = route; // a renamed playlist keeps its page and takes the new title
    hasRoute_ = true;
    if (!rebuild) {
        return;
    }
    const QPointer<QWidget> focused = holdFocus();
    QWidget* page = buildPage(route);
    insertWidget(0, page);
    if (routed_) {
        returnFocus_.remove(routed_);
        removeWidget(routed_);
        removePage(routed_);
    }
    routed_ = page;
    showTop(focused);
}

void DetailColumn::showPath(const NavigationPath& path) {
    const QList<NavigationPath::Value>& wanted = path.values();
    QWidget* covered = topPage();
    const QPointer<QWidget> focused = holdFocus();
    if (focused && covered && covered->isAncestorOf(focused)) {
        returnFocus_[covered] = focused; // where the keyboard goes on when the page is shown again
    }
    qsizetype common = 0;
    while (common < qsizetype(pushed_.size()) && common < wanted.size() &&
           shownPath_.values().at(common) == wanted.at(common)) {
        ++common;
    }
    while (qsizetype(pushed_.size()) > common) {
        QWidget* page = pushed_.back();
        pushed_.pop_back();
        returnFocus_.remove(page);
        removeWidget(page);
        removePage(page);
    }
    for (qsizetype i = common; i < wanted.size(); ++i) {
        QWidget* page = buildPushedPage(wanted.at(i));
        addWidget(page);
        pushed_.push_back(page);
    }
    shownPath_ = path;
    showTop(focused);
}

QWidget* DetailColumn::holdFocus() {
    // A page hidden or removed while it holds the keyboard focus hands the focus down the window's
    // Tab chain, where a sidebar row taking it could change the page in the middle of this change.
    // The column itself holds the focus meanwhile.
    QWidget* focused = QApplication::focusWidget();
    if (!focused || !isAncestorOf(focused)) {
        return nullptr;
    }
    setFocus(Qt::OtherFocusReason);
    return focused;
}

void DetailColumn::showTop(QWidget* focused) {
    QWidget* top = pushed_.empty() ? routed_ : pushed_.back();
    if (!top) {
        return; // no page routed yet
    }
    setCurrentWidget(top);
    if (!hasFocus()) {
        return; // nothing was held
    }
    if (focused && top->isAncestorOf(focused)) {
        focused->setFocus(Qt::OtherFocusReason); // the page stayed
        return;
    }
    const QPointer<QWidget> before = returnFocus_.take(top);
    if (before && top->isAncestorOf(before) && before->isVisibleTo(top) && before->isEnabled()) {
        before->setFocus(Qt::OtherFocusReason); // shown again: the keyboard goes on where it left
        return;
    }
    focusFirstIn(top);
}

void DetailColumn::focusFirstIn(QWidget* page) {
    if (page->focusPolicy() & Qt::TabFocus) {
        page->setFocus(Qt::TabFocusReason);
        return;
    }
    for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        if (page->isAncestorOf(w) && w->isVisibleTo(page) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

std::optional<QString> DetailColumn::title() const {
    if (!pushed_.empty()) {
        return NavigationPath::title(shownPath_.values().last());
    }
    return route_.title;
}
