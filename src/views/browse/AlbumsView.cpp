/*
 * Holds the albums read from the database and rebuilds the page from them. Loading and choosing an
 * order both end in refresh, which sorts, groups where the order has sections, and updates the
 * tiles, the jump index and the empty hint. Showing the page or a library update reads the
 * database, while a new order only sorts again what is in memory. Jumping to a letter passes an
 * index in sections_ to the grid, so the two are always set together.
 */
#include "views/browse/AlbumsView.h"

#include "database/AlbumDAO.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "ui/EmptyStateView.h"
#include "ui/SectionIndexView.h"
#include "ui/TileGridView.h"
#include "views/browse/AlbumGridItem.h"

#include <QComboBox>
#include <QScrollBar>
#include <QShowEvent>

namespace {

QStringList sortTitles() {
    QStringList titles;
    for (AlbumSortOrder::Case order : AlbumSortOrder::allCases()) {
        titles << AlbumSortOrder::displayName(order);
    }
    return titles;
}

} // namespace

AlbumsView::AlbumsView(const AppServices& services, QWidget* parent)
    : GridPageFrame(QStringLiteral("Albums"), sortTitles(), 170, QStringLiteral("square.stack"),
                    QStringLiteral("No Albums Yet"), parent),
      services_(services), tiles_(new AlbumGridItem(services, grid())) {
    setObjectName(QStringLiteral("AlbumsView"));
    connect(sortPicker(), &QComboBox::currentIndexChanged, this, [this](int index) {
        // A combo box reports -1 when nothing is selected. Other indexes are positions in
        // allCases(), so index 2 means year.
        if (index >= 0 && index < AlbumSortOrder::allCases().size()) {
            setSortOrder(AlbumSortOrder::allCases().at(index));
        }
    });
    sectionIndex()->setOnSelect([this](const QString& letter) { setScrollTarget(letter); });
    NotificationCenter::defaultCenter().addObserver(this, Notifications::libraryDidUpdate,
                                                    [this](const Notification&) { loadAlbums(); });
    // No albums have been read at this point, so the page starts with the empty hint until a load
    // finds some.
    refresh();
}

AlbumsView::~AlbumsView() {
    // The observer's callback captures this and must not be called once the view is gone.
    NotificationCenter::defaultCenter().removeObservers(this);
}

void AlbumsView::showEvent(QShowEvent* event) {
    GridPageFrame::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; they do not read the database again.
    if (!event->spontaneous()) {
        loadAlbums();
    }
}

void AlbumsView::loadAlbums() {
    allAlbums_ = services_.database ? AlbumDAO(*services_.database).getAllAlbums() : QList<Album>();
    refresh();
}

void AlbumsView::setSortOrder(AlbumSortOrder::Case order) {
    // Setting the picker below emits currentIndexChanged, which calls this method again.
    // sortOrder_ already has the new value by then, so the nested call ends here.
    if (order == sortOrder_) {
        return;
    }
    sortOrder_ = order;
    sortPicker()->setCurrentIndex(int(AlbumSortOrder::allCases().indexOf(order)));
    refresh();
    grid()->verticalScrollBar()->setValue(0);
}

const QList<Album>& AlbumsView::displayedAlbums() const {
    return tiles_->albums();
}

void AlbumsView::refresh() {
    const QList<Album> sorted = AlbumsPageModel::sortedAlbums(allAlbums_, sortOrder_);
    const bool withSections = AlbumsPageModel::showsSections(sortOrder_);
    if (withSections) {
        sections_ = AlbumsPageModel::sections(sorted, sortOrder_);
        QList<Album> rows;
        QList<TileGridView::Section> grid;
        flattenSections(sections_, rows, grid);
        tiles_->setAlbums(rows, grid);
    } else {
        // Leftover sections would keep their letters in the index and give setScrollTarget
        // positions that the ungrouped grid does not have.
        sections_.clear();
        tiles_->setAlbums(sorted);
    }
    sectionIndex()->setAvailableLetters(lettersOf(sections_));
    sectionIndex()->setVisible(withSections);
    emptyState()->setVisible(allAlbums_.isEmpty());
}

void AlbumsView::setScrollTarget(const std::optional<QString>& letter) {
    scrollTarget_ = letter;
    if (!letter) {
        return;
    }
    for (qsizetype i = 0; i < sections_.size(); ++i) {
        if (sections_.at(i).letter == *letter) {
            grid()->scrollToSection(int(i));
            break;
        }
    }
    scrollTarget_.reset();
}
