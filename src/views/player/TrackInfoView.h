#pragma once

#include "models/Track.h"

#include <QWidget>

#include <optional>

class ElidingLabel;
class NowPlayingManager;
class PlayerManager;
class QLabel;
class QToolButton;
class RadioManager;
class TrackCoverView;

// The leading group of the control bar: cover, title, artist with the quality badge, the running
// radio station and the favourite heart. It holds no copy of the track: every update reads the
// now-playing mirror again.
class TrackInfoView : public QWidget {
    Q_OBJECT
public:
    static inline const QString noTrackTitle = QStringLiteral("No track playing");
    static inline const QString unknownArtist = QStringLiteral("Unknown Artist");
    static constexpr int textMinimumWidth = 120;
    static constexpr int textMaximumWidth = 200;

    // `radio` may be null: then no station line is shown.
    TrackInfoView(NowPlayingManager& nowPlaying, PlayerManager& player, RadioManager* radio,
                  QWidget* parent = nullptr);

    // The album artist when present (an empty one counts), else the artist, else "Unknown Artist".
    static QString artistLine(const std::optional<Track>& track);
    static std::optional<QString> qualityBadgeText(const std::optional<Track>& track);

    void toggleFavorite();

    TrackCoverView* cover() const { return cover_; }
    QLabel* titleLabel() const;
    QLabel* artistLabel() const;
    QLabel* badge() const { return badge_; }
    QWidget* radioLine() const { return radioLine_; }
    QLabel* stationLabel() const;
    QToolButton* heartButton() const { return heart_; }

private:
    QWidget* buildText();
    void updateTrack();
    void updateCover();
    void updateRadio();
    void updateHeart();

    NowPlayingManager& nowPlaying_;
    PlayerManager& player_;
    RadioManager* radio_;
    TrackCoverView* cover_;
    ElidingLabel* title_ = nullptr;
    ElidingLabel* artist_ = nullptr;
    QLabel* badge_ = nullptr;
    QWidget* radioLine_ = nullptr;
    ElidingLabel* station_ = nullptr;
    QToolButton* heart_;
};
