#pragma once

#include "metadata/IdentifyResult.h"

#include <QList>
#include <QWidget>

#include <algorithm>

class QScrollArea;

// The candidates of an identification, best first, in a list 52 points per candidate and at most 200
// high; a click on one applies it.
class IdentifyCandidateList : public QWidget {
    Q_OBJECT
public:
    explicit IdentifyCandidateList(QWidget* parent = nullptr);
    void setCandidates(const QList<IdentifyResult>& candidates);
    QScrollArea* scrollArea() const { return scroll_; }
    static int listHeight(qsizetype count) { return static_cast<int>(std::min<qsizetype>(52 * count, 200)); }

signals:
    void chosen(const IdentifyResult& result);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QScrollArea* scroll_;
    QWidget* rows_;
};
