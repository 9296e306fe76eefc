#pragma once

#include <QPushButton>

// One segment of a row of exclusive choices: the chosen segment is filled with the accent colour,
// the others show only an outline, so the choice reads at a glance in either look.
class SegmentButton : public QPushButton {
    Q_OBJECT
public:
    explicit SegmentButton(const QString& text, QWidget* parent = nullptr);

    // The fill and the text colour of a segment in `palette`.
    static QColor fillColour(const QPalette& palette, bool chosen);
    static QColor textColour(const QPalette& palette, bool chosen);

protected:
    void paintEvent(QPaintEvent* event) override;
};
