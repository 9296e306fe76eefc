#pragma once

#include "app/AppServices.h"
#include "models/Track.h"
#include "ui/AsyncDelivery.h"
#include "views/library/RecentTimeWindow.h"

#include <QDateTime>
#include <QList>
#include <QTimeZone>
#include <QWidget>

#include <functional>
#include <optional>

class EmptyStateView;
class LibraryPageHeader;
class QComboBox;
class QPushButton;
class Spinner;
class TrackTableView;

// The "Recently Added" page: the tracks added within the chosen period, newest first, with buttons
// that play or shuffle the whole list. Reloads when shown, when the period changes, when the library
// changes and when a favourite is toggled; only the newest load's answer is shown.
class RecentlyAddedView : public QWidget {
    Q_OBJECT
public:
    static constexpr int pickerWidth = 120;

    explicit RecentlyAddedView(const AppServices& services, QWidget* parent = nullptr);
    ~RecentlyAddedView() override;

    // The moment and calendar the periods count back from; the system's by default.
    void setClock(std::function<QDateTime()> now, const QTimeZone& zone);

    void loadTracks();
    void playAll();
    void shuffleAll();

    RecentTimeWindow::Case timeWindow() const { return timeWindow_; }
    void setTimeWindow(RecentTimeWindow::Case window);
    const QList<Track>& tracks() const { return tracks_; }
    bool isLoading() const { return isLoading_; }
    const std::optional<QList<Track>>& tracksToEdit() const { return tracksToEdit_; }
    void clearTracksToEdit() { tracksToEdit_.reset(); }

signals:
    // "Edit Info" was chosen: the page opens the track editor over itself.
    void tracksToEditChanged();

public:
    TrackTableView* table() const { return table_; }
    LibraryPageHeader* header() const { return header_; }
    QPushButton* playAllButton() const { return playAll_; }
    QPushButton* shuffleAllButton() const { return shuffleAll_; }
    QComboBox* periodPicker() const { return picker_; }
    EmptyStateView* emptyState() const { return empty_; }
    Spinner* spinner() const { return spinner_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildHeader();
    void apply(QList<Track> tracks);
    void updateState();

    AppServices services_;
    AsyncDelivery delivery_{this};
    std::function<QDateTime()> now_;
    QTimeZone zone_;
    RecentTimeWindow::Case timeWindow_ = RecentTimeWindow::all;
    QList<Track> tracks_;
    bool isLoading_ = true;
    std::optional<QList<Track>> tracksToEdit_;

    LibraryPageHeader* header_;
    QPushButton* playAll_ = nullptr;
    QPushButton* shuffleAll_ = nullptr;
    QComboBox* picker_ = nullptr;
    Spinner* spinner_;
    EmptyStateView* empty_;
    TrackTableView* table_;
};
