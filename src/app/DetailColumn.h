#pragma once

#include "app/AppServices.h"
#include "app/DetailRoute.h"
#include "app/NavigationPath.h"

#include <QHash>
#include <QPointer>
#include <QStackedWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

// The detail column: the routed page at the bottom, the pushed album and artist pages over it.
// The page on top is the one shown.
class DetailColumn : public QStackedWidget {
    Q_OBJECT
public:
    using PageBuilder = std::function<QWidget*(const DetailRoute& route)>;

    explicit DetailColumn(QWidget* parent = nullptr);

    // The managers the pages are built with; without a database the pages stay placeholders.
    void setServices(const AppServices& services) { services_ = services; }
    // The window's own builder of one kind of page (one that needs the window's state); other
    // pages are built here.
    void setPageBuilder(DetailRoute::Page page, PageBuilder builder);
    // How a page moves the window's selection (a deleted playlist's page goes to Artists).
    void setSelect(std::function<void(const SidebarItem&)> select) { select_ = std::move(select); }

    // Builds a new routed page when the kind of page or its identity changed; keeps it otherwise.
    void showRoute(const DetailRoute& route);
    // Adds or removes pushed pages until they match the path.
    void showPath(const NavigationPath& path);

    const DetailRoute& route() const { return route_; }
    QWidget* routedPage() const { return routed_; }
    QWidget* topPage() const { return currentWidget(); }
    // The title of the page on top; none for the no-selection text.
    std::optional<QString> title() const;

private:
    QWidget* buildPage(const DetailRoute& route) const;
    QWidget* buildPlaylistPage(const DetailRoute& route) const;
    QWidget* buildPushedPage(const NavigationPath::Value& value) const;
    // The widget in the column that had the keyboard focus, now held by the column; null if none.
    QWidget* holdFocus();
    // Shows the top page and gives it the held focus: back to `focused` when its page stayed, to
    // where the focus was when the page was covered when it is shown again, to the page's first Tab
    // stop otherwise.
    void showTop(QWidget* focused);
    void focusFirstIn(QWidget* page);

    AppServices services_;
    DetailRoute route_;
    bool hasRoute_ = false;
    QWidget* routed_ = nullptr;
    NavigationPath shownPath_;
    std::vector<QWidget*> pushed_;
    // The focused widget of each page covered by a pushed page while it had the keyboard.
    QHash<QWidget*, QPointer<QWidget>> returnFocus_;
    std::map<DetailRoute::Page, PageBuilder> builders_;
    std::function<void(const SidebarItem&)> select_;
};
