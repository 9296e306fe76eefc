/*
 * Shows the catalog's scripts as rows in a scroll area, or a page with a hint, and switches
 * between the two in a stacked widget. refresh does the updating: it runs at the end of the
 * constructor and again on each scriptsChanged, matches the existing rows to the scripts by id,
 * then sets the order, the tab chain and the visible page. Clicks inside a row go to the catalog;
 * the console button only posts a notification, so the page needs no link to the console window.
 */
#include "scripting/views/ScriptsView.h"

#include "scripting/ScriptCatalog.h"
#include "scripting/views/ScriptReferenceWindow.h"
#include "scripting/views/ScriptRowView.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "shared/Paths.h"
#include "ui/Divider.h"
#include "ui/PlainText.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "ui/ToggleSwitch.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QPushButton* makeOpenFolderButton(QWidget* parent) {
    auto* button = new QPushButton(QStringLiteral("Open Scripts Folder"), parent);
    QObject::connect(button, &QPushButton::clicked, button, [] { ScriptsView::openScriptsFolder(); });
    return button;
}

} // namespace

ScriptsView::ScriptsView(ScriptCatalog* catalog, QWidget* parent) : QWidget(parent), catalog_(catalog) {
    setObjectName(QStringLiteral("ScriptsView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    content_ = new QStackedWidget(this);
    empty_ = makeEmptyState();
    list_ = makeList();
    content_->addWidget(empty_);
    content_->addWidget(list_);
    layout->addWidget(content_, 1);
    layout->addWidget(new Divider(Qt::Horizontal, this));
    layout->addLayout(makeBar());
    if (catalog_) {
        connect(catalog_, &ScriptCatalog::scriptsChanged, this, &ScriptsView::refresh);
    }
    // refresh uses rowsLayout_, both pages and the three bar buttons, so they must all exist by
    // now.
    refresh();
}

void ScriptsView::openScriptsFolder() {
    QDesktopServices::openUrl(QUrl::fromLocalFile(Paths::scriptsDirectory()));
}

QWidget* ScriptsView::makeEmptyState() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("scriptsEmpty"));
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(16);
    layout->addStretch(1);
    auto* symbol = new QLabel(page);
    Symbols::apply(symbol, QStringLiteral("applescript"), 48, Theme::secondary(palette()));
    layout->addWidget(symbol, 0, Qt::AlignHCenter);
    QLabel* heading = PlainText::label(QStringLiteral("No Scripts"), page);
    heading->setFont(Theme::font(Theme::TextStyle::title2));
    Theme::useSecondaryText(heading);
    layout->addWidget(heading, 0, Qt::AlignHCenter);
    QLabel* hint = PlainText::label(QStringLiteral("Add .js files to the Scripts folder to get started."), page);
    hint->setFont(Theme::font(Theme::TextStyle::body));
    Theme::useTertiaryText(hint);
    layout->addWidget(hint, 0, Qt::AlignHCenter);
    layout->addWidget(makeOpenFolderButton(page), 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

QWidget* ScriptsView::makeList() {
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scriptsList"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Its rows take the focus; the list scrolls to the one focused.
    scroll->setFocusPolicy(Qt::NoFocus);
    // The rows widget follows the viewport's width; with the horizontal bar off, there would be no
    // bar to reach the end of a wider row.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rows = new QWidget(scroll);
    rowsLayout_ = new QVBoxLayout(rows);
    rowsLayout_->setContentsMargins(16, 8, 16, 8);
    rowsLayout_->setSpacing(4);
    // The stretch stays last and takes the spare height, so a few rows sit at the top instead of
    // spreading out.
    rowsLayout_->addStretch(1);
    scroll->setWidget(rows);
    return scroll;
}

QLayout* ScriptsView::makeBar() {
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 12, 12, 12);
    openFolder_ = makeOpenFolderButton(this);
    bar->addWidget(openFolder_);
    bar->addStretch(1);
    reference_ = new QPushButton(QStringLiteral("Script Reference"), this);
    connect(reference_, &QPushButton::clicked, this, &ScriptsView::showReference);
    bar->addWidget(reference_);
    console_ = new QPushButton(QStringLiteral("Script Console"), this);
    connect(console_, &QPushButton::clicked, this,
            [] { NotificationCenter::defaultCenter().post(Notifications::scriptConsoleToggle); });
    bar->addWidget(console_);
    return bar;
}

void ScriptsView::showReference() {
    // A QPointer turns null if the window is ever deleted, and the next call then makes a new one.
    // The page is its parent and deletes it at the end.
    if (!referenceWindow_) {
        referenceWindow_ = new ScriptReferenceWindow(this);
    }
    referenceWindow_->present();
}

ScriptReferenceWindow* ScriptsView::referenceWindow() const {
    return referenceWindow_;
}

bool ScriptsView::showsEmptyState() const {
    return content_->currentWidget() == empty_;
}

QList<ScriptRowView*> ScriptsView::rows() const {
    return rows_;
}

// Rows are kept by script, so a change of status or of the switch leaves the keyboard focus where it was.
void ScriptsView::refresh() {
    // catalog_ turns null when the catalog is destroyed, which gives an empty list here.
    const QList<ScriptMetadata> scripts = catalog_ ? catalog_->scripts() : QList<ScriptMetadata>();
    QHash<QUuid, ScriptRowView*> old;
    for (ScriptRowView* row : rows_) {
        old.insert(row->script().id, row);
        // Leaving the layout neither hides a row nor changes its parent, so a focused switch keeps
        // the focus until the row is put back.
        rowsLayout_->removeWidget(row);
    }
    rows_.clear();
    QWidget* holder = rowsLayout_->parentWidget();
    for (const ScriptMetadata& script : scripts) {
        // take returns null for an id with no row yet and removes the ones it finds, so what is
        // left in old after the loop are the rows of scripts now gone.
        ScriptRowView* row = old.take(script.id);
        if (row) {
            row->setScript(script);
        } else {
            row = new ScriptRowView(*catalog_, script, holder);
        }
        // rows_.size() is the number already placed: the first row goes to 0, the third to 2, each
        // before the closing stretch.
        rowsLayout_->insertWidget(int(rows_.size()), row);
        rows_.append(row);
    }
    for (ScriptRowView* gone : std::as_const(old)) {
        // Later: the row's own switch may be what changed the list.
        gone->hide();
        gone->deleteLater();
    }
    // New rows join the focus chain at its end: put it back in the order shown.
    QWidget* previous = nullptr;
    for (ScriptRowView* row : std::as_const(rows_)) {
        if (previous) {
            QWidget::setTabOrder(previous, row->enabledSwitch());
        }
        // With rows A and B the chain runs: A's switch, A's run button, B's switch, B's run
        // button, then the bar's three buttons. A hidden run button stays in the chain, but Tab
        // passes over it.
        QWidget::setTabOrder(row->enabledSwitch(), row->runButton());
        previous = row->runButton();
    }
    if (previous) {
        QWidget::setTabOrder(previous, openFolder_);
        QWidget::setTabOrder(openFolder_, reference_);
        QWidget::setTabOrder(reference_, console_);
    }
    content_->setCurrentWidget(scripts.isEmpty() ? empty_ : list_);
}
