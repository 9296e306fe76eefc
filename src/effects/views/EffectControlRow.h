#pragma once

#include <QWidget>

class QLabel;
class QSlider;

// One labelled slider of an effect pane: the label, the slider over [minimum, maximum] in `steps`
// equal positions, and the value text. A value out of the range shows at the nearer end (at the
// minimum when it is not a number); the pane writes the text.
class EffectControlRow : public QWidget {
    Q_OBJECT
public:
    EffectControlRow(const QString& label, double minimum, double maximum, int steps, int valueWidth,
                     QWidget* parent = nullptr);

    void setValue(double value);
    // The value at the slider's position.
    double value() const;
    void setValueText(const QString& text);
    QString valueText() const;
    QSlider* slider() const { return slider_; }
    QLabel* label() const { return label_; }

Q_SIGNALS:
    // Every move by the user, with the new value.
    void valueEdited(double value);

private:
    double minimum_;
    double maximum_;
    int steps_;
    QLabel* label_;
    QSlider* slider_;
    QLabel* value_;
};
