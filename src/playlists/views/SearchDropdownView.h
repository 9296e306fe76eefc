#pragma once

#include "models/Album.h"
#include "models/Artist.h"
#include "models/Track.h"

#include <QFrame>
#include <QHash>
#include <QImage>
#include <QPointer>

#include <functional>

class ArtworkManager;
class QScrollArea;
class QVBoxLayout;
class SearchDropdownRow;
class SearchManager;

// The live results under the toolbar search field: "Searching...", the no-results line, or up to 5
// tracks, 3 albums and 3 artists. A frameless child of the window's content, raised over it by its
// host, which also decides when it shows. A click hands the item to the host's callback; the pop-up
// never takes the keyboard focus, so typing in the field goes on undisturbed: the field's Down and Up
// select a row here and its Return picks the selected one.
class SearchDropdownView : public QFrame {
    Q_OBJECT
public:
    enum class Display { searching, noResults, results };

    static constexpr int panelWidth = 350;
    static constexpr int maximumHeight = 400;
    static constexpr int shownTracks = 5;
    static constexpr int shownAlbums = 3;
    static constexpr int shownArtists = 3;
    // A section header shows its full count from this many results on.
    static constexpr int countThreshold = 6;

    SearchDropdownView(SearchManager& search, ArtworkManager* artwork, QWidget* parent = nullptr);

    void setOnTrackSelected(std::function<void(const Track&)> callback) { onTrack_ = std::move(callback); }
    void setOnAlbumSelected(std::function<void(const Album&)> callback) { onAlbum_ = std::move(callback); }
    void setOnArtistSelected(std::function<void(const Artist&)> callback) { onArtist_ = std::move(callback); }

    Display display() const { return display_; }

    // Moves the selection `step` rows down (up when negative), from no selection to the first or the
    // last row, and back to none past either end.
    void moveSelection(int step);
    // Picks the selected row as a click would; false when no row is selected.
    bool activateSelection();
    SearchDropdownRow* selectedRow() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    QWidget* statusLine();
    QWidget* messageLine();
    QWidget* resultList();
    QWidget* sectionHeader(const QString& symbol, const QString& title, qsizetype count, QWidget* parent);
    SearchDropdownRow* addRow(QVBoxLayout* list, const QString& key, SearchDropdownRow* row);
    void requestPicture(const QString& key, SearchDropdownRow* row,
                        const std::function<void(std::function<void(const QImage&)>)>& request);
    void fitHeight(QWidget* content);
    void select(int index);

    SearchManager& search_;
    ArtworkManager* artwork_;
    std::function<void(const Track&)> onTrack_;
    std::function<void(const Album&)> onAlbum_;
    std::function<void(const Artist&)> onArtist_;
    Display display_ = Display::noResults;
    QVBoxLayout* layout_ = nullptr;
    QWidget* content_ = nullptr;
    QList<SearchDropdownRow*> rows_; // in reading order; owned by content_
    int selected_ = -1;
    // The pictures of the rows on screen, by kind and id: a row still shown after new results keeps its
    // picture.
    QHash<QString, QImage> pictures_;
};
