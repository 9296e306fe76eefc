/*
 * Holds the artists as read from the database and derives everything shown from them.
 * loadArtists() replaces the list, and refresh() sorts and groups it, then updates the tiles, the
 * letter index and the empty state together. A new sort order only refreshes and does not read
 * again.
 */
#include "views/browse/ArtistsView.h"

#include "database/ArtistDAO.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "ui/EmptyStateView.h"
#include "ui/SectionIndexView.h"
#include "ui/TileGridView.h"
#include "views/browse/ArtistGridItem.h"

#include <QComboBox>
#include <QShowEvent>

namespace {

// The titles follow allCases(), so a picker index is also an index into that list.
QStringList sortTitles() {
    QStringList titles;
    for (ArtistSortOrder::Case order : ArtistSortOrder::allCases()) {
        titles << ArtistSortOrder::title(order);
    }
    return titles;
}

} // namespace

ArtistsView::ArtistsView(const AppServices& services, QWidget* parent)
    : GridPageFrame(QStringLiteral("Artists"), sortTitles(), 150, QStringLiteral("person.2"),
                    QStringLiteral("No Artists Yet"), parent),
      services_(services), tiles_(new ArtistGridItem(services, grid())) {
    setObjectName(QStringLiteral("ArtistsView"));
    connect(sortPicker(), &QComboBox::currentIndexChanged, this, [this](int index) {
        // A combo box reports -1 when nothing is selected.
        if (index >= 0 && index < ArtistSortOrder::allCases().size()) {
            setSortOrder(ArtistSortOrder::allCases().at(index));
        }
    });
    sectionIndex()->setOnSelect([this](const QString& letter) { setScrollTarget(letter); });
    NotificationCenter::defaultCenter().addObserver(this, Notifications::libraryDidUpdate,
                                                    [this](const Notification&) { loadArtists(); });
    // Nothing has been read yet, so this sets up the empty page; the artists come with the first
    // show or library update.
    refresh();
}

ArtistsView::~ArtistsView() {
    NotificationCenter::defaultCenter().removeObservers(this);
}

void ArtistsView::showEvent(QShowEvent* event) {
    GridPageFrame::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored, and do not cause a new read.
    if (!event->spontaneous()) {
        loadArtists();
    }
}

void ArtistsView::loadArtists() {
    allArtists_ = services_.database ? ArtistDAO(*services_.database).getAllArtists() : QList<Artist>();
    refresh();
}

void ArtistsView::setSortOrder(ArtistSortOrder::Case order) {
    if (order == sortOrder_) {
        return;
    }
    // Stored before the picker moves, because setCurrentIndex() emits the change signal that calls
    // this method again. The check above then ends that inner call, and the page refreshes once.
    sortOrder_ = order;
    sortPicker()->setCurrentIndex(int(ArtistSortOrder::allCases().indexOf(order)));
    refresh();
}

const QList<Artist>& ArtistsView::displayedArtists() const {
    return tiles_->artists();
}

void ArtistsView::refresh() {
    sections_ = ArtistsPageModel::sections(ArtistsPageModel::sortedArtists(allArtists_, sortOrder_));
    QList<Artist> rows;
    QList<TileGridView::Section> grid;
    flattenSections(sections_, rows, grid);
    // Rows and grid come from the same sections_, so tile indexes, section numbers and artists
    // agree; replace them only together.
    tiles_->setArtists(rows, grid);
    sectionIndex()->setAvailableLetters(lettersOf(sections_));
    emptyState()->setVisible(allArtists_.isEmpty());
}

void ArtistsView::setScrollTarget(const std::optional<QString>& letter) {
    scrollTarget_ = letter;
    if (!letter) {
        return;
    }
    // The position in sections_ serves as the grid's section number. A letter without a section
    // scrolls nowhere.
    for (qsizetype i = 0; i < sections_.size(); ++i) {
        if (sections_.at(i).letter == *letter) {
            grid()->scrollToSection(int(i));
            break;
        }
    }
    // The target is cleared whether or not the letter was found, so it is set only during the
    // call.
    scrollTarget_.reset();
}
