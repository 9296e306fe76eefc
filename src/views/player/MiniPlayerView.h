#pragma once

#include "app/AppServices.h"

#include <QPoint>
#include <QWidget>

#include <optional>

class MiniSeekBar;
class QLabel;
class QToolButton;

// The mini player's content, 300 × 76: a thin position bar along the top, then the cover, the title
// and artist, and previous, play/pause and next. It keeps only the state of a drag on the bar and
// of the pointer; everything else follows the now-playing state and the playback position.
class MiniPlayerView : public QWidget {
    Q_OBJECT
public:
    static constexpr int viewWidth = 300;
    static constexpr int viewHeight = 76;
    static constexpr int artworkSize = 56;

    explicit MiniPlayerView(AppServices services, QWidget* parent = nullptr);

    bool isSeeking() const { return isSeeking_; }
    double seekPosition() const { return seekPosition_; }
    bool isHovering() const { return isHovering_; }

    MiniSeekBar* seekBar() const { return seekBar_; }
    QLabel* artworkLabel() const { return artwork_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* artistLabel() const { return artist_; }
    QToolButton* previousButton() const { return previous_; }
    QToolButton* playPauseButton() const { return playPause_; }
    QToolButton* nextButton() const { return next_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* buildRow();
    void observe();
    void showTrack();
    void showArtwork();
    void showPlaybackState();
    void showFill();
    double duration() const;
    void setHovering(bool hovering);

    AppServices services_;
    bool isSeeking_ = false;
    double seekPosition_ = 0;
    bool isHovering_ = false;
    // A background drag that the window system would not take over: moved by hand.
    std::optional<QPoint> manualMoveOffset_;

    MiniSeekBar* seekBar_ = nullptr;
    QLabel* artwork_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* artist_ = nullptr;
    QToolButton* previous_ = nullptr;
    QToolButton* playPause_ = nullptr;
    QToolButton* next_ = nullptr;
};
