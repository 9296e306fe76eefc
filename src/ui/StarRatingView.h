#pragma once

#include <QWidget>

#include <optional>

class QPainter;

// The five-star control of the now-playing panel and the painter of the track table's rating cell,
// both over the StarRating rules. It never stores a choice: a click reports the new rating through
// ratingChosen and the host writes it and hands the stored value back with setRating.
class StarRatingView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpacing = 2;

    explicit StarRatingView(QWidget* parent = nullptr);

    void setRating(std::optional<int> rating);
    std::optional<int> rating() const { return rating_; }
    void setStarSize(int px);
    int starSize() const { return starSize_; }

    // The star under x from the leading edge for stars of `starSize` pixels two pixels apart.
    static std::optional<int> starAt(double x, int starSize);
    // Draws five stars at the leading edge of `rect`, centred vertically: filled ones amber, the
    // others in the secondary text colour at 40 %.
    static void paintStars(QPainter& painter, const QRect& rect, std::optional<int> rating,
                           const QPalette& palette, int starSize = 12);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void ratingChosen(std::optional<int> rating);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void updateAccessibleName();

    std::optional<int> rating_;
    int starSize_ = 16;
};
