#pragma once

#include <QString>
#include <QWidget>

class QPainter;

// The picture of an artist without one: the name's colour gradient (ArtistPlaceholderStyle) filling
// the whole area, with the name's initial centred on it at 0.45 of the shorter side. The widget is
// for pages; tiles paint the same with paint(). Clipping and framing are the container's.
class ArtistInitialPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit ArtistInitialPlaceholder(const QString& name = QString(), QWidget* parent = nullptr);

    void setName(const QString& name);
    const QString& name() const { return name_; }
    QString initial() const;

    // With a corner radius the gradient fills a rounded rectangle (a tile's clip, without clipping).
    static void paint(QPainter& painter, const QRectF& area, const QString& name, qreal cornerRadius = 0);
    // The same drawing from pixmaps kept by colour and by initial (a name has one of 360 colours),
    // for grids that draw many placeholders per frame: large text drawn afresh is slow.
    static void paintCached(QPainter& painter, const QRect& area, const QString& name, qreal cornerRadius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
};
