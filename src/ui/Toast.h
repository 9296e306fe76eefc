#pragma once

#include <QLabel>
#include <QTimer>

// A one-line confirmation over the bottom of a page, cleared a moment later. A newer text replaces
// the shown one and starts the wait again.
class Toast : public QLabel {
    Q_OBJECT
public:
    static constexpr int clearAfterMs = 2000;

    // Lies over `page`, which keeps it.
    explicit Toast(QWidget* page);

    void showText(const QString& text);
    // Shows the text and clears whatever is shown `clearAfterMs` later: each confirmation schedules a
    // clearing of its own and none is cancelled, so an earlier one also removes a newer text.
    void showTextClearedOnItsOwn(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void present(const QString& text);
    void place();

    QTimer clearTimer_;
};
