#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QToolButton;

// A row of exclusive segments, one of them chosen. Choosing the chosen one again reports nothing.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(const QStringList& segments, QWidget* parent = nullptr);

    int currentIndex() const { return current_; }
    void setCurrentIndex(int index);
    QToolButton* button(int index) const { return buttons_.value(index); }
    int count() const { return int(buttons_.size()); }

Q_SIGNALS:
    void currentIndexChanged(int index);

private:
    QList<QToolButton*> buttons_;
    QButtonGroup* group_;
    int current_ = -1;
};
