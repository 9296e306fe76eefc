#pragma once

#include <QProxyStyle>

class QSlider;

// A click on a slider's groove puts the handle there at once (one value change) and starts a drag,
// as a position or volume slider should, instead of stepping by a page towards the click.
class JumpToClickStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Gives `slider` a style of this kind, owned by the slider.
    static void apply(QSlider* slider);

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};
