#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QString>

// The square pictures of the search views: an image scaled to fill the square (the overflow cropped),
// or a placeholder of a tinted square with a symbol centred on it; both clipped to a rounded
// rectangle or a circle.
class SearchPicture {
public:
    static constexpr int circle = -1; // as the corner radius: clip to a circle

    static QPixmap filled(const QImage& image, int size, int cornerRadius, qreal devicePixelRatio);
    static QPixmap placeholder(const QString& symbol, int size, int symbolSize, int cornerRadius,
                               const QColor& background, const QColor& symbolColour, qreal devicePixelRatio);
};
