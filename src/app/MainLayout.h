#pragma once

#include "app/AppServices.h"

#include <QPointer>
#include <QWidget>

class DetailColumn;
class Sidebar;
class QHBoxLayout;
class QLabel;
class QSplitter;
class QToolButton;
class SearchTextField;
class SidePanel;

// The main face of a window: toolbar (back, page title, search), the sidebar and detail column
// side by side, the side panel on the right, and the control bar across the bottom. It holds the
// widgets only; the window's state lives in ContentView.
class MainLayout : public QWidget {
    Q_OBJECT
public:
    static constexpr int sidebarMinimum = 200;
    static constexpr int sidebarIdeal = 220;
    static constexpr int sidebarMaximum = 300;
    static constexpr int searchFieldWidth = 240;
    static inline const QString searchPlaceholder = QStringLiteral("Search tracks, albums, artists...");

    explicit MainLayout(const AppServices& services, QWidget* parent = nullptr);

    Sidebar* sidebar() const { return sidebar_; }
    DetailColumn* detailColumn() const { return detail_; }
    SidePanel* sidePanel() const { return sidePanel_; }
    SearchTextField* searchField() const { return search_; }
    QToolButton* backButton() const { return back_; }
    QLabel* titleLabel() const { return title_; }
    QSplitter* splitter() const { return splitter_; }
    // Where the player control bar goes.
    QWidget* controlBarSlot() const { return controlBar_; }

    void showTitle(const QString& title, bool canGoBack);
    // The top page's own toolbar field (null for none), placed before the search field; the one
    // shown before is hidden and handed back to its page, which deletes it.
    void setPageField(QWidget* field);
    QWidget* pageField() const { return pageField_; }

private:
    QWidget* buildToolbar();

    Sidebar* sidebar_;
    DetailColumn* detail_;
    SidePanel* sidePanel_;
    SearchTextField* search_ = nullptr;
    QToolButton* back_ = nullptr;
    QLabel* title_ = nullptr;
    QHBoxLayout* toolbarRow_ = nullptr;
    QPointer<QWidget> pageField_;
    QSplitter* splitter_;
    QWidget* controlBar_;
};
