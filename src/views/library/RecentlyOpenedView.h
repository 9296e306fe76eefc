/*
 * Declares a page that borrows its rows from the outside-file manager and itself stores only the
 * edit selection and its widgets. The manager's change signal leads to showTracks, the one place
 * where the widgets are brought in line with the list.
 */
#pragma once

#include "app/AppServices.h"
#include "models/Track.h"

#include <QList>
#include <QWidget>

#include <optional>

class CoverPageHeader;
class EmptyStateView;
class QMessageBox;
class QPushButton;
class TrackTableView;

// The "Recently Opened" page: the files opened from outside the library, as the outside-file
// manager publishes them, with "Play All", removal of single rows and "Clear" after a confirmation.
class RecentlyOpenedView : public QWidget {
    Q_OBJECT
public:
    static inline const QString clearTitle = QStringLiteral("Clear Recently Opened");
    static inline const QString clearMessage =
        QStringLiteral("Are you sure you want to clear all recently opened files?");

    explicit RecentlyOpenedView(const AppServices& services, QWidget* parent = nullptr);

    // Refers to the manager's own list, or to a shared empty one without a manager; copy it if it
    // must outlast a change to that list.
    const QList<Track>& tracks() const;
    void playAll();
    void removeTracks(const QList<qint64>& ids);
    // Only asks; the clearing itself is clearAll, run from the confirmation's callback.
    QMessageBox* requestClear();
    void clearAll();

    const std::optional<QList<Track>>& tracksToEdit() const { return tracksToEdit_; }
    void editTracks(const QList<Track>& tracks);
    void closeEditor();

    CoverPageHeader* header() const { return header_; }
    TrackTableView* table() const { return table_; }
    EmptyStateView* emptyState() const { return empty_; }
    QPushButton* playAllButton() const { return playAll_; }
    QPushButton* clearButton() const { return clear_; }

Q_SIGNALS:
    void tracksToEditChanged();

private:
    void showTracks();

    AppServices services_;
    // Has a value while tracks are handed to the editor; closeEditor takes it away again.
    std::optional<QList<Track>> tracksToEdit_;
    CoverPageHeader* header_;
    QPushButton* playAll_;
    QPushButton* clear_;
    EmptyStateView* empty_;
    TrackTableView* table_;
};
