#pragma once

#include <QWidget>

class QSlider;

// The seek slider with its click layer: a press on the knob drags the slider (the bar seeks on
// release), a press anywhere else in the area is a click that seeks at once to that point. The arrow
// keys move the knob 5 s, Page Up/Down 10 s (the slider counts milliseconds).
class SeekArea : public QWidget {
    Q_OBJECT
public:
    static constexpr int areaHeight = 16;
    static constexpr int keyStepMilliseconds = 5000;

    explicit SeekArea(QWidget* parent = nullptr);

    QSlider* slider() const { return slider_; }
    // Where the knob is drawn, in the area's coordinates.
    QRect knobRect() const;

Q_SIGNALS:
    // `x` in the area's own coordinates.
    void clicked(double x, double width);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QSlider* slider_;
};
