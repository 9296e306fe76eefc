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

    static void paint(QPainter& painter, const QRectF& area, const QString& name);
    // The same drawing as a pixmap of `size`, kept per name and size by the caller if it wants.
    static QPixmap render(const QString& name, const QSize& size, qreal devicePixelRatio);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
};
