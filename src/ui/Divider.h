#pragma once

#include <QFrame>

// A thin line between two areas of a window, in the tertiary colour.
class Divider : public QFrame {
    Q_OBJECT
public:
    explicit Divider(Qt::Orientation orientation, QWidget* parent = nullptr);
};
