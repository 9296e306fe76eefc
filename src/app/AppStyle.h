#pragma once

#include <QProxyStyle>

// The program's widget style: Fusion, with scroll bars shown only while scrolling when the program's
// preference "AppleShowScrollBars" asks for that, and check boxes, radio buttons and text fields that
// stand out from the card they sit on in both looks.
class AppStyle : public QProxyStyle {
    Q_OBJECT
public:
    AppStyle();

    void setScrollBarsWhenScrolling(bool whenScrolling) { whenScrolling_ = whenScrolling; }
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

private:
    bool whenScrolling_ = false;
};
