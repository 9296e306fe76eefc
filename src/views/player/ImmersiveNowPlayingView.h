#pragma once

#include "app/AppServices.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class ImmersiveLyricsContent;
class QLabel;
class QScrollArea;
class QSlider;
class QStackedWidget;
class QToolButton;
class Spinner;

// The full-screen now-playing surface: the current track over a blurred copy of its cover and a
// slowly swinging gradient, with lyrics, position, transport and volume. It shows what the
// now-playing state and the playback position publish and keeps only the state of a position
// drag. While it is shown it takes Space, Escape, Left and Right before any main window.
class ImmersiveNowPlayingView : public QWidget {
    Q_OBJECT
public:
    static constexpr int artworkSize = 350;
    static constexpr int lyricsMaximumHeight = 300;
    static constexpr int volumeSliderWidth = 120;
    static constexpr int gradientPeriodMs = 8000; // one swing between the diagonals
    static constexpr int frameIntervalMs = 50;    // the gradient's frame rate is capped at 20 per second
    static constexpr double seekStepSeconds = 10;

    ImmersiveNowPlayingView(AppServices services, std::function<void()> onClose, QWidget* parent = nullptr);
    ~ImmersiveNowPlayingView() override;

    // The pointing-hand cursor over a clickable widget. Set on the widget itself, so it goes with
    // the widget and no application-wide cursor can be left behind.
    static void updateHoverCursor(QWidget* widget);

    // The key rules, also used by the tests: true when the key was taken.
    bool handleKey(QKeyCombination key);

    // 0 with the gradient from top-trailing to bottom-leading, 1 from top-leading to bottom-trailing.
    double gradientPhase() const { return gradientPhase_; }
    bool isAnimating() const { return frameTimer_.isActive(); }
    // How many backdrops were blurred; one per artwork and window size.
    int backdropBlurCount() const { return blurCount_; }
    // How many times the backdrop, gradient and shade were drawn into the scene; once per
    // gradient frame, however many parts of the window repaint over it.
    int sceneRenderCount() const { return sceneRenders_; }
    bool isSeeking() const { return isSeeking_; }

    QLabel* titleLabel() const { return title_; }
    QLabel* artistLabel() const { return artist_; }
    QWidget* albumLine() const { return albumLine_; }
    QLabel* albumLabel() const { return album_; }
    QLabel* albumYearLabel() const { return year_; }
    QLabel* albumGenreLabel() const { return genre_; }
    QLabel* elapsedLabel() const { return elapsed_; }
    QLabel* totalLabel() const { return total_; }
    QSlider* positionSlider() const { return position_; }
    QSlider* volumeSlider() const { return volume_; }
    QToolButton* closeButton() const { return close_; }
    QToolButton* playPauseButton() const { return playPause_; }
    QToolButton* shuffleButton() const { return shuffle_; }
    QToolButton* repeatButton() const { return repeat_; }
    ImmersiveLyricsContent* lyricsContent() const { return lyrics_; }
    QScrollArea* lyricsScrollArea() const { return lyricsScroll_; }
    QLabel* noLyricsLabel() const { return noLyrics_; }
    QLabel* artworkLabel() const { return artwork_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildTopBar();
    QWidget* buildMainRow();
    QWidget* buildInformation();
    QWidget* buildLyricsArea();
    QWidget* buildControls();
    QWidget* buildPositionRow();
    QWidget* buildTransportRow();
    QWidget* buildVolumeRow();
    void observe();

    void showTrack();
    void showArtwork();
    void showLyrics();
    void showPlaybackState();
    void showShuffleAndRepeat();
    void showVolume();
    void showProgress();
    void showDuration();
    void advanceGradient();
    struct SceneKey {
        double phase = -1;
        QSize size;
        qreal devicePixelRatio = 0;
        qint64 artwork = 0;
        QRgb dominant = 0;
        QRect controls;
        friend bool operator==(const SceneKey&, const SceneKey&) = default;
    };
    SceneKey currentSceneKey() const;
    void renderScene();

    double duration() const;
    void seekTo(double seconds);

    AppServices services_;
    std::function<void()> onClose_;

    bool isSeeking_ = false;
    double seekPosition_ = 0;

    QTimer frameTimer_;
    QElapsedTimer animationClock_;
    double gradientPhase_ = 0;
    QImage backdrop_;
    qint64 backdropKey_ = 0;
    int blurCount_ = 0;
    // Everything behind the widgets at the current gradient frame, at device resolution: a
    // repaint of a label or a slider copies its own rectangle from here.
    QImage scene_;
    SceneKey sceneKey_;
    int sceneRenders_ = 0;

    QLabel* title_ = nullptr;
    QLabel* artist_ = nullptr;
    QWidget* albumLine_ = nullptr;
    QLabel* album_ = nullptr;
    QLabel* year_ = nullptr;
    QLabel* dot_ = nullptr;
    QLabel* genre_ = nullptr;
    QLabel* artwork_ = nullptr;
    QWidget* controls_ = nullptr;
    QStackedWidget* lyricsStack_ = nullptr;
    QScrollArea* lyricsScroll_ = nullptr;
    ImmersiveLyricsContent* lyrics_ = nullptr;
    Spinner* lyricsSpinner_ = nullptr;
    QLabel* noLyrics_ = nullptr;
    QLabel* elapsed_ = nullptr;
    QLabel* total_ = nullptr;
    QSlider* position_ = nullptr;
    QSlider* volume_ = nullptr;
    QToolButton* close_ = nullptr;
    QToolButton* shuffle_ = nullptr;
    QToolButton* playPause_ = nullptr;
    QToolButton* repeat_ = nullptr;
};
