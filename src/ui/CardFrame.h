#pragma once

#include <QFrame>

// A rounded panel in the control-background colour that groups a few rows (settings sections,
// statistics cards).
class CardFrame : public QFrame {
    Q_OBJECT
public:
    static constexpr int cornerRadius = 8;
    static constexpr int padding = 12;

    explicit CardFrame(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
