#pragma once

#include "app/AppServices.h"
#include "ui/FocusRegions.h"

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
// widgets only; the window's state lives in ContentView. Tab runs sidebar → toolbar → page → side
// panel → control bar, whatever order the pages were built in.
class MainLayout : public QWidget {
    Q_OBJECT
public:
    static constexpr int sidebarMinimum = 200;
    static constexpr int sidebarIdeal = 220;
    static constexpr int sidebarMaximum = 300;
    static constexpr int searchFieldWidth = 240;
    static inline const QString searchPlaceholder = QStringLiteral("Search tracks, albums, artists...");

    // The keyboard regions, in Tab order.
    enum Region { sidebarRegion, toolbarRegion, pageRegion, sidePanelRegion, controlBarRegion };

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

    // The search pop-up floats over the page but belongs to the toolbar's region.
    void setSearchPopup(QWidget* popup);
    const FocusRegions& focusRegions() const { return regions_; }
    // F6 (Shift+F6 backwards): the sidebar, page, side panel and control bar in turn.
    bool focusNextRegion(bool forward);

protected:
    bool focusNextPrevChild(bool next) override;

private:
    void updateRegions();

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
    QWidget* toolbar_ = nullptr;
    QPointer<QWidget> searchPopup_;
    FocusRegions regions_;
};
