#pragma once

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QIcon>
#include <QIconEngine>
#include <QPixmap>

// Draws a symbol at the size it is asked for, when it is asked for, tinted, and keeps what it drew.
// Icons are made by the dozen while a window is built, and most sizes are never shown: drawing
// every size of every icon up front was a large share of the program's start.
class SymbolIconEngine : public QIconEngine {
public:
    // Our own drawing (`svg`, black on transparent) or a theme icon (`source`).
    SymbolIconEngine(QByteArray svg, QIcon source, QColor tint, QColor selectedTint);

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QString key() const override { return QStringLiteral("SymbolIconEngine"); }
    bool isNull() override { return svg_.isEmpty() && source_.isNull(); }

private:
    QPixmap draw(const QSize& size, QIcon::Mode mode) const;

    QByteArray svg_;
    QIcon source_;
    QColor tint_;
    QColor selectedTint_;
    QHash<quint64, QPixmap> drawn_;
};
