#pragma once

#include <QAbstractButton>

// An on/off switch: a checkable button drawn as a pill with a sliding knob. Its text is only its
// accessible name (the label of a switch whose label is hidden). Space toggles it.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(const QString& accessibleName, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
