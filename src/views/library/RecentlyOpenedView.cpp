/*
 * Keeps no list of its own: rows, header totals and button visibility are rebuilt from the
 * outside-file manager's list by showTracks, once at the end of construction and again on each
 * tracksChanged. Removing and clearing go the other way, as requests to the manager, and the page
 * redraws when it signals a change. Editing runs through tracksToEdit_, which is set or reset
 * first and then announced, since the handler that presents the editor reads it.
 */
#include "views/library/RecentlyOpenedView.h"

#include "app/tables/TrackTableView.h"
#include "library/ExternalTrackManager.h"
#include "metadata/views/TrackEditorView.h"
#include "ui/ConfirmAlert.h"
#include "ui/Divider.h"
#include "ui/EmptyStateView.h"
#include "ui/Symbols.h"
#include "views/browse/ListPlay.h"
#include "views/library/CoverPageHeader.h"
#include "views/library/ShufflePlay.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

RecentlyOpenedView::RecentlyOpenedView(const AppServices& services, QWidget* parent)
    : QWidget(parent), services_(services) {
    setObjectName(QStringLiteral("RecentlyOpenedView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    header_ = new CoverPageHeader(QStringLiteral("arrow.down.doc"), Theme::SystemColor::amber, this);
    header_->setTitle(QStringLiteral("Recently Opened"));
    playAll_ = header_->addButton(QStringLiteral("play.fill"), QStringLiteral("Play All"),
                                  QStringLiteral("playAll"));
    playAll_->setDefault(true);
    QPalette amber = playAll_->palette();
    amber.setColor(QPalette::Button, Theme::amber());
    amber.setColor(QPalette::ButtonText, Qt::white);
    playAll_->setPalette(amber);
    Symbols::apply(playAll_, QStringLiteral("play.fill"), Qt::white);
    connect(playAll_, &QPushButton::clicked, this, &RecentlyOpenedView::playAll);
    clear_ = header_->addButton(QStringLiteral("trash"), QStringLiteral("Clear"), QStringLiteral("clear"));
    connect(clear_, &QPushButton::clicked, this, &RecentlyOpenedView::requestClear);
    layout->addWidget(header_);
    layout->addWidget(new Divider(Qt::Horizontal, this));
    empty_ = new EmptyStateView(QStringLiteral("arrow.down.doc"), QStringLiteral("No files opened yet"),
                                QStringLiteral("Drag audio files here or use Open With in your file manager"),
                                this);
    // The message and the table have the same stretch and showTracks shows just one of them, so
    // whichever is visible fills the space under the divider.
    layout->addWidget(empty_, 1);
    table_ = new TrackTableView(services_, this);
    TrackTableConfig config;
    config.showRemoveFromPlaylist = true;
    config.removeFromPlaylistLabel = QStringLiteral("Remove from Recently Opened");
    config.onRemoveFromPlaylist = [this](const QList<qint64>& ids) { removeTracks(ids); };
    config.onEditTrack = [this](const QList<Track>& tracks) { editTracks(tracks); };
    // Runs at both ends of an edit: editTracks emits with a list set, closeEditor with none, and
    // presentFor gets the current value each time.
    connect(this, &RecentlyOpenedView::tracksToEditChanged, this, [this] {
        TrackEditorView::presentFor(this, tracksToEdit_, services_.database, [this] { closeEditor(); });
    });
    table_->setConfig(std::move(config));
    table_->setOnPlayTrack(ListPlay::handler(services_));
    layout->addWidget(table_, 1);
    if (services_.externalTracks) {
        connect(services_.externalTracks, &ExternalTrackManager::tracksChanged, this,
                &RecentlyOpenedView::showTracks);
    }
    // Comes last because it touches the header, both buttons, the message and the table, which
    // must all exist by then.
    showTracks();
}

const QList<Track>& RecentlyOpenedView::tracks() const {
    // Static because a reference is returned; a plain local would be gone before the caller read
    // it.
    static const QList<Track> none;
    return services_.externalTracks ? services_.externalTracks->tracks() : none;
}

void RecentlyOpenedView::showTracks() {
    const QList<Track>& list = tracks();
    double total = 0;
    for (const Track& t : list) {
        total += t.duration;
    }
    header_->setTracks(list.size(), total);
    playAll_->setVisible(!list.isEmpty());
    clear_->setVisible(!list.isEmpty());
    empty_->setVisible(list.isEmpty());
    table_->setVisible(!list.isEmpty());
    table_->setTracks(list);
}

void RecentlyOpenedView::playAll() {
    // Both are dereferenced for the call, so with either one missing the button does nothing; an
    // empty list is turned away inside playInOrder.
    if (services_.queue && services_.player) {
        ShufflePlay::playInOrder(*services_.queue, *services_.player, tracks());
    }
}

void RecentlyOpenedView::removeTracks(const QList<qint64>& ids) {
    if (ids.isEmpty() || !services_.externalTracks) {
        return;
    }
    // The manager takes tracks, not ids, so the ids are matched against the current list: ids 3, 3
    // and 9 with tracks 3 and 5 give just track 3.
    const QSet<qint64> wanted(ids.begin(), ids.end());
    // Collected before the call, so the manager's list is not being walked here while it removes
    // from it.
    QList<Track> chosen;
    for (const Track& t : tracks()) {
        if (wanted.contains(t.id)) {
            chosen << t;
        }
    }
    services_.externalTracks->removeTracks(chosen);
}

QMessageBox* RecentlyOpenedView::requestClear() {
    return ConfirmAlert::open(this, clearTitle, clearMessage, QStringLiteral("Clear"),
                              [self = QPointer(this)] {
                                  // The answer may come after the page is gone; the guarded
                                  // pointer is then null and nothing is cleared.
                                  if (self) {
                                      self->clearAll();
                                  }
                              });
}

void RecentlyOpenedView::clearAll() {
    if (services_.externalTracks) {
        services_.externalTracks->clearAll();
    }
}

void RecentlyOpenedView::editTracks(const QList<Track>& tracks) {
    tracksToEdit_ = tracks;
    Q_EMIT tracksToEditChanged();
}

void RecentlyOpenedView::closeEditor() {
    tracksToEdit_.reset();
    Q_EMIT tracksToEditChanged();
}
