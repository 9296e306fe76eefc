/*
 * Builds the home page once, as a scrolling column with the shuffle buttons, three album sections
 * and the invitation, and afterwards only fills and shows or hides those parts. Being shown starts
 * loadData, which has HomeSections::fetch run through delivery_ and hands the result to
 * applySections. That method is where the stored sections, the tiles and the visibility change
 * together, so they stay in step. The shuffle buttons work apart from this: they read their own
 * track lists when clicked and do not use the loaded sections.
 */
#include "views/library/HomeView.h"

#include "database/TrackDAO.h"
#include "ui/AccessibleFactory.h"
#include "ui/PlainText.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "ui/TileGridView.h"
#include "views/browse/AlbumGridItem.h"
#include "views/library/ShufflePlay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

QLabel* sectionHeader(const QString& title, QWidget* parent) {
    QLabel* label = PlainText::label(title, parent);
    label->setFont(Theme::font(Theme::TextStyle::title2, QFont::Bold));
    label->setContentsMargins(4, 0, 4, 0);
    AccessibleFactory::markHeading(label);
    return label;
}

QLabel* secondaryLabel(const QString& text, Theme::TextStyle style, QWidget* parent) {
    QLabel* label = PlainText::label(text, parent);
    label->setFont(Theme::font(style));
    Theme::useSecondaryText(label);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

// A heading over a grid of albums as tall as its tiles; the grid scrolls with the page.
QWidget* albumSection(const AppServices& services, const QString& title, TileGridView::Mode mode,
                      AlbumGridItem*& items, QWidget* parent) {
    auto* section = new QWidget(parent);
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(mode == TileGridView::Mode::row ? 12 : 24);
    layout->addWidget(sectionHeader(title, section));
    auto* grid = new TileGridView(section);
    grid->setAccessibleName(title);
    grid->setMode(mode);
    if (mode == TileGridView::Mode::row) {
        grid->setRowTileWidth(HomeView::recentTileWidth);
        // The current metrics are read, changed and written back so that only the margins differ;
        // this comes after the mode and tile width are set, so those settings are already in what
        // is read.
        TileGridView::Metrics metrics = grid->metrics();
        metrics.margins = QMargins(4, 0, 4, 2);
        grid->setMetrics(metrics);
    }
    // Handed back through the reference parameter, because the page later fills the section
    // through this object while it shows and hides the returned widget.
    items = new AlbumGridItem(services, grid);
    layout->addWidget(grid);
    // Starts hidden so that no heading stands over an empty grid; applySections shows the section
    // once it has albums.
    section->hide();
    return section;
}

} // namespace

HomeView::HomeView(const AppServices& services, QWidget* parent) : QWidget(parent), services_(services) {
    setObjectName(QStringLiteral("HomeView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setAccessibleName(QStringLiteral("Home"));
    // The content follows the width of the viewport, which together with the horizontal scroll bar
    // being off makes the page scroll vertically only.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll_);

    auto* content = new QWidget(scroll_);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(24);
    column->addWidget(buildShuffleRow(content));
    recentlyPlayedSection_ = albumSection(services_, QStringLiteral("Jump back in"), TileGridView::Mode::row,
                                          recentlyPlayedItems_, content);
    column->addWidget(recentlyPlayedSection_);
    recentSection_ = albumSection(services_, QStringLiteral("New Albums"), TileGridView::Mode::fitContent,
                                  recentItems_, content);
    column->addWidget(recentSection_);
    mostPlayedSection_ = albumSection(services_, QStringLiteral("Frequently Played"),
                                      TileGridView::Mode::fitContent, mostPlayedItems_, content);
    column->addWidget(mostPlayedSection_);
    invitation_ = buildInvitation(content);
    column->addWidget(invitation_);
    // Takes up the spare height, so a page with few sections keeps them at the top instead of
    // spreading them out.
    column->addStretch(1);
    scroll_->setWidget(content);
}

QWidget* HomeView::buildShuffleRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    shuffleAll_ = new QPushButton(QStringLiteral("Shuffle all"), row);
    shuffleAll_->setObjectName(QStringLiteral("shuffleAll"));
    connect(shuffleAll_, &QPushButton::clicked, this, &HomeView::shuffleAll);
    shuffleFavorites_ = new QPushButton(QStringLiteral("Shuffle favorites"), row);
    shuffleFavorites_->setObjectName(QStringLiteral("shuffleFavorites"));
    connect(shuffleFavorites_, &QPushButton::clicked, this, &HomeView::shuffleFavorites);
    layout->addWidget(shuffleAll_);
    layout->addWidget(shuffleFavorites_);
    layout->addStretch(1);
    return row;
}

QWidget* HomeView::buildInvitation(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("invitation"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 60, 0, 0);
    layout->setSpacing(12);
    auto* icon = new QLabel(box);
    Symbols::apply(icon, QStringLiteral("music.note.house"), 48, Theme::secondary(palette()));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addWidget(
        secondaryLabel(QStringLiteral("Your library is waiting"), Theme::TextStyle::headline, box));
    layout->addWidget(
        secondaryLabel(QStringLiteral("Start playing music to see your listening activity here"),
                       Theme::TextStyle::subheadline, box));
    return box;
}

void HomeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; only a show made by the program itself reads the rows again.
    if (!event->spontaneous()) {
        loadData();
    }
}

void HomeView::loadData() {
    isLoading_ = true;
    // The pointer is copied out so that the work handed to delivery_ captures the database alone
    // and never reads the page's members; only the second function, which receives the result,
    // touches the page.
    DatabaseManager* db = services_.database;
    delivery_.run([db] { return HomeSections::fetch(*db); },
                  [this](HomeSections sections) { applySections(std::move(sections)); });
}

// Tiles are set before their sections are shown, so a section does not appear with the albums of
// the previous load. A row that has become empty since then is hidden again, and the invitation
// appears only when all three rows are empty: one recently added album is enough to hide it.
void HomeView::applySections(HomeSections sections) {
    isLoading_ = false;
    sections_ = std::move(sections);
    recentlyPlayedItems_->setAlbums(sections_.recentlyPlayed);
    recentItems_->setAlbums(sections_.recent);
    mostPlayedItems_->setAlbums(sections_.mostPlayed);
    recentlyPlayedSection_->setVisible(!sections_.recentlyPlayed.isEmpty());
    recentSection_->setVisible(!sections_.recent.isEmpty());
    mostPlayedSection_->setVisible(!sections_.mostPlayed.isEmpty());
    invitation_->setVisible(sections_.isEmpty());
}

// The tracks are read within this call, not through delivery_, so the caller waits for the whole
// list. If the queue, the player or the database is absent the click does nothing.
void HomeView::shuffleAll() {
    if (services_.queue && services_.player && services_.database) {
        ShufflePlay::play(*services_.queue, *services_.player,
                          TrackDAO(*services_.database).getAllTracks(std::nullopt, 0, TrackSortOrder::album));
    }
}

void HomeView::shuffleFavorites() {
    if (services_.queue && services_.player && services_.database) {
        ShufflePlay::play(*services_.queue, *services_.player,
                          TrackDAO(*services_.database).getFavoriteTracks());
    }
}
