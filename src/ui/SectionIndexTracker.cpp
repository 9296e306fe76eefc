/*
 * Turns pointer heights into letters and remembers the last one reported, so a drag inside one row
 * reports it once.
 */
#include "ui/SectionIndexTracker.h"

#include <algorithm>
#include <cmath>

namespace {
// These two must match SectionIndexView's verticalInset and rowHeight + rowSpacing, or the
// reported letter is not the one painted under the pointer.
constexpr double kTopInset = 4;
constexpr double kRowPitch = 14; // 13-point rows with 1 point between them
} // namespace

const QStringList& SectionIndexTracker::letters() {
    static const QStringList list = [] {
        QStringList built;
        for (char c = 'A'; c <= 'Z'; ++c) {
            built.append(QString(QLatin1Char(c)));
        }
        built.append(QStringLiteral("#"));
        return built;
    }();
    return list;
}

int SectionIndexTracker::rowAt(double y) {
    // Clamped while still a double, since casting an out-of-range value to int is undefined. For y
    // = 31, 27 / 14 truncates to row 1, "B".
    const double row = std::isfinite(y) ? std::trunc((y - kTopInset) / kRowPitch) : 0.0;
    return static_cast<int>(std::clamp(row, 0.0, static_cast<double>(letters().size() - 1)));
}

std::optional<QString> SectionIndexTracker::pointerAt(double y, const QSet<QString>& availableLetters) {
    dragging_ = true;
    const QString& letter = letters().at(rowAt(y));
    // An unavailable letter leaves hovered_ alone, so going from A over a missing B and back
    // reports nothing new.
    if (letter == hovered_ || !availableLetters.contains(letter)) {
        return std::nullopt;
    }
    hovered_ = letter;
    return letter;
}

void SectionIndexTracker::release() {
    dragging_ = false;
    hovered_.reset();
}
