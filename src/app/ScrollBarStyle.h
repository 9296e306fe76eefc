#pragma once

#include <QProxyStyle>

// The program's widget style: Fusion, with scroll bars shown only while scrolling when the program's
// preference "AppleShowScrollBars" asks for that.
class ScrollBarStyle : public QProxyStyle {
    Q_OBJECT
public:
    ScrollBarStyle();

    void setScrollBarsWhenScrolling(bool whenScrolling) { whenScrolling_ = whenScrolling; }
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

private:
    bool whenScrolling_ = false;
};
