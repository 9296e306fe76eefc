#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <optional>

class QVariantAnimation;

// The control bar's small cover: the artwork filling a rounded square, or the "music.note"
// placeholder. A new track cross-fades to what it shows over 0.4 s; a new picture for the same
// track (artwork that arrives later) replaces it at once.
class TrackCoverView : public QWidget {
    Q_OBJECT
public:
    static constexpr int side = 48;
    static constexpr int animationMs = 400;

    explicit TrackCoverView(QWidget* parent = nullptr);

    // `trackId` is none without a track.
    void show(const QImage& artwork, std::optional<std::int64_t> trackId);
    bool showsArtwork() const { return !image_.isNull(); }
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintFace(QPainter& painter, const QImage& image) const;

    QImage image_;
    QImage previous_;
    std::optional<std::int64_t> trackId_;
    bool hasShown_ = false;
    double progress_ = 1.0;
    QVariantAnimation* fade_;
};
