#pragma once

#include <QVariantAnimation>
#include <QWidget>

// The mini player's thin position bar: a track with an accent fill from the leading edge. A press
// and drag report the fraction under the pointer; the host decides what the fill shows.
class MiniSeekBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int thinHeight = 4;
    static constexpr int thickHeight = 8;
    static constexpr int growDurationMs = 150;

    explicit MiniSeekBar(QWidget* parent = nullptr);

    // 0…1 of the width; anything else is clamped, and a value that is not finite counts as 0.
    void setFraction(double fraction);
    double fraction() const { return fraction_; }
    // Grows to 8 px (or back to 4 px) over 0.15 s.
    void setExpanded(bool expanded);
    bool isExpanded() const { return expanded_; }
    // The fraction a pointer at `x` stands for.
    double fractionAt(int x) const;

Q_SIGNALS:
    void dragged(double fraction);
    void released(double fraction);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // How far the accent fill reaches, in pixels.
    int fillWidth() const;

    double fraction_ = 0;
    bool expanded_ = false;
    bool pressed_ = false;
    QVariantAnimation grow_;
};
