#pragma once

#include "metadata/IdentifyResult.h"

#include <QAbstractButton>

class QLabel;

// One identification candidate: title, artist and album, year, track and disc, and the confidence in
// green, amber or red. The whole row is a button that applies the candidate.
class IdentifyCandidateRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit IdentifyCandidateRow(const IdentifyResult& result, QWidget* parent = nullptr);

    const IdentifyResult& result() const { return result_; }
    QLabel* confidenceLabel() const { return confidence_; }
    QSize sizeHint() const override;
    // The confidence as shown: the truncated percentage.
    static QString confidenceText(double confidence);
    static QColor confidenceColor(double confidence);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    IdentifyResult result_;
    QLabel* confidence_ = nullptr;
};
