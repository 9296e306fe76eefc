#pragma once

#include <QLabel>

// A one-line plain-text label that cuts its text at the tail with "…" when it is narrower than the
// text. text() stays the whole text; it would like the whole text's width and makes do with none.
class ElidingLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidingLabel(const QString& text = {}, QWidget* parent = nullptr);

    void setPlainText(const QString& text);
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
