#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

class QPainter;

// The 200 × 200 picture at the head of the album and artist pages: the loaded image cropped to
// fill its shape, or the page's placeholder while there is none, with a soft shadow below.
class HeaderPicture : public QWidget {
    Q_OBJECT
public:
    enum class Shape { roundedSquare, circle };
    using PlaceholderPainter = std::function<void(QPainter& painter, const QRectF& rect)>;
    static constexpr int side = 200;
    static constexpr int cornerRadius = 12;

    HeaderPicture(Shape shape, PlaceholderPainter placeholder, QWidget* parent = nullptr);

    void setImage(const QImage& image);
    void clearImage() { setImage({}); }
    bool hasImage() const { return !image_.isNull(); }
    const QImage& image() const { return image_; }
    void setPlaceholder(PlaceholderPainter placeholder);

    // The album placeholder: a faint fill under the disc symbol, inset 40 on every side.
    static void paintAlbumPlaceholder(QPainter& painter, const QRectF& rect, const QPalette& palette);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Shape shape_;
    PlaceholderPainter placeholder_;
    QImage image_;
};
