#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// What the A–Z strip beside long lists does with the pointer: rows of 14 points from 4 points below
// the top ("A" … "Z", then "#"), positions outside clamped to the first or last row, each available
// letter reported once while the pointer stays on it, unavailable letters passed over.
class SectionIndexTracker {
public:
    // "A" to "Z" followed by "#".
    static const QStringList& letters();
    // The row under y, clamped into 0…26.
    static int rowAt(double y);

    // A press or a move during the press: the letter to report, if any.
    std::optional<QString> pointerAt(double y, const QSet<QString>& availableLetters);
    // The press ended: the highlight and the background go.
    void release();

    bool isDragging() const { return dragging_; }
    const std::optional<QString>& hoveredLetter() const { return hovered_; }

private:
    bool dragging_ = false;
    std::optional<QString> hovered_;
};
