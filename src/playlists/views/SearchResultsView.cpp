/*
 * Turns the state of the search manager into one page inside the scroll area. The manager's
 * signals lead to rebuild, which picks the state, has one of three builders make a complete new
 * page and swaps it for the old one. Nothing is patched in place, so the builders read the
 * manager's current results each time and keep no copy of them here. The results page stacks up to
 * three sections, each a header over a track list or a tile grid.
 */
#include "playlists/views/SearchResultsView.h"

#include "playlists/SearchManager.h"
#include "playlists/views/SearchArtistGridItem.h"
#include "playlists/views/SearchTrackList.h"
#include "ui/Spinner.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "ui/TileGridView.h"
#include "views/browse/AlbumGridItem.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Shared by the searching and results pages, so their content starts at the same inset; the empty
// page sets its own margins.
constexpr int pageMargin = 20;

// Plain text format keeps Qt from guessing that a value with angle brackets is rich text. The
// secondary colour is applied only on request, so headings keep the normal one.
QLabel* text(const QString& value, Theme::TextStyle style, bool secondary, QWidget* parent,
             QFont::Weight weight = QFont::Normal) {
    auto* label = new QLabel(value, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::font(style, weight));
    if (secondary) {
        Theme::useSecondaryText(label);
    }
    return label;
}

// The grids sit inside a page that already has its own margins, so theirs are set to zero;
// otherwise the tiles would be indented further than the section header above them.
TileGridView* fittedGrid(QWidget* parent) {
    auto* grid = new TileGridView(parent);
    grid->setMode(TileGridView::Mode::fitContent);
    TileGridView::Metrics metrics;
    metrics.margins = QMargins(0, 0, 0, 0);
    grid->setMetrics(metrics);
    return grid;
}

} // namespace

// The search manager is held by reference and must outlive the view, while the services are copied
// into the view.
SearchResultsView::SearchResultsView(SearchManager& search, const AppServices& services, QWidget* parent)
    : QScrollArea(parent), search_(search), services_(services) {
    setObjectName(QStringLiteral("SearchResultsView"));
    setWindowTitle(QStringLiteral("Search Results"));
    setFrameShape(QFrame::NoFrame);
    // The page is resized to the width of the viewport. With the horizontal bar switched off,
    // anything wider would be cut off, so the content has to fit or elide.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes straight to the sections, which scroll themselves into view.
    setFocusPolicy(Qt::NoFocus);
    connect(&search_, &SearchManager::isSearchingChanged, this, &SearchResultsView::rebuild);
    // Both signals run the same full rebuild, which asks the manager for its state instead of
    // trusting the signal, so the order in which they arrive does not decide what is shown in the
    // end.
    connect(&search_, &SearchManager::searchResultsChanged, this, &SearchResultsView::rebuild);
    // The empty state's wording depends on whether there is any text.
    connect(&search_, &SearchManager::searchTextChanged, this, [this] {
        if (state_ == State::empty) {
            rebuild();
        }
    });
    // A view opened after a search has finished gets no signal for it, so the first page is built
    // here.
    rebuild();
}

// A running search is tested first, so results the manager may still hold from before are not
// shown while the new ones are awaited.
void SearchResultsView::rebuild() {
    if (search_.isSearching()) {
        state_ = State::searching;
    } else if (search_.searchResults().isEmpty()) {
        state_ = State::empty;
    } else {
        state_ = State::results;
    }
    // The page is made without a parent because setWidget below takes ownership of it. state_ is
    // already set here, so it matches the page being built.
    QWidget* page = state_ == State::searching ? searchingState()
                    : state_ == State::empty   ? emptyState()
                                               : resultsState();
    // A new list rebuilds rows and tiles afresh; the old ones go once the current event is done.
    if (QWidget* old = takeWidget()) {
        // setWidget would delete the current page at once. takeWidget hands it over instead, so a
        // row or tile that is still handling an event is not destroyed under it. Hiding keeps the
        // page, now without a parent, from appearing as a window of its own. On the first call
        // there is no old page and this is skipped.
        old->hide();
        old->deleteLater();
    }
    setWidget(page);
    content_ = page;
}

// The stretches on both sides keep the spinner and its label together in the middle of the row.
QWidget* SearchResultsView::searchingState() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("searchingState"));
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(pageMargin, pageMargin, pageMargin, pageMargin);
    row->addStretch(1);
    row->addWidget(new Spinner(Spinner::Size::regular, page));
    row->addWidget(text(QStringLiteral("Searching..."), Theme::TextStyle::body, true, page));
    row->addStretch(1);
    return page;
}

QWidget* SearchResultsView::emptyState() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("emptyState"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 100, 0, 0);
    column->setSpacing(16);
    auto* glass = new QLabel(page);
    Symbols::apply(glass, QStringLiteral("magnifyingglass"), 48, Theme::secondary(palette()));
    column->addWidget(glass, 0, Qt::AlignHCenter);
    // As typed: a text of blanks is a search that found nothing, not a missing term.
    if (search_.searchText().isEmpty()) {
        column->addWidget(text(QStringLiteral("Enter a search term"), Theme::TextStyle::title3, true, page),
                          0, Qt::AlignHCenter);
    } else {
        column->addWidget(text(QStringLiteral("No results found"), Theme::TextStyle::title3, true, page), 0,
                          Qt::AlignHCenter);
        column->addWidget(text(QStringLiteral("Try searching for a track, album, or artist"),
                               Theme::TextStyle::subheadline, true, page),
                          0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return page;
}

// Sections without matches are left out together with their header. With 3 tracks, no albums and 2
// artists the page shows "Tracks (3)" and then "Artists (2)".
QWidget* SearchResultsView::resultsState() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("resultsState"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(pageMargin, pageMargin, pageMargin, pageMargin);
    column->setSpacing(24);
    const SearchResults& results = search_.searchResults();
    if (!results.tracks.isEmpty()) {
        column->addWidget(section(QStringLiteral("music.note"), QStringLiteral("Tracks"),
                                  results.tracks.size(), trackList(page), page));
    }
    if (!results.albums.isEmpty()) {
        column->addWidget(section(QStringLiteral("opticaldisc.fill"), QStringLiteral("Albums"),
                                  results.albums.size(), albumGrid(page), page));
    }
    if (!results.artists.isEmpty()) {
        column->addWidget(section(QStringLiteral("person.fill"), QStringLiteral("Artists"),
                                  results.artists.size(), artistGrid(page), page));
    }
    // The page is stretched to at least the height of the viewport, and this spacer takes the
    // surplus so that short results stay at the top.
    column->addStretch(1);
    return page;
}

// The content can be any widget, so the caller passes the count for the header.
QWidget* SearchResultsView::section(const QString& symbol, const QString& title, qsizetype count,
                                    QWidget* content, QWidget* parent) {
    auto* box = new QWidget(parent);
    // The object name comes from the title: "Tracks" gives "tracksSection".
    box->setObjectName(title.toLower() + QStringLiteral("Section"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    auto* icon = new QLabel(box);
    Symbols::apply(icon, symbol, Theme::pixelSize(Theme::TextStyle::title3),
                   palette().color(QPalette::WindowText));
    header->addWidget(icon);
    QLabel* titleLabel = text(title, Theme::TextStyle::title2, false, box, QFont::DemiBold);
    titleLabel->setObjectName(QStringLiteral("sectionTitle"));
    header->addWidget(titleLabel);
    QLabel* countLabel = text(QStringLiteral("(") + QString::number(count) + QStringLiteral(")"),
                              Theme::TextStyle::title3, true, box);
    countLabel->setObjectName(QStringLiteral("sectionCount"));
    header->addWidget(countLabel);
    header->addStretch(1);
    column->addLayout(header);
    // The content was created as a child of the page. It moves into the box, so header and content
    // live and die together.
    content->setParent(box);
    column->addWidget(content);
    return box;
}

// Each row keeps its own copy of its track, so the list does not point into the manager's results
// once it is built.
QWidget* SearchResultsView::trackList(QWidget* parent) {
    return new SearchTrackList(search_.searchResults().tracks, services_, parent);
}

// Only the grid is returned; the item that fills it is constructed on the grid and not kept here.
QWidget* SearchResultsView::albumGrid(QWidget* parent) {
    TileGridView* grid = fittedGrid(parent);
    grid->setObjectName(QStringLiteral("albumGrid"));
    auto* albums = new AlbumGridItem(services_, grid);
    albums->setAlbums(search_.searchResults().albums);
    return grid;
}

QWidget* SearchResultsView::artistGrid(QWidget* parent) {
    TileGridView* grid = fittedGrid(parent);
    grid->setObjectName(QStringLiteral("artistGrid"));
    auto* artists = new SearchArtistGridItem(services_, grid);
    artists->setArtists(search_.searchResults().artists);
    return grid;
}
