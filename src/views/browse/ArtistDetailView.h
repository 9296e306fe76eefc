#pragma once

#include "app/AppServices.h"
#include "metadata/ArtworkManager.h"
#include "models/Album.h"
#include "models/Artist.h"
#include "models/ArtistTracksInfo.h"
#include "ui/AsyncDelivery.h"

#include <QList>
#include <QWidget>

#include <cstdint>
#include <optional>

class ArtistAlbumsSection;
class ArtistSongsView;
class DetailHeader;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class Spinner;
class Toast;
class TrackRow;

// The page of one artist: the header (picture, name, counts, the play and queue buttons) over a
// scroll area with the artist's albums, most-played tracks and all songs. Albums and tracks are
// read off the main thread; only the newest load of a living page is applied. Main thread.
class ArtistDetailView : public QWidget {
    Q_OBJECT
public:
    static constexpr int shownTopTracks = 10;

    // What one background load read.
    struct LoadedData {
        QList<Album> albums;
        ArtistTracksInfo info;
    };
    enum class State { loading, empty, sections };

    ArtistDetailView(const AppServices& services, const Artist& artist, QWidget* parent = nullptr);
    ~ArtistDetailView() override;

    const Artist& artist() const { return artist_; }
    const std::optional<ArtistTracksInfo>& tracksInfo() const { return tracksInfo_; }
    const QList<Album>& albums() const { return albums_; }
    const std::optional<QList<Track>>& topTracks() const { return topTracks_; }
    bool hasLoadedData() const { return hasLoadedData_; }
    State state() const;

    // "N album(s) • N track(s) • duration", each a text of its own; before a load found tracks, the
    // artist row's own track count and no duration.
    QStringList countTexts() const;
    // Played tracks (play count at least 1), most played first, ties in load order; none when no
    // track was played.
    static std::optional<QList<Track>> computeTopTracks(const std::optional<ArtistTracksInfo>& info);
    static LoadedData fetchArtistData(DatabaseManager& db, std::int64_t artistId);

    DetailHeader* header() const { return header_; }
    ArtistAlbumsSection* albumsSection() const { return albumsSection_; }
    QWidget* topTracksSection() const { return topSection_; }
    QList<TrackRow*> topTrackRows() const { return topRows_; }
    ArtistSongsView* songs() const { return songs_; }
    Toast* toast() const { return toast_; }

    void loadData();
    void playArtist();
    void shuffleArtist();
    void addArtistToQueue();
    void playArtistNext();

Q_SIGNALS:
    // A background load was applied to the page.
    void dataApplied();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildSections();
    void requestArtwork();
    void applyArtwork(const ArtworkManager::ArtworkResult& result);
    void applyLoadedData(LoadedData data);
    void showTopTracks();
    void showCounts();
    void showState();
    QList<Track> loadedTracks() const;

    AppServices services_;
    Artist artist_;
    std::optional<ArtistTracksInfo> tracksInfo_;
    QList<Album> albums_;
    bool hasLoadedData_ = false;
    std::optional<QList<Track>> topTracks_;

    DetailHeader* header_;
    QStackedWidget* body_;
    Spinner* spinner_;
    QLabel* emptyText_;
    QScrollArea* scroll_;
    ArtistAlbumsSection* albumsSection_;
    QWidget* topSection_;
    QVBoxLayout* topRowsLayout_;
    QList<TrackRow*> topRows_;
    ArtistSongsView* songs_;
    Toast* toast_;
    AsyncDelivery load_{this};
    std::uint64_t artworkGeneration_ = 0;
};
