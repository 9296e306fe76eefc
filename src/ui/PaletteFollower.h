#pragma once

#include <QHash>
#include <QObject>
#include <QPalette>
#include <QString>

#include <functional>

class QWidget;

// Keeps colours derived from the look in step with it. A widget that shows a colour worked out from
// its palette (secondary text, a tinted symbol) registers here how to work it out; whenever its
// palette changes (the look switched, the widget moved) the colour is worked out again from the
// palette it inherits, after the change has reached every widget. Main thread.
class PaletteFollower : public QObject {
    Q_OBJECT
public:
    using Derive = std::function<QColor(const QPalette& inherited)>;

    // The widget's `role` is `derive` of the palette it inherits, now and after every change.
    static void follow(QWidget* widget, QPalette::ColorRole role, Derive derive);
    // `refresh` runs after every change of the widget's palette; a second call with the same key
    // replaces the first.
    static void onChange(QWidget* widget, const QString& key, std::function<void()> refresh);
    // The widget's style sheet is `sheet` of the palette it inherits, now and after every change.
    static void useStyleSheet(QWidget* widget, std::function<QString(const QPalette& inherited)> sheet);
    // Drops the refresh of that key, if there is one.
    static void forget(QWidget* widget, const QString& key);
    // How `colour` was taken from the look the widget inherits (its text, the accent, the secondary or
    // tertiary text...); empty for a colour of none of them (white on artwork, a fixed amber).
    static Derive lookColour(const QWidget* widget, const QColor& colour);
    // The widget's text in `colour`; one taken from the look follows the look.
    static void useTextColour(QWidget* widget, const QColor& colour);
    // Works every registered colour out again once the current change is through: run after the
    // application's look changed (widgets styled by a style sheet see no palette change of their own).
    static void refreshAll();
    // The palette the widget inherits from its parent (the application's for a window).
    static QPalette inherited(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit PaletteFollower(QWidget* widget);
    ~PaletteFollower() override;
    static PaletteFollower* of(QWidget* widget);
    void schedule();
    void apply();

    QWidget* widget_;
    QHash<int, Derive> roles_;
    QHash<QString, std::function<void()>> refreshers_;
    bool scheduled_ = false;
    int scheduledAt_ = 0; // the count of look changes when the pending run was asked for
    bool applying_ = false;
};
