#pragma once

#include <QByteArray>
#include <QColor>
#include <QIcon>
#include <QIconEngine>
#include <QPixmap>

// Draws a symbol at the size it is asked for, when it is asked for, tinted. Icons are made by the
// dozen while a window is built, and most sizes are never shown: drawing every size of every icon up
// front was a large share of the program's start. What is drawn is kept for the whole program, so
// the same symbol in the same tint and size is drawn once however many icons show it. Main thread.
class SymbolIconEngine : public QIconEngine {
public:
    // Our own drawing (`svg`, black on transparent) or the theme icon `themeName`, looked up when
    // first drawn; `symbol` names it in the drawings kept.
    SymbolIconEngine(QString symbol, QByteArray svg, QString themeName, QColor tint, QColor selectedTint);

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QString key() const override { return QStringLiteral("SymbolIconEngine"); }
    bool isNull() override { return svg_.isEmpty() && themeName_.isEmpty(); }

private:
    QPixmap draw(const QSize& size, QIcon::Mode mode) const;

    QString symbol_;
    QByteArray svg_;
    QString themeName_;
    QColor tint_;
    QColor selectedTint_;
};
