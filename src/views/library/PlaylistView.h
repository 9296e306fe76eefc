#pragma once

#include "app/AppServices.h"
#include "models/CompactTrack.h"
#include "models/Playlist.h"
#include "models/SmartPlaylistCriteria.h"
#include "models/Track.h"
#include "ui/AsyncDelivery.h"
#include "ui/SearchTextField.h"
#include "ui/ToolbarFieldOwner.h"
#include "views/library/PlaylistSearch.h"

#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class CoverPageHeader;
class EmptyStateView;
class QPushButton;
class TrackTableView;

// The page of one playlist or of the favourites: a header with the count, duration and the kind's
// buttons, a "Search songs" field in the window's toolbar, and the track table or the kind's empty
// state. Lists are read off the main thread; reloads asked for while one runs become one more.
// Removing, clearing, reordering, deleting, exporting and saving rules change the stored data.
class PlaylistView : public QWidget, public ToolbarFieldOwner {
    Q_OBJECT
public:
    enum class Kind { favorites, smart, plain };
    using ChooseExportPath = std::function<QString(QWidget* parent, const QString& proposedName)>;
    static inline const QString searchPrompt = QStringLiteral("Search songs");
    static inline const QString deleteTitle = QStringLiteral("Delete Playlist");
    static inline const QString clearTitle = QStringLiteral("Clear Playlist");
    static inline const QString exportTitle = QStringLiteral("Export Playlist");

    PlaylistView(const AppServices& services, const Playlist& playlist, QWidget* parent = nullptr);
    // The favourites page.
    explicit PlaylistView(const AppServices& services, QWidget* parent = nullptr);
    ~PlaylistView() override;

    QWidget* toolbarField() const override;
    Kind kind() const { return kind_; }
    const std::optional<Playlist>& playlist() const { return playlist_; }
    QString displayName() const;
    const QList<Track>& tracks() const { return tracks_; }
    QList<Track> filteredTracks() const;
    const QString& searchText() const { return searchText_; }
    void setSearchText(const QString& text);
    // True from a load's start until the newest list is shown; reads counts every list read started.
    bool isLoading() const { return loading_; }
    int reads() const { return reads_; }

    void loadTracks();
    void playAll();
    const std::optional<QList<Track>>& tracksToEdit() const { return tracksToEdit_; }
    void editTracks(const QList<Track>& tracks);
    void closeEditor();

    // The changing actions.
    void removeTracks(const QList<qint64>& ids);
    void clearPlaylist();
    void reorderTracks(const QList<qint64>& ids);
    void deletePlaylist();
    void exportPlaylist();
    void saveSmartPlaylist(const QString& name, const SmartPlaylistCriteria& criteria);
    // The header's buttons: the two alerts and the rules editor.
    QMessageBox* requestClear();
    QMessageBox* requestDelete();
    void showRulesEditor();

    // What happens after the playlist is deleted (the window moves its selection away).
    void setDismiss(std::function<void()> dismiss) { dismiss_ = std::move(dismiss); }
    void setChooseExportPath(ChooseExportPath choose) { chooseExportPath_ = std::move(choose); }
    QMessageBox* exportAlert() const { return exportAlert_; }

    static QString deleteMessage(const QString& name);
    static QString clearMessage(const QString& name);
    // The proposed export file: the name with "/" and NUL replaced, so it stays one file name.
    static QString exportFileName(const QString& name);
    // The note shown over the table once the file is written.
    static QString exportedMessage(qsizetype count, const QString& path);

    CoverPageHeader* header() const { return header_; }
    TrackTableView* table() const { return table_; }
    EmptyStateView* emptyState() const { return empty_; }
    SearchTextField* searchField() const { return search_; }
    // The header's buttons in row order: play, clear, editRules, export, delete (those of the kind).
    QList<QPushButton*> visibleButtons() const;

Q_SIGNALS:
    void tracksLoaded();
    void tracksToEditChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Loaded {
        QList<Track> tracks;
        QList<CompactTrack> rows;
        PlaylistSearch search;
    };
    PlaylistView(const AppServices& services, std::optional<Playlist> playlist, Kind kind, QWidget* parent);
    void buildHeader();
    void observe();
    void startLoad();
    void apply(Loaded loaded);
    void showList(QList<Track> tracks, const QList<CompactTrack>& rows);
    void applySearch();
    void keepOnly(const std::vector<qsizetype>& places);
    void updateState();
    void updateTableConfig();
    void refreshPlaylist();
    void favoriteChanged(const QVariantMap& userInfo);
    void unfavorite(const QList<Track>& tracks);
    void afterReorder(const QList<qint64>& ids, bool stored);

    AppServices services_;
    std::optional<Playlist> playlist_;
    Kind kind_;
    QList<Track> tracks_;
    PlaylistSearch searchKeys_;
    QString searchText_;
    bool loading_ = false;
    bool loaded_ = false;
    bool reloadPending_ = false;
    int reads_ = 0;
    // Favourite flags this page cleared whose notices are still on their way: one reload after the last.
    QSet<qint64> awaitedFavorites_;
    std::optional<QList<Track>> tracksToEdit_;
    std::function<void()> dismiss_;
    ChooseExportPath chooseExportPath_;
    AsyncDelivery loads_{this};
    AsyncDelivery writes_{this};
    AsyncDelivery playlistRead_{this};

    CoverPageHeader* header_ = nullptr;
    QPushButton* play_ = nullptr;
    QPushButton* clear_ = nullptr;
    QPushButton* editRules_ = nullptr;
    QPushButton* export_ = nullptr;
    QPushButton* delete_ = nullptr;
    EmptyStateView* empty_ = nullptr;
    TrackTableView* table_ = nullptr;
    QPointer<SearchTextField> search_;
    QPointer<QMessageBox> exportAlert_;
};
