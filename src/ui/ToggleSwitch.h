#pragma once

#include <QAbstractButton>

// An on/off switch: a checkable button drawn as a pill with a sliding knob. Its text is only its
// accessible name (the label of a switch whose label is hidden). Space toggles it.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(const QString& accessibleName, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // The pill's colour in `palette`: off, it is an opaque grey with at least 3:1 contrast to the
    // control background in both looks.
    static QColor trackColour(const QPalette& palette, bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
};
