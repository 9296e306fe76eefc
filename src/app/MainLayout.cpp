/*
 * Lays out the window's content from top to bottom: the toolbar, a row with the sidebar, detail
 * column and side panel, a divider, and the control bar. The toolbar's title, back button and page
 * field are changed later through the setters, while keyboard focus moves through a region list
 * that is built once all the parts exist and again when the search popup changes.
 */
#include "app/MainLayout.h"

#include "app/DetailColumn.h"
#include "app/SidePanel.h"
#include "app/sidebar/Sidebar.h"
#include "ui/Divider.h"
#include "ui/PlainText.h"
#include "ui/SearchTextField.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

MainLayout::MainLayout(const AppServices& services, QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true); // the tint is drawn through the window colour
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildToolbar());

    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    splitter_ = new QSplitter(Qt::Horizontal, this);
    // Dragging the handle stops at a child's minimum width instead of folding it away to nothing.
    splitter_->setChildrenCollapsible(false);
    sidebar_ = new Sidebar(services, splitter_);
    sidebar_->setMinimumWidth(sidebarMinimum);
    sidebar_->setMaximumWidth(sidebarMaximum);
    detail_ = new DetailColumn(splitter_);
    splitter_->addWidget(sidebar_);
    splitter_->addWidget(detail_);
    // With factors 0 and 1, extra window width goes to the detail column and the sidebar keeps its
    // width, within its minimum and maximum.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({sidebarIdeal, 1000});
    row->addWidget(splitter_, 1);
    // Placed beside the splitter, not in it, so the panel has no drag handle and takes its width
    // from the sidebar and detail column together.
    sidePanel_ = new SidePanel(this);
    row->addWidget(sidePanel_);
    column->addLayout(row, 1);

    column->addWidget(new Divider(Qt::Horizontal, this));
    controlBar_ = new QWidget(this);
    controlBar_->setObjectName(QStringLiteral("controlBarSlot"));
    auto* controlLayout = new QHBoxLayout(controlBar_);
    controlLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(controlBar_);
    updateRegions();
}

// Passes the complete list each time. The toolbar and the search popup share one entry, so focus
// treats them as a single region.
void MainLayout::updateRegions() {
    regions_.setRegions({{sidebar_}, {toolbar_, searchPopup_}, {detail_}, {sidePanel_}, {controlBar_}});
}

void MainLayout::setSearchPopup(QWidget* popup) {
    searchPopup_ = popup;
    updateRegions();
}

// Qt calls this for Tab (next is true) and Shift+Tab (false). Its own focus chain is used only
// when the regions report that they did not move the focus.
bool MainLayout::focusNextPrevChild(bool next) {
    return regions_.focusNext(next) || QWidget::focusNextPrevChild(next);
}

// The toolbar is not among the stops here; it is reached by Tab.
bool MainLayout::focusNextRegion(bool forward) {
    return regions_.focusNextRegion({sidebarRegion, pageRegion, sidePanelRegion, controlBarRegion}, forward);
}

QWidget* MainLayout::buildToolbar() {
    auto* bar = new QWidget(this);
    toolbar_ = bar;
    bar->setObjectName(QStringLiteral("toolbar"));
    auto* layout = new QHBoxLayout(bar);
    toolbarRow_ = layout;
    layout->setContentsMargins(8, 6, 12, 6);
    layout->setSpacing(6);
    back_ = new QToolButton(bar);
    back_->setObjectName(QStringLiteral("back"));
    back_->setAutoRaise(true);
    back_->setToolTip(QStringLiteral("Back"));
    back_->setAccessibleName(back_->toolTip());
    Symbols::apply(back_, QStringLiteral("chevron.left"), palette().color(QPalette::WindowText));
    // Hidden explicitly, or it would appear with the toolbar; showTitle reveals it when there is a
    // page to go back to.
    back_->hide();
    layout->addWidget(back_);
    title_ = PlainText::label(QString(), bar);
    title_->setObjectName(QStringLiteral("pageTitle"));
    title_->setFont(Theme::font(Theme::TextStyle::headline));
    layout->addWidget(title_);
    layout->addStretch(1);
    search_ = new SearchTextField(searchPlaceholder, bar);
    search_->setFixedWidth(searchFieldWidth);
    layout->addWidget(search_);
    return bar;
}

void MainLayout::setPageField(QWidget* field) {
    if (field == pageField_) {
        return;
    }
    if (pageField_) {
        // Leaving the layout does not hide a widget or change its parent, so without hide() the
        // old field would stay visible over the toolbar.
        toolbarRow_->removeWidget(pageField_);
        pageField_->hide();
    }
    pageField_ = field;
    if (field) {
        // Inserting at the search field's index puts the page field just before it, after the
        // stretch: with search at 3, the field takes 3 and search moves to 4.
        toolbarRow_->insertWidget(toolbarRow_->indexOf(search_), field);
        field->show();
    }
}

void MainLayout::showTitle(const QString& title, bool canGoBack) {
    title_->setText(title);
    back_->setVisible(canGoBack);
}
