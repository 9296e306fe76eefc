#include "views/browse/GridPageFrame.h"

#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "ui/EmptyStateView.h"
#include "ui/SectionIndexView.h"
#include "ui/Theme.h"
#include "ui/TileGridView.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {
constexpr int kHeaderPadding = 16;
}

GridPageFrame::GridPageFrame(const QString& title, const QStringList& sortTitles, int pickerWidth,
                             const QString& emptySymbol, const QString& emptyHeading, QWidget* parent)
    : QWidget(parent) {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(kHeaderPadding, kHeaderPadding, kHeaderPadding, kHeaderPadding);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("pageTitle"));
    heading->setFont(Theme::font(Theme::TextStyle::largeTitle, QFont::Bold));
    header->addWidget(heading);
    header->addStretch(1);
    auto* picker = new QWidget(this);
    picker->setFixedWidth(pickerWidth);
    auto* pickerRow = new QHBoxLayout(picker);
    pickerRow->setContentsMargins(0, 0, 0, 0);
    auto* sortLabel = new QLabel(QStringLiteral("Sort"), picker);
    picker_ = new QComboBox(picker);
    picker_->setObjectName(QStringLiteral("sortPicker"));
    picker_->setAccessibleName(QStringLiteral("Sort"));
    picker_->addItems(sortTitles);
    sortLabel->setBuddy(picker_);
    pickerRow->addWidget(sortLabel);
    pickerRow->addWidget(picker_, 1);
    header->addWidget(picker);
    page->addLayout(header);

    // One cell holds the grid, the empty state over it and the index over its trailing edge.
    auto* body = new QGridLayout;
    body->setContentsMargins(0, 0, 0, 0);
    grid_ = new TileGridView(this);
    grid_->setAccessibleName(title);
    body->addWidget(grid_, 0, 0);
    empty_ = new EmptyStateView(emptySymbol, emptyHeading, this);
    empty_->setAttribute(Qt::WA_TransparentForMouseEvents);
    body->addWidget(empty_, 0, 0);
    page->addLayout(body, 1);
    index_ = new SectionIndexView(this);
    index_->raise();
    // The viewport shrinks when the scroll bar shows: the index follows its trailing edge.
    grid_->viewport()->installEventFilter(this);
    grid_->installEventFilter(this);
    connect(picker_, &QComboBox::currentIndexChanged, this, [this](int index) { sortChosen(index); });
    // A scan posts an update per batch; a page out of sight reads again when it is shown anyway.
    NotificationCenter::defaultCenter().addObserver(this, Notifications::libraryDidUpdate, [this](const Notification&) {
        if (isVisible()) {
            reload();
        }
    });
}

GridPageFrame::~GridPageFrame() {
    NotificationCenter::defaultCenter().removeObservers(this);
}

// A window restored from the panel sends a spontaneous show: that is no new visit of the page.
void GridPageFrame::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        reload();
    }
}

bool GridPageFrame::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == grid_ || watched == grid_->viewport()) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show)) {
        placeIndex();
    }
    return QWidget::eventFilter(watched, event);
}

void GridPageFrame::placeIndex() {
    const QSize size = index_->sizeHint();
    const QRect viewport(grid_->viewport()->mapTo(this, QPoint(0, 0)), grid_->viewport()->size());
    index_->setGeometry(viewport.right() + 1 - size.width(),
                        viewport.top() + (viewport.height() - size.height()) / 2, size.width(),
                        size.height());
}
