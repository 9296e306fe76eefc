/*
 * Builds a scrolling page of listening statistics for one period and refills it when an answer
 * comes back. The constructor lays out the frame once and keeps pointers to the labels, cards and
 * heatmap it will fill later. Showing the page or choosing another period leads to loadStats,
 * which veils the page and hands the reader to a background task. The result returns to apply,
 * which stores it in stats_ and draws from there. The contents of the three top cards are deleted
 * and rebuilt each time, while the widgets around them stay.
 */
#include "views/library/StatsView.h"

#include "database/ArtistDAO.h"
#include "database/StatsDAO.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "ui/CardFrame.h"
#include "ui/FlowLayout.h"
#include "ui/PaletteFollower.h"
#include "ui/PlainText.h"
#include "ui/SegmentedControl.h"
#include "ui/Spinner.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "views/library/ActivityHeatmapGrid.h"
#include "views/library/GenreDonutChart.h"
#include "views/library/StatsTopLists.h"
#include "views/player/NowPlayingView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace {

// A load may bring up to topLimit (10) albums, but with 10 in the list the last two get no tile.
constexpr int maxAlbumTiles = 8;
// This cuts the rows alone: with seven genres the ring is given all seven and the list below shows
// the first five.
constexpr int maxGenreRows = 5;

QLabel* headline(const QString& text, QWidget* parent) {
    QLabel* label = PlainText::label(text, parent);
    label->setFont(Theme::font(Theme::TextStyle::headline));
    return label;
}

// Takes the colours for levels 0 to 4 from the heatmap grid's own levelColor instead of keeping a
// second table here, so a change of colours there reaches the legend too.
QWidget* legendRow(QWidget* parent) {
    auto* legend = new QWidget(parent);
    legend->setObjectName(QStringLiteral("heatmapLegend"));
    auto* row = new QHBoxLayout(legend);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    const auto caption = [legend](const QString& text) {
        QLabel* label = PlainText::label(text, legend);
        label->setFont(Theme::font(Theme::TextStyle::caption2));
        Theme::useSecondaryText(label);
        return label;
    };
    row->addWidget(caption(QStringLiteral("Less")));
    for (int level = 0; level <= 4; ++level) {
        auto* square = new QLabel(legend);
        square->setFixedSize(10, 10);
        QPixmap pixmap(10, 10);
        // A new QPixmap holds undefined pixels. Without this fill they would show in the corners
        // outside the rounded square.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ActivityHeatmapGrid::levelColor(level, legend->palette()));
        painter.drawRoundedRect(QRectF(0, 0, 10, 10), 2, 2);
        // The painter must let go of the pixmap before the label takes its copy.
        painter.end();
        square->setPixmap(pixmap);
        row->addWidget(square);
    }
    row->addWidget(caption(QStringLiteral("More")));
    return legend;
}

} // namespace

// The order matters: scroll_ is set before buildContent, which uses it as the parent of the page,
// and both the page and the overlay exist before apply fills them. No statistics are read here;
// the first load waits for showEvent.
StatsView::StatsView(const AppServices& services, QWidget* parent)
    : QWidget(parent), services_(services), reader_(&StatsView::readStats),
      now_([] { return QDateTime::currentDateTime(); }) {
    setObjectName(QStringLiteral("StatsView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setAccessibleName(QStringLiteral("Statistics"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setWidget(buildContent());
    layout->addWidget(scroll_);

    // The overlay is in no layout, because it has to lie over the scroll area and not beside it.
    // Its size is therefore set by hand in resizeEvent and setLoading.
    overlay_ = new QWidget(this);
    overlay_->setObjectName(QStringLiteral("loadingOverlay"));
    overlay_->setAutoFillBackground(true);
    PaletteFollower::follow(overlay_, QPalette::Window, [](const QPalette& p) {
        return Theme::withOpacity(p.color(QPalette::Window), 0.6);
    });
    auto* centre = new QVBoxLayout(overlay_);
    centre->addWidget(new Spinner(Spinner::Size::regular, overlay_), 0, Qt::AlignCenter);
    overlay_->hide();
    // Empty statistics give the labels their zeros and the cards their placeholder messages until
    // a load answers. This already calls now_ for the heatmap's date, so the clock has to be set
    // in the initialiser list.
    apply(Stats{});
}

QWidget* StatsView::buildContent() {
    auto* content = new QWidget(scroll_);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(20);
    column->addWidget(buildHeader(content));
    column->addWidget(buildTotals(content));
    // The alignment keeps this card at its own width; without it the column would stretch the card
    // across the page.
    column->addWidget(buildActivityCard(content), 0, Qt::AlignLeft);
    auto* tops = new QHBoxLayout;
    tops->setSpacing(20);
    artists_ = topCard(QStringLiteral("Top Artists"), &artistsBody_, content);
    genres_ = topCard(QStringLiteral("Top Genres"), &genresBody_, content);
    // Equal stretch shares the width between both cards. Aligning them to the top lets the shorter
    // one keep its own height.
    tops->addWidget(artists_, 1, Qt::AlignTop);
    tops->addWidget(genres_, 1, Qt::AlignTop);
    column->addLayout(tops);
    albums_ = topCard(QStringLiteral("Top Albums"), &albumsBody_, content);
    column->addWidget(albums_);
    // Takes up the height left over in a tall window, so the cards are not pulled apart.
    column->addStretch(1);
    return content;
}

QWidget* StatsView::buildHeader(QWidget* parent) {
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    QLabel* title = PlainText::label(QStringLiteral("Listening Statistics"), header);
    title->setFont(Theme::font(Theme::TextStyle::title2, QFont::Bold));
    row->addWidget(title);
    row->addStretch(1);
    QStringList segments;
    for (StatsPeriod::Case period : StatsPeriod::allCases()) {
        segments << StatsPeriod::rawValue(period);
    }
    picker_ = new SegmentedControl(segments, header);
    picker_->setObjectName(QStringLiteral("period"));
    picker_->setAccessibleName(QStringLiteral("Period"));
    picker_->setFixedWidth(pickerWidth);
    // Set before the signal is connected, so showing the initial period does not start a load.
    picker_->setCurrentIndex(int(StatsPeriod::allCases().indexOf(period_)));
    // The segments were added in the order of allCases, so an index in the picker is also an index
    // in that list. Both must keep the same order.
    connect(picker_, &SegmentedControl::currentIndexChanged, this,
            [this](int index) { setPeriod(StatsPeriod::allCases().value(index)); });
    row->addWidget(picker_);
    return header;
}

QWidget* StatsView::buildTotals(QWidget* parent) {
    auto* totals = new QWidget(parent);
    auto* row = new QHBoxLayout(totals);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    row->addWidget(
        statCard(QStringLiteral("music.note"), QStringLiteral("Tracks in Library"), &totalTracks_, totals),
        1);
    row->addWidget(
        statCard(QStringLiteral("play.circle"), QStringLiteral("Tracks Played"), &tracksPlayed_, totals), 1);
    row->addWidget(
        statCard(QStringLiteral("clock"), QStringLiteral("Listening Time"), &listeningTime_, totals), 1);
    return totals;
}

// Hands the empty value label back through `value`, so the caller's member points to it and apply
// can write the number later. The card owns the label.
QWidget* StatsView::statCard(const QString& symbol, const QString& title, QLabel** value, QWidget* parent) {
    auto* card = new CardFrame(parent);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0); // the card's own padding is all
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(card);
    Symbols::apply(icon, symbol, Theme::pixelSize(Theme::TextStyle::body), Theme::secondary(card->palette()));
    top->addWidget(icon);
    QLabel* caption = PlainText::label(title, card);
    caption->setFont(Theme::font(Theme::TextStyle::caption));
    Theme::useSecondaryText(caption);
    top->addWidget(caption, 1);
    column->addLayout(top);
    *value = PlainText::label(QString(), card);
    (*value)->setFont(Theme::font(Theme::TextStyle::title2, QFont::Bold));
    (*value)->setAccessibleName(title);
    column->addWidget(*value);
    return card;
}

// The legend and the "No plays yet" label share the right end of the title row. Both are created
// here, and apply shows one and hides the other, depending on whether there is any daily activity.
QWidget* StatsView::buildActivityCard(QWidget* parent) {
    auto* card = new CardFrame(parent);
    card->setObjectName(QStringLiteral("activityCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* top = new QHBoxLayout;
    top->addWidget(headline(QStringLiteral("Daily Activity"), card));
    top->addStretch(1);
    legend_ = legendRow(card);
    top->addWidget(legend_);
    noPlays_ = PlainText::label(QStringLiteral("No plays yet"), card);
    noPlays_->setFont(Theme::font(Theme::TextStyle::caption));
    Theme::useSecondaryText(noPlays_);
    top->addWidget(noPlays_);
    column->addLayout(top);
    heatmap_ = new ActivityHeatmapGrid(card);
    column->addWidget(heatmap_);
    return card;
}

// The headline goes straight into the card's layout and stays there. That layout is handed back
// through `body`, so replaceContent can put a changing box below the headline.
QWidget* StatsView::topCard(const QString& title, QVBoxLayout** body, QWidget* parent) {
    auto* card = new CardFrame(parent);
    *body = new QVBoxLayout(card);
    (*body)->setContentsMargins(0, 0, 0, 0);
    (*body)->setSpacing(8);
    (*body)->addWidget(headline(title, card));
    return card;
}

// Swaps the whole box instead of clearing a layout: deleting it takes its rows and tiles along and
// removes it from `body`. Pointers to widgets inside the old box are invalid after this call.
QVBoxLayout* StatsView::replaceContent(QVBoxLayout* body, QWidget** content) {
    // On the first call the pointer is still null, and deleting null does nothing.
    delete *content;
    *content = new QWidget(body->parentWidget());
    auto* column = new QVBoxLayout(*content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    body->addWidget(*content);
    return column;
}

void StatsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored. Only a show from within the program reads the statistics again.
    if (!event->spontaneous()) {
        loadStats();
    }
}

void StatsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    overlay_->setGeometry(rect());
}

// Reached from the picker and from outside callers alike, so it also moves the picker to the new
// period.
void StatsView::setPeriod(StatsPeriod::Case period) {
    if (period == period_) {
        return; // the shown period again: nothing to read
    }
    // Stored before the picker is moved: if the picker reports the change back, the nested call
    // finds the same period and returns without a second load.
    period_ = period;
    picker_->setCurrentIndex(int(StatsPeriod::allCases().indexOf(period)));
    loadStats();
}

// Runs off the main thread, which is why it is static and works from its arguments alone. Both
// start dates come from the same `now`, so a load that crosses midnight does not mix two days.
StatsView::Stats StatsView::readStats(DatabaseManager& db, StatsPeriod::Case period, const QDateTime& now) {
    StatsDAO dao(db);
    // Without a start date the play queries get an empty optional. The heatmap has a start of its
    // own from heatmapStart.
    const std::optional<QDateTime> since = StatsPeriod::startDate(period, now);
    Stats stats;
    stats.totalTracks = dao.getTotalTrackCount();
    PlaySummary summary = dao.getPlaySummary(since, topLimit);
    stats.totalListeningTime = summary.totalListeningTime;
    stats.tracksPlayed = dao.getTracksPlayedCount(since);
    stats.topArtists = std::move(summary.topArtists);
    stats.topAlbums = std::move(summary.topAlbums);
    stats.topGenres = std::move(summary.topGenres);
    stats.dailyActivity = dao.getDailyPlayCounts(StatsPeriod::heatmapStart(period, now));
    return stats;
}

// Without a database nothing happens: no veil, no count and no statsLoaded signal. Otherwise the
// reader, period and time are copied into the task, so changing the period or the clock meanwhile
// does not affect a running read. The database is passed as a plain pointer and must outlive the
// task.
void StatsView::loadStats() {
    if (!services_.database) {
        return;
    }
    setLoading(true);
    ++loadsStarted_;
    DatabaseManager* db = services_.database;
    // A newer load makes this one's answer void: a slow "This Year" never shows after "This Week".
    loads_.run([db, reader = reader_, period = period_, now = now_()] { return reader(*db, period, now); },
               [this](Stats stats) {
                   // The new numbers are in place before the veil lifts, and both are done before
                   // statsLoaded goes out, so a listener sees the finished page.
                   apply(std::move(stats));
                   setLoading(false);
                   Q_EMIT statsLoaded();
               });
}

// The size is set again here because the overlay follows no layout, and it is raised so that it
// covers the scroll area.
void StatsView::setLoading(bool loading) {
    loading_ = loading;
    overlay_->setGeometry(rect());
    overlay_->setVisible(loading);
    overlay_->raise();
}

// The one place where stats_ changes. The show methods read stats_ and not the argument, which has
// been moved from, so the assignment has to come first.
void StatsView::apply(Stats stats) {
    stats_ = std::move(stats);
    PlainText::setLabelText(totalTracks_, QString::number(stats_.totalTracks));
    PlainText::setLabelText(tracksPlayed_, QString::number(stats_.tracksPlayed));
    PlainText::setLabelText(listeningTime_, formattedListeningTime(stats_.totalListeningTime));
    legend_->setVisible(!stats_.dailyActivity.isEmpty());
    noPlays_->setVisible(stats_.dailyActivity.isEmpty());
    heatmap_->setActivity(stats_.dailyActivity, now_().date());
    showArtists();
    showGenres();
    showAlbums();
}

void StatsView::showArtists() {
    QVBoxLayout* column = replaceContent(artistsBody_, &artistsContent_);
    if (stats_.topArtists.isEmpty()) {
        column->addWidget(StatsTopLists::emptyState(QStringLiteral("person.2"),
                                                    QStringLiteral("Play some music to see your top artists"),
                                                    artistsContent_));
        return;
    }
    // The index starts at 0 and the rank at 1, so the first artist gets rank 1.
    for (int i = 0; i < stats_.topArtists.size(); ++i) {
        // The name is copied for the click handler, since a reference into stats_ would dangle
        // once the next load replaces the list.
        const QString name = stats_.topArtists[i].name;
        column->addWidget(StatsTopLists::artistRow(
            i + 1, stats_.topArtists[i], [this, name] { openArtist(name); }, artistsContent_));
    }
}

void StatsView::showGenres() {
    QVBoxLayout* column = replaceContent(genresBody_, &genresContent_);
    // The old chart was deleted along with the content box. Clearing the pointer keeps
    // genreChart() from returning a dead widget when no new ring is made.
    donut_ = nullptr;
    if (stats_.topGenres.isEmpty()) {
        column->addWidget(StatsTopLists::emptyState(
            QStringLiteral("guitars"), QStringLiteral("Genre stats appear as you listen"), genresContent_));
        return;
    }
    // One genre: its row alone, since a ring of a single sector says nothing the row does not.
    if (stats_.topGenres.size() > 1) {
        donut_ = new GenreDonutChart(genresContent_);
        donut_->setGenres(stats_.topGenres);
        column->addWidget(donut_);
        column->addSpacing(8);
    }
    for (const GenreStats& genre : stats_.topGenres.mid(0, maxGenreRows)) {
        column->addWidget(StatsTopLists::genreRow(genre, genresContent_));
    }
}

void StatsView::showAlbums() {
    QVBoxLayout* column = replaceContent(albumsBody_, &albumsContent_);
    if (stats_.topAlbums.isEmpty()) {
        column->addWidget(StatsTopLists::emptyState(QStringLiteral("square.stack"),
                                                    QStringLiteral("Your most played albums will show here"),
                                                    albumsContent_));
        return;
    }
    // The flow layout sits in a widget of its own, so the tiles can wrap to the width while the
    // card's column treats them as one item.
    auto* grid = new QWidget(albumsContent_);
    auto* flow = new FlowLayout(12, 12, grid);
    for (const AlbumStats& album : stats_.topAlbums.mid(0, maxAlbumTiles)) {
        // Tiles exist only after a load has answered, and loadStats needs a database for that, so
        // the handler can use the pointer without a check. The album id is copied, as the list may
        // be replaced before the click.
        DatabaseManager* db = services_.database;
        flow->addWidget(StatsTopLists::albumTile(
            album, [db, id = album.albumId] { NowPlayingView::goToAlbum(*db, id); }, grid));
    }
    column->addWidget(grid);
}

// Looks the artist up off the main thread, then asks for its page through a notification. If
// neither the exact name nor the search finds an artist, nothing is posted and the click has no
// effect.
void StatsView::openArtist(const QString& name) {
    if (!services_.database) {
        return;
    }
    DatabaseManager* db = services_.database;
    // A delivery separate from loads_, so opening an artist does not void a statistics load that
    // is still running.
    artistLookup_.run(
        [db, name]() -> std::optional<Artist> {
            ArtistDAO dao(*db);
            if (std::optional<Artist> exact = dao.getArtistByName(name)) {
                return exact;
            }
            // The name may have changed its case or lost its row: the first containing match.
            const QList<Artist> matches = dao.searchArtists(name, 1);
            return matches.isEmpty() ? std::nullopt : std::optional(matches.first());
        },
        [](std::optional<Artist> artist) {
            if (artist) {
                NotificationCenter::defaultCenter().post(Notifications::navigateToArtist,
                                                         QVariant::fromValue(*artist));
            }
        });
}

// Drops the seconds instead of rounding: 59 gives "0m", 3599.9 gives "59m", 3600 gives "1h 0m" and
// 5400 gives "1h 30m". Hours are not folded into days, so 90061 gives "25h 1m".
QString StatsView::formattedListeningTime(double seconds) {
    // From 2^63 on the cast to 64 bits has no defined value.
    if (!std::isfinite(seconds) || seconds < 0 ||
        seconds >= static_cast<double>(std::numeric_limits<std::int64_t>::max())) {
        return QStringLiteral("0m");
    }
    const auto whole = static_cast<std::int64_t>(seconds);
    // The remainder within the hour, which is also the full count of minutes when the total is
    // below an hour.
    const std::int64_t minutes = (whole % 3600) / 60;
    if (whole < 3600) {
        return QString::number(minutes) + QStringLiteral("m");
    }
    return QString::number(whole / 3600) + QStringLiteral("h ") + QString::number(minutes) +
           QStringLiteral("m");
}
