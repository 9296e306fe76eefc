#pragma once

#include <QColor>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QWidget>

#include <optional>

class QVariantAnimation;

// The now-playing colour laid over a window's own palette (window, base, alternate base, button) at
// 12 %, faded in and out over half a second as the colour comes and goes. Recomputed from the
// application palette whenever it changes, so a switch between light and dark keeps the right base.
class WindowTint : public QObject {
    Q_OBJECT
public:
    static constexpr double opacity = 0.12;
    static constexpr int fadeMs = 500;

    static QPalette tinted(const QPalette& base, const QColor& colour, double strength);

    explicit WindowTint(QWidget* target);

    void setColor(const std::optional<QColor>& colour);
    // 0 without a tint, 1 with the full tint.
    double strength() const { return strength_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();

    QPointer<QWidget> target_;
    QColor colour_;
    bool present_ = false;
    double strength_ = 0.0;
    QVariantAnimation* fade_;
};
