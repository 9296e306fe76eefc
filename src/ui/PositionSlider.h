#pragma once

#include <QRect>
#include <QSlider>
#include <QStyleOptionSlider>

#include <optional>

// A horizontal slider for a position that moves on by itself: a new value redraws only the strip
// the handle left and the strip it reached (the groove's fill ends under the handle), and nothing
// when the handle stays on the same pixels. Every other change redraws the whole slider.
class PositionSlider : public QSlider {
    Q_OBJECT
public:
    explicit PositionSlider(QWidget* parent = nullptr);

    // Where the style draws the handle for the current position.
    QRect handleRect() const;

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void forgetShownHandle();

    // The handle as last drawn or asked to be drawn; empty while the whole slider is due.
    QRect shownHandle_;
    // The style's view of the slider as last drawn whole, for asking where the handle goes
    // without building a new one on every position update.
    mutable std::optional<QStyleOptionSlider> option_;
};
