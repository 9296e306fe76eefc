#pragma once

#include <QAccessibleWidget>

class QAbstractScrollArea;

// A scroll area as the toolkit reads it (its viewport, then the bars now shown and the corner
// widget), counted afresh at each question and with no child past the count. A screen reader asks
// for a child by an index it counted earlier, and a bar hides whenever the content fits or the
// area's page is hidden; the toolkit's own reading then takes a slot past its list (a crash).
class ScrollAreaAccessible : public QAccessibleWidget {
public:
    explicit ScrollAreaAccessible(QAbstractScrollArea* area);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

private:
    QWidgetList shownChildren() const;
};
