/*
 * Lists the tracks added within a chosen period and plays them in order or shuffled. Showing the
 * page, changing the period and library or favourite notices all lead to loadTracks, which works
 * out the cutoff, reads the list in the background and hands it to apply. That stores the list,
 * fills the table and the header count and ends the loading state. The play buttons use the same
 * stored list.
 */
#include "views/library/RecentlyAddedView.h"

#include "app/tables/TrackTableView.h"
#include "database/TrackDAO.h"
#include "metadata/views/TrackEditorView.h"
#include "shared/Notifications.h"
#include "ui/Divider.h"
#include "ui/EmptyStateView.h"
#include "ui/Spinner.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "views/browse/ListPlay.h"
#include "views/library/LibraryPageHeader.h"
#include "views/library/MainThreadObserver.h"
#include "views/library/ShufflePlay.h"

#include <QComboBox>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

// The default clock gives UTC, which is fine because the cutoff converts it to zone_ before
// counting days.
RecentlyAddedView::RecentlyAddedView(const AppServices& services, QWidget* parent)
    : QWidget(parent), services_(services), now_([] { return QDateTime::currentDateTimeUtc(); }),
      zone_(QTimeZone::systemTimeZone()) {
    setObjectName(QStringLiteral("RecentlyAddedView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    header_ = new LibraryPageHeader(QStringLiteral("Recently Added"), this);
    buildHeader();
    layout->addWidget(header_);
    layout->addWidget(new Divider(Qt::Horizontal, this));
    spinner_ = new Spinner(Spinner::Size::regular, this);
    layout->addWidget(spinner_, 1, Qt::AlignCenter);
    empty_ = new EmptyStateView(QStringLiteral("clock"), QStringLiteral("No Recently Added Tracks"),
                                QStringLiteral("Tracks added to your library will appear here"), this);
    layout->addWidget(empty_, 1);
    table_ = new TrackTableView(services_, this);
    layout->addWidget(table_, 1);
    TrackTableConfig config;
    config.onEditTrack = [this](const QList<Track>& tracks) {
        tracksToEdit_ = tracks;
        Q_EMIT tracksToEditChanged();
    };
    connect(this, &RecentlyAddedView::tracksToEditChanged, this, [this] {
        TrackEditorView::presentFor(this, tracksToEdit_, services_.database, [this] { clearTracksToEdit(); });
    });
    table_->setConfig(std::move(config));
    table_->setOnPlayTrack(ListPlay::handler(services_));

    // Either notice rereads the whole list for the current period instead of patching single rows.
    const auto reload = [this](const Notification&) { loadTracks(); };
    observeOnMainThread(this, Notifications::libraryDidUpdate, reload);
    observeOnMainThread(this, Notifications::trackFavoriteChanged, reload);
    updateState();
}

RecentlyAddedView::~RecentlyAddedView() {
    NotificationCenter::defaultCenter().removeObservers(this);
}

void RecentlyAddedView::buildHeader() {
    playAll_ = new QPushButton(QStringLiteral("Play All"), header_);
    playAll_->setObjectName(QStringLiteral("playAll"));
    playAll_->setDefault(true); // the prominent one of the two
    Symbols::apply(playAll_, QStringLiteral("play.fill"), palette().color(QPalette::ButtonText));
    connect(playAll_, &QPushButton::clicked, this, &RecentlyAddedView::playAll);
    header_->addTrailing(playAll_);

    shuffleAll_ = new QPushButton(QStringLiteral("Shuffle All"), header_);
    shuffleAll_->setObjectName(QStringLiteral("shuffleAll"));
    Symbols::apply(shuffleAll_, QStringLiteral("shuffle"), palette().color(QPalette::ButtonText));
    connect(shuffleAll_, &QPushButton::clicked, this, &RecentlyAddedView::shuffleAll);
    header_->addTrailing(shuffleAll_);

    picker_ = new QComboBox(header_);
    picker_->setObjectName(QStringLiteral("period"));
    picker_->setAccessibleName(QStringLiteral("Period"));
    picker_->setFixedWidth(pickerWidth);
    for (RecentTimeWindow::Case window : RecentTimeWindow::allCases()) {
        // Each item carries its period as data, so the handlers need not assume that a row number
        // equals the enum value.
        picker_->addItem(RecentTimeWindow::rawValue(window), int(window));
    }
    // Set before the connection below, so filling the picker and choosing the first period do not
    // start a load.
    picker_->setCurrentIndex(int(RecentTimeWindow::allCases().indexOf(timeWindow_)));
    connect(picker_, &QComboBox::currentIndexChanged, this,
            [this](int index) { setTimeWindow(RecentTimeWindow::Case(picker_->itemData(index).toInt())); });
    header_->addTrailing(picker_);
}

// Takes effect at the next load; the list on show is not reread.
void RecentlyAddedView::setClock(std::function<QDateTime()> now, const QTimeZone& zone) {
    now_ = std::move(now);
    zone_ = zone;
}

void RecentlyAddedView::setTimeWindow(RecentTimeWindow::Case window) {
    if (window == timeWindow_) {
        return;
    }
    // Stored before the picker is moved: setCurrentIndex signals back into this method, which then
    // finds the period unchanged and returns. So a change made from code causes one load, not two.
    timeWindow_ = window;
    const int index = picker_->findData(int(window));
    if (picker_->currentIndex() != index) {
        picker_->setCurrentIndex(index);
    }
    loadTracks();
}

void RecentlyAddedView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only shows made by the application reload, not those from the window system such as
    // restoring a minimised window.
    if (!event->spontaneous()) {
        loadTracks();
    }
}

// The cutoff is computed anew for each load, so the period moves along with the clock. The old
// rows stay in the table until the new list arrives.
void RecentlyAddedView::loadTracks() {
    isLoading_ = true;
    updateState();
    const std::optional<QDateTime> cutoff = RecentTimeWindow::cutoff(timeWindow_, now_(), zone_);
    DatabaseManager* db = services_.database;
    // The worker captures only the database pointer and the finished cutoff, not the page. Without
    // a cutoff, as for all time, it reads all tracks in the order of their addition instead.
    delivery_.run(
        [db, cutoff] {
            TrackDAO dao(*db);
            return cutoff ? dao.getTracksAddedSince(*cutoff)
                          : dao.getAllTracks(std::nullopt, 0, TrackSortOrder::dateAdded);
        },
        [this](QList<Track> tracks) { apply(std::move(tracks)); });
}

void RecentlyAddedView::apply(QList<Track> tracks) {
    tracks_ = std::move(tracks);
    // Has to be cleared before updateState, which would otherwise keep the spinner up and hide the
    // empty state.
    isLoading_ = false;
    table_->setTracks(tracks_);
    header_->setCount(tracks_.size());
    updateState();
}

// The buttons depend on the stored list and not on loading, so during a reload the previous list
// can still be played. The empty state waits for the read to end, so it does not flash up before
// the first result.
void RecentlyAddedView::updateState() {
    spinner_->setVisible(isLoading_);
    empty_->setVisible(!isLoading_ && tracks_.isEmpty());
    playAll_->setEnabled(!tracks_.isEmpty());
    shuffleAll_->setEnabled(!tracks_.isEmpty());
}

// Needs both the queue and the player; if either is missing the click does nothing. The same holds
// for shuffleAll.
void RecentlyAddedView::playAll() {
    if (services_.queue && services_.player) {
        ShufflePlay::playInOrder(*services_.queue, *services_.player, tracks_);
    }
}

void RecentlyAddedView::shuffleAll() {
    if (services_.queue && services_.player) {
        ShufflePlay::play(*services_.queue, *services_.player, tracks_);
    }
}
