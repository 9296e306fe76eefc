#pragma once

#include "app/AppServices.h"
#include "app/tables/TrackMenuEntry.h"
#include "app/tables/TrackTableConfig.h"
#include "models/CompactTrack.h"
#include "models/Playlist.h"
#include "models/Track.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QTableView>

#include <functional>
#include <optional>
#include <vector>

class QMenu;
class Toast;
class TrackTableModel;

// The one track list of the library pages: seven fixed columns, a sort by header click, play on
// double click or Return, drags in the track-id format, reorder drops where the page allows them, a
// rating column that writes to the library, a request for more rows near the end, and the row menu.
// Tab enters and leaves it in one step; the arrows move between its rows.
class TrackTableView : public QTableView {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 24;
    static constexpr qint64 kPlaylistCacheMs = 5000;

    explicit TrackTableView(const AppServices& services, QWidget* parent = nullptr);
    ~TrackTableView() override;

    // The page's rows, in page order.
    void setTracks(const QList<Track>& tracks);
    // The page's next rows, after the ones it gave before.
    void appendTracks(const QList<Track>& tracks);
    // The same from rows a page made compact itself (off the main thread).
    void setRows(const QList<CompactTrack>& rows);
    void appendRows(const QList<CompactTrack>& rows);
    // Narrows the table to these places of the page's rows, or shows them all again (a search).
    void showOnly(std::vector<qsizetype> places);
    void showAll();
    void setConfig(TrackTableConfig config);
    void setOnPlayTrack(std::function<void(const Track&, const QList<Track>&)> callback);
    void setOnScrollNearEnd(std::function<void()> callback);
    // The rows as shown (after a sort or a reorder drop).
    QList<Track> displayedTracks() const;

    const TrackTableConfig& config() const { return config_; }
    TrackTableModel* trackModel() const { return model_; }
    // The one-line note over the table's foot (e.g. "Already in the playlist"); null until the first.
    Toast* note() const { return note_; }
    void showNote(const QString& text);

    // The tracks a right click on `row` acts on: the selection when it holds the row, else the row
    // alone, in row order; none for a row that is not there.
    QList<Track> menuTracks(int clickedRow) const;
    // The menu a right click on `row` opens, as data; empty for a row that is not there.
    QList<TrackMenuEntry> contextMenuEntries(int clickedRow);
    // What choosing the entry does, for these menu tracks.
    void performMenuEntry(const TrackMenuEntry& entry, const QList<Track>& tracks);
    // Opens the menu for the row at a global position (not blocking); null when there is no row.
    QMenu* showContextMenu(int clickedRow, const QPoint& globalPos);
    // A rating chosen in the row's cell: stored, then the row read again.
    void rateRow(int row, std::optional<int> rating);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    void setUpColumns();
    // The menu's remove for the selection (or the current row); false when the page offers none.
    bool removeSelected();
    void keepWithinLimits(int section, int newSize);
    QList<Playlist> cachedManualPlaylists();
    void rateTracks(const QList<Track>& tracks, std::optional<int> rating);
    void setFavorites(const QList<Track>& tracks, bool favorite);
    void favoriteChanged(qint64 trackId, bool favorite);
    void showInFileManager(const QList<Track>& tracks);

    AppServices services_;
    TrackTableModel* model_ = nullptr;
    Toast* note_ = nullptr;
    TrackTableConfig config_;
    std::function<void(const Track&, const QList<Track>&)> onPlayTrack_;
    QHash<qint64, bool> pendingFavorites_;
    std::optional<QList<Playlist>> cachedPlaylists_;
    QElapsedTimer playlistCacheTime_;
};
