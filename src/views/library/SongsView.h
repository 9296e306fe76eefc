#pragma once

#include "app/AppServices.h"
#include "models/CompactTrack.h"
#include "models/Track.h"

#include <QList>
#include <QWidget>

#include <optional>

class EmptyStateView;
class LibraryPageHeader;
class SongsPager;
class TrackTableView;

// The "Songs" page: every library track in album order in the track table, read 500 at a time as
// the table nears its end, with the library's track count in the header. Reloads when shown, when
// the library changes and when a favourite is toggled; changed tags re-read only their rows.
class SongsView : public QWidget {
    Q_OBJECT
public:
    explicit SongsView(const AppServices& services, QWidget* parent = nullptr);
    ~SongsView() override;

    SongsPager* pager() const { return pager_; }
    TrackTableView* table() const { return table_; }
    LibraryPageHeader* header() const { return header_; }
    EmptyStateView* emptyState() const { return empty_; }
    // The tracks the table's edit item handed over; the tag editor shows while they are set.
    const std::optional<QList<Track>>& tracksToEdit() const { return tracksToEdit_; }
    void clearTracksToEdit() { tracksToEdit_.reset(); }

signals:
    // "Edit Info" was chosen: the page opens the track editor over itself.
    void tracksToEditChanged();

public:
protected:
    void showEvent(QShowEvent* event) override;

private:
    void showRows(const QList<CompactTrack>& rows);
    void updateEmptyState();

    AppServices services_;
    SongsPager* pager_;
    LibraryPageHeader* header_;
    EmptyStateView* empty_;
    TrackTableView* table_;
    std::optional<QList<Track>> tracksToEdit_;
};
