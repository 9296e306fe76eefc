/*
 * Connects the pager, which knows which rows are loaded, to the table, which shows them. Showing
 * the page or a library notification starts a reload, whose rows replace the table's; scrolling
 * near the end asks for the next page, whose rows are appended. Metadata changes go through the
 * pager too, but come back as single tracks that are swapped in place.
 */
#include "views/library/SongsView.h"

#include "app/tables/TrackTableModel.h"
#include "app/tables/TrackTableView.h"
#include "metadata/views/TrackEditorView.h"
#include "shared/Notifications.h"
#include "ui/Divider.h"
#include "ui/EmptyStateView.h"
#include "views/browse/ListPlay.h"
#include "views/library/LibraryPageHeader.h"
#include "views/library/MainThreadObserver.h"
#include "views/library/SongsPager.h"

#include <QShowEvent>
#include <QVBoxLayout>

// The database is dereferenced here, so it must be set; the pager is a child object and is deleted
// with the page.
SongsView::SongsView(const AppServices& services, QWidget* parent)
    : QWidget(parent), services_(services),
      pager_(new SongsPager(SongsPager::Source::library(*services.database), this)) {
    setObjectName(QStringLiteral("SongsView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    header_ = new LibraryPageHeader(QStringLiteral("Songs"), this);
    layout->addWidget(header_);
    layout->addWidget(new Divider(Qt::Horizontal, this));
    empty_ = new EmptyStateView(QStringLiteral("music.note"), QStringLiteral("No Songs Yet"), this);
    layout->addWidget(empty_, 1);
    table_ = new TrackTableView(services_, this);
    layout->addWidget(table_, 1);

    TrackTableConfig config;
    config.onEditTrack = [this](const QList<Track>& tracks) {
        // Stored before the signal, because the connected handler reads the list from this field.
        tracksToEdit_ = tracks;
        Q_EMIT tracksToEditChanged();
    };
    connect(this, &SongsView::tracksToEditChanged, this, [this] {
        TrackEditorView::presentFor(this, tracksToEdit_, services_.database, [this] { clearTracksToEdit(); });
    });
    table_->setConfig(std::move(config));
    table_->setOnPlayTrack(ListPlay::handler(services_));
    table_->setOnScrollNearEnd([this] { pager_->loadMoreTracks(); });

    connect(pager_, &SongsPager::reloaded, this, &SongsView::showRows);
    connect(pager_, &SongsPager::appended, this, [this](qsizetype from, const QList<CompactTrack>& rows) {
        // The table holds the rows before the page unless it missed one: then it starts again.
        if (table_->model()->rowCount() == from) {
            // With 500 rows shown, a page starting at 500 fits on the end; with any other row
            // count the page is not used.
            table_->appendRows(rows);
            updateEmptyState();
        } else {
            pager_->loadTracks();
        }
    });
    connect(pager_, &SongsPager::rowsChanged, this, [this](const QList<qsizetype>&, const QList<Track>& tracks) {
        // In place, so the table keeps its sort, selection and scroll position.
        TrackTableModel* model = table_->trackModel();
        for (const Track& track : tracks) {
            const int shown = model->rowOf(track.id);
            // A negative row means the table does not hold this track, so there is nothing to
            // replace.
            if (shown >= 0) {
                model->replaceTrack(shown, track);
            }
        }
    });
    const auto reload = [this](const Notification&) { pager_->loadTracks(); };
    observeOnMainThread(this, Notifications::libraryDidUpdate, reload);
    observeOnMainThread(this, Notifications::trackFavoriteChanged, reload);
    observeOnMainThread(this, Notifications::trackMetadataChanged,
                        [this](const Notification& n) { pager_->refreshTracks(n.userInfo); });
    updateEmptyState();
}

SongsView::~SongsView() {
    // The observers capture this page, so they are taken off before its members go.
    NotificationCenter::defaultCenter().removeObservers(this);
}

void SongsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as a restored window; those keep
    // the loaded rows and scroll position.
    if (!event->spontaneous()) {
        pager_->loadTracks();
    }
}

void SongsView::showRows(const QList<CompactTrack>& rows) {
    // The count covers the whole library, not the page: with 1,200 tracks the header gets 1,200
    // while the table gets 500 rows.
    header_->setCount(pager_->totalCount());
    table_->setRows(rows);
    updateEmptyState();
}

void SongsView::updateEmptyState() {
    // Goes by the pager's ids, which are already updated when its signals arrive.
    empty_->setVisible(pager_->ids().isEmpty() && !pager_->isLoadingMore());
}
