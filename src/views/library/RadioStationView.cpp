/*
 * Switches one page between two lists: a preview read from the database while the station is idle,
 * and a copy of the play queue while it runs. Whether it runs is asked of the radio manager each
 * time, and showsQueue_ remembers which list the table was last given. Showing the page and
 * metadata notices start a read whose result comes back through delivery_; queue notices renew the
 * copy of the queue. Both paths meet in updateState, which repaints the button and swaps the rows
 * when the two states differ.
 */
#include "views/library/RadioStationView.h"

#include "app/tables/TrackTableView.h"
#include "database/TrackDAO.h"
#include "metadata/views/TrackEditorView.h"
#include "playback/PlayerManager.h"
#include "playback/QueueManager.h"
#include "playback/RadioManager.h"
#include "playback/StationAvailability.h"
#include "shared/Notifications.h"
#include "ui/PlainText.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "views/library/MainThreadObserver.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// The pixmap holds size times ratio device pixels, but the painter works in logical units. At
// ratio 2 it is 240 by 240 pixels and still drawn as 0 to 120.
QPixmap stationTile(const QString& symbol, const QColor& accent, qreal ratio) {
    const int size = RadioStationView::tileSize;
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, size, size);
    gradient.setColorAt(0, Theme::withOpacity(accent, 0.8));
    gradient.setColorAt(1, Theme::withOpacity(accent, 0.4));
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, size, size), 16, 16);
    painter.fillPath(shape, gradient);
    const int glyph = 40;
    // Centres the glyph: (120 - 40) / 2 = 40, so it covers 40 to 80 on both axes.
    const int at = (size - glyph) / 2;
    painter.drawPixmap(QRect(at, at, glyph, glyph), Symbols::pixmap(symbol, glyph, Qt::white, ratio));
    return pixmap;
}

} // namespace

// The header and the table must exist before the closing updateState call, which writes to the
// button and may fill the table.
RadioStationView::RadioStationView(const AppServices& services, const RadioStation& station, QWidget* parent)
    : QWidget(parent), services_(services), station_(station) {
    setObjectName(QStringLiteral("RadioStationView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    table_ = new TrackTableView(services_, this);
    TrackTableConfig config;
    config.onEditTrack = [this](const QList<Track>& tracks) { editTracks(tracks); };
    // The signal fires on opening and on closing alike; the optional passed along is empty after
    // closeEditor, which tells the two apart.
    connect(this, &RadioStationView::tracksToEditChanged, this, [this] {
        TrackEditorView::presentFor(this, tracksToEdit_, services_.database, [this] { closeEditor(); });
    });
    table_->setConfig(std::move(config));
    // While the station is idle the clicked track is not used: a double click on any preview row
    // starts the station.
    table_->setOnPlayTrack([this](const Track& track, const QList<Track>&) {
        if (isRunning()) {
            playFromQueue(track);
        } else if (services_.radio) {
            services_.radio->startStation(station_);
        }
    });
    layout->addWidget(table_, 1);

    observeOnMainThread(this, Notifications::queueDidChange,
                        [this](const Notification&) { refreshQueueSnapshot(); });
    observeOnMainThread(this, Notifications::trackMetadataChanged,
                        [this](const Notification&) { loadStationData(); });
    observeOnMainThread(this, Notifications::radioStateChanged,
                        [this](const Notification&) { handleRadioStateChanged(); });
    // This signal keeps the button and the choice of list current; the notice above only renews
    // the preview and count of an idle station.
    if (services_.radio) {
        connect(services_.radio, &RadioManager::stateChanged, this, &RadioStationView::updateState);
    }
    // If the station already runs when the page is built, this shows the queue at once. Otherwise
    // the table stays empty until the first read arrives.
    updateState();
}

// The observers capture this, so they have to be gone before the page is.
RadioStationView::~RadioStationView() {
    NotificationCenter::defaultCenter().removeObservers(this);
}

QWidget* RadioStationView::buildHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(20);
    auto* tile = new QLabel(header);
    tile->setObjectName(QStringLiteral("stationTile"));
    tile->setFixedSize(tileSize, tileSize);
    tile->setProperty(Symbols::propertyName, station_.icon);
    tile->setPixmap(stationTile(station_.icon, Theme::accent(palette()), devicePixelRatioF()));
    auto* shadow = new QGraphicsDropShadowEffect(tile);
    shadow->setColor(Theme::withOpacity(Theme::accent(palette()), 0.3));
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 4);
    tile->setGraphicsEffect(shadow);
    row->addWidget(tile);

    auto* column = new QVBoxLayout;
    column->setSpacing(10);
    QLabel* name = PlainText::label(station_.name, header);
    name->setObjectName(QStringLiteral("stationName"));
    name->setFont(Theme::font(Theme::TextStyle::largeTitle, QFont::Bold));
    column->addWidget(name);
    // Reads "0 tracks available" until the first read is delivered.
    count_ = PlainText::label(countText(0), header);
    count_->setObjectName(QStringLiteral("trackCount"));
    count_->setFont(Theme::font(Theme::TextStyle::subheadline));
    Theme::useSecondaryText(count_);
    column->addWidget(count_);
    action_ = new QPushButton(header);
    action_->setObjectName(QStringLiteral("radioAction"));
    action_->setDefault(true);
    action_->setFont(Theme::font(Theme::TextStyle::body, QFont::DemiBold));
    action_->setMinimumHeight(34);
    connect(action_, &QPushButton::clicked, this, &RadioStationView::toggleRadio);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 4, 0, 0);
    buttons->addWidget(action_);
    buttons->addStretch(1);
    column->addLayout(buttons);
    row->addLayout(column, 1);
    return header;
}

// Stations are compared by id, so another active station counts as not running here, as does a
// missing radio manager.
bool RadioStationView::isRunning() const {
    const RadioManager* radio = services_.radio;
    return radio && radio->isActive() && radio->activeStation() && radio->activeStation()->id == station_.id;
}

void RadioStationView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored; those do not trigger a new read.
    if (!event->spontaneous()) {
        loadStationData();
    }
}

void RadioStationView::loadStationData() {
    readCountAndPreview();
    refreshQueueSnapshot();
}

// Without a database the previous count and preview stay and no loading state begins.
void RadioStationView::readCountAndPreview() {
    if (!services_.database) {
        return;
    }
    loading_ = true;
    // The worker gets the database pointer and its own copy of the station, so it never touches
    // the page's members from its thread.
    DatabaseManager* db = services_.database;
    delivery_.run(
        [db, station = station_] {
            TrackDAO dao(*db);
            // One read of the genre names instead of a LIKE scan of every track.
            StationData data{StationAvailability::countTracks(dao.getGenreTrackCounts(), station), {}};
            // With a count of zero the second query is skipped and the preview stays empty, which
            // also empties an idle page's table.
            if (data.count > 0) {
                data.preview = dao.getRandomTracksByGenres(station.keywords, previewLimit, {},
                                                           RadioStation::excludedKeywords(station));
            }
            return data;
        },
        [this](StationData data) {
            loading_ = false;
            trackCount_ = data.count;
            previewTracks_ = std::move(data.preview);
            PlainText::setLabelText(count_, countText(trackCount_));
            // While the queue is on show the new preview is only stored; updateState puts it in
            // the table once the station stops.
            if (!showsQueue_) {
                showRows();
            }
            updateState();
            Q_EMIT stationDataLoaded();
        });
}

// Does nothing while the station is idle, so the last copy of the queue is kept but not shown.
void RadioStationView::refreshQueueSnapshot() {
    if (!isRunning() || !services_.queue) {
        return;
    }
    queueSnapshot_ = services_.queue->queue();
    if (showsQueue_) {
        showRows();
    } else {
        // The station runs but the table still has the preview: updateState makes the switch and
        // fills the rows itself.
        updateState();
    }
}

void RadioStationView::showRows() {
    table_->setTracks(showsQueue_ ? queueSnapshot_ : previewTracks_);
}

// Renews the preview and count when this station has stopped, and also when another station
// changes state, since this one is then idle too.
void RadioStationView::handleRadioStateChanged() {
    if (!isRunning()) {
        readCountAndPreview();
    }
}

// Can be called repeatedly: the button is set each time, but the rows are replaced only when the
// running state differs from showsQueue_.
void RadioStationView::updateState() {
    const bool running = isRunning();
    action_->setText(running ? QStringLiteral("Stop Radio") : QStringLiteral("Start Radio"));
    const QColor text = running ? QColor(Qt::white) : palette().color(QPalette::ButtonText);
    Symbols::apply(action_, running ? QStringLiteral("stop.fill") : QStringLiteral("play.fill"), text);
    // Starting from the page's own palette each time is what removes the red again after a stop.
    QPalette tint = palette();
    if (running) {
        tint.setColor(QPalette::Button, Theme::system(Theme::SystemColor::red));
        tint.setColor(QPalette::ButtonText, Qt::white);
    }
    action_->setPalette(tint);
    if (running != showsQueue_) {
        showsQueue_ = running;
        // The copy is taken before showRows, which would otherwise show the queue as it was at an
        // earlier run.
        if (running && services_.queue) {
            queueSnapshot_ = services_.queue->queue();
        }
        showRows();
    }
}

// The button is not changed here; it follows when the radio manager reports its new state.
void RadioStationView::toggleRadio() {
    if (!services_.radio) {
        return;
    }
    if (isRunning()) {
        services_.radio->stopStation();
    } else {
        services_.radio->startStation(station_);
    }
}

// Plays the first queue entry with the track's id. If the track has left the queue in the
// meantime, nothing happens.
void RadioStationView::playFromQueue(const Track& track) {
    if (!services_.queue || !services_.player) {
        return;
    }
    // By its place in the queue itself: the table's list may be sorted differently.
    const QList<Track> queue = services_.queue->queue();
    for (int i = 0; i < queue.size(); ++i) {
        if (queue[i].id == track.id) {
            services_.player->playQueueIndex(i);
            return;
        }
    }
}

// The list is stored before the signal, because the connected slot reads tracksToEdit_.
void RadioStationView::editTracks(const QList<Track>& tracks) {
    tracksToEdit_ = tracks;
    Q_EMIT tracksToEditChanged();
}

void RadioStationView::closeEditor() {
    tracksToEdit_.reset();
    Q_EMIT tracksToEditChanged();
}
