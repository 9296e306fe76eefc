#pragma once

#include <QAccessibleWidget>

class EQBandSlider;

// An equaliser band for assistive technology: a slider named "Band 1K" whose value reads
// "+3 dB", adjusted one dB at a time.
class EQBandAccessible : public QAccessibleWidget {
public:
    explicit EQBandAccessible(EQBandSlider* slider);

    // Registers the interface for every band slider (once per process).
    static void install();

    QString text(QAccessible::Text t) const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

private:
    EQBandSlider* slider() const;
};
