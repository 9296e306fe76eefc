#pragma once

#include "playback/LoadingState.h"

#include <QImage>
#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>

#include <cstdint>
#include <optional>

class Spinner;

// The now-playing panel's 240 × 240 cover: a spinner while the artwork loads, else the image
// (fading in when the track changes), else the "music.note" placeholder. A double click opens the
// immersive window; a secondary click asks the host for its menu.
class NowPlayingArtworkView : public QWidget {
    Q_OBJECT
public:
    enum class Face { loading, image, placeholder };
    static constexpr int side = 240;
    static constexpr int fadeDurationMs = 400;

    explicit NowPlayingArtworkView(QWidget* parent = nullptr);

    // `trackId` tells a new track (fade) from a new image of the same one.
    void show(const LoadingState& state, const QImage& artwork, std::optional<std::int64_t> trackId,
              const std::optional<QString>& albumTitle);
    Face face() const { return face_; }
    double fadeProgress() const { return fade_; }
    // The "music.note" symbol as last drawn: rendered once per size, scale and colour.
    const QPixmap& placeholderPixmap() const { return placeholder_; }

Q_SIGNALS:
    void doubleClicked();
    void menuRequested(const QPoint& globalPosition);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QRect cardRect() const;
    const QPixmap& placeholder(const QRect& inner);

    Face face_ = Face::placeholder;
    QImage image_;
    qint64 shownArtworkKey_ = 0;
    QImage shadow_;
    QPixmap placeholder_;
    QColor placeholderTint_;
    qreal placeholderRatio_ = 0;
    int placeholderSide_ = 0;
    std::optional<std::int64_t> trackId_;
    double fade_ = 1;
    QVariantAnimation fadeAnimation_;
    Spinner* spinner_;
};
