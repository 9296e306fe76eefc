#pragma once

#include <QWidget>

#include <functional>

// One band of the equaliser, drawn upright from +12 dB at the top to -12 dB at the bottom: the
// track, the 0 dB line, the bar from the line to the knob and the knob. Only a drag that starts
// on the knob changes the gain, from the press on; the track, a click beside the knob and the
// wheel do nothing.
class EQBandSlider : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 180;
    static constexpr int kKnob = 14;

    EQBandSlider(int band, QString label, QWidget* parent = nullptr);

    int band() const { return band_; }
    const QString& bandLabel() const { return label_; }
    float gain() const { return gain_; }
    void setGain(float gainDb);
    void setActive(bool active);

    // Where the knob's centre is drawn for a gain, in an area `height` high.
    static double knobY(float gainDb, double height = kHeight);
    // The gain the pointer's height gives, the pointer held within the knob's travel.
    static float gainAt(double y, double height = kHeight);

    // The accessible adjustment: one dB up or down from the current gain, within +-12.
    void increment();
    void decrement();

    // Called with every change the pointer makes (band, gain).
    std::function<void(int, float)> onChange;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void change(float gainDb);

    const int band_;
    const QString label_;
    float gain_ = 0;
    bool active_ = true;
    bool dragging_ = false;
};
