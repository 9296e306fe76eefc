#pragma once

#include <QGlyphRun>
#include <QLabel>

#include <optional>

// A one-line label for texts that change every second, such as "1:23" or "-5:37". It draws the
// same pixels as a QLabel with the same font, colour and alignment, but places the glyphs itself:
// a QLabel lays its text out again on every paint, which was most of what a playing position's
// tick cost. Texts it cannot place as QLabel would (other characters, rich text, word wrap,
// margins, frames, a disabled look, style sheets, decorated fonts) are drawn by QLabel.
class TimeLabel : public QLabel {
    Q_OBJECT
public:
    explicit TimeLabel(QWidget* parent = nullptr);

    // Whether the current text, font and settings are drawn without QLabel's text layout.
    bool drawsGlyphsItself() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct PlacedText {
        QGlyphRun glyphs;
        QRectF bounds;
    };

    bool hasPlainLook() const;
    std::optional<PlacedText> placeText() const;
};
