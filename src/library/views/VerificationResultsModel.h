#pragma once

#include "library/VerificationResult.h"

#include <QAbstractListModel>
#include <QPointer>

class LibraryVerifier;

// The verifier's findings as list rows, so tens of thousands of them cost one model and no widget
// per row. Appended batches insert rows; any other change of the list resets the model.
class VerificationResultsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { TitleRole = Qt::UserRole + 1, PathRole, ReasonRole, TrackIdRole, UnavailableRole };

    explicit VerificationResultsModel(LibraryVerifier& verifier, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The path as shown: marked when its folder is not available right now.
    static QString shownPath(const VerificationResult& result);

private:
    void onAppended(qsizetype first, qsizetype count);
    void onChanged();

    QPointer<LibraryVerifier> verifier_;
    QList<VerificationResult> rows_;
    bool appending_ = false;
};
