#pragma once

#include "app/AppServices.h"
#include "models/Track.h"

#include <QScrollArea>

#include <optional>

class NowPlayingArtworkView;
class NowPlayingLyricsSection;
class QLabel;
class QMenu;
class QStackedWidget;
class StarRatingView;

// The main window's right-hand panel for the track being played: cover, title, artist, album,
// year and genre, the rating, the format line with the file size, and the lyrics; without a
// track, a placeholder. It shows only what the now-playing state and the playback position
// publish; each action is one call into a service or one notice to the main window.
class NowPlayingView : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int minimumPanelWidth = 280;
    static constexpr int starSize = 16;

    explicit NowPlayingView(AppServices services, QWidget* parent = nullptr);

    // Library lookups for the artwork menu: a notice to the main window when the row exists,
    // nothing otherwise.
    static void goToArtist(DatabaseManager& database, std::int64_t artistId);
    static void goToAlbum(DatabaseManager& database, std::int64_t albumId);
    // Stores the chosen rating (none clears it) and has the now-playing state read the row again,
    // so the stars show what was stored. Outside files have no row and are left alone.
    static void setRating(const AppServices& services, std::optional<int> rating, const Track& track);

    // The artwork menu for the current track, as it would open now; none without a track.
    std::unique_ptr<QMenu> makeContextMenu();

    bool showsPlaceholder() const;
    // The track's face is built when the first track is shown, or on the first call of one of these.
    NowPlayingArtworkView* artworkView() const {
        ensureTrackContent();
        return artwork_;
    }
    NowPlayingLyricsSection* lyricsSection() const {
        ensureTrackContent();
        return lyrics_;
    }
    StarRatingView* ratingView() const {
        ensureTrackContent();
        return rating_;
    }
    QLabel* titleLabel() const {
        ensureTrackContent();
        return title_;
    }
    QLabel* artistLabel() const {
        ensureTrackContent();
        return artist_;
    }
    QLabel* albumLabel() const {
        ensureTrackContent();
        return album_;
    }
    QLabel* yearLabel() const {
        ensureTrackContent();
        return year_;
    }
    QLabel* genreLabel() const {
        ensureTrackContent();
        return genre_;
    }
    QLabel* formatLabel() const {
        ensureTrackContent();
        return format_;
    }
    QLabel* fileSizeLabel() const {
        ensureTrackContent();
        return fileSize_;
    }

private:
    void ensureTrackContent() const;
    QWidget* buildPlaceholder();
    void buildTrackContent();
    QWidget* buildInformation(QWidget* parent);
    QWidget* buildDetailsRow(QWidget* parent);
    QWidget* buildRating(QWidget* parent);
    QWidget* buildFormat(QWidget* parent);
    void observe();

    void showTrack();
    void showArtwork();
    void showLyrics();
    void showProgress();
    void openContextMenu(const QPoint& globalPosition);

    AppServices services_;
    QStackedWidget* faces_ = nullptr;
    QWidget* placeholder_ = nullptr;
    QWidget* content_ = nullptr;
    NowPlayingArtworkView* artwork_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* artist_ = nullptr;
    QLabel* album_ = nullptr;
    QWidget* yearItem_ = nullptr;
    QLabel* year_ = nullptr;
    QWidget* genreItem_ = nullptr;
    QLabel* genre_ = nullptr;
    StarRatingView* rating_ = nullptr;
    QLabel* format_ = nullptr;
    QLabel* fileSize_ = nullptr;
    NowPlayingLyricsSection* lyrics_ = nullptr;
};
