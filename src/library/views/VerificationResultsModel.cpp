#include "library/views/VerificationResultsModel.h"

#include "library/LibraryVerifier.h"

VerificationResultsModel::VerificationResultsModel(LibraryVerifier& verifier, QObject* parent)
    : QAbstractListModel(parent), verifier_(&verifier), rows_(verifier.results()) {
    connect(&verifier, &LibraryVerifier::resultsAppended, this, &VerificationResultsModel::onAppended);
    connect(&verifier, &LibraryVerifier::resultsChanged, this, &VerificationResultsModel::onChanged);
}

int VerificationResultsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant VerificationResultsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) {
        return {};
    }
    const VerificationResult& result = rows_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return result.trackTitle;
    case PathRole:
        return shownPath(result);
    case ReasonRole:
        return verificationErrorRawValue(result.errorType);
    case TrackIdRole:
        return QVariant::fromValue<qint64>(result.trackId);
    case UnavailableRole:
        return result.onUnavailableFolder;
    case Qt::ToolTipRole:
        return result.filePath;
    default:
        return {};
    }
}

QString VerificationResultsModel::shownPath(const VerificationResult& result) {
    return result.onUnavailableFolder ? result.filePath + QStringLiteral(" (folder unavailable)")
                                      : result.filePath;
}

// The verifier announces an appended batch after its general change notice; the rows are inserted
// here and the general notice that precedes them is not taken for a reset.
void VerificationResultsModel::onAppended(qsizetype first, qsizetype count) {
    if (!verifier_ || count <= 0 || first != rows_.size()) {
        onChanged();
        return;
    }
    const QList<VerificationResult>& all = verifier_->results();
    beginInsertRows({}, static_cast<int>(first), static_cast<int>(first + count - 1));
    rows_.append(all.mid(first, count));
    endInsertRows();
}

void VerificationResultsModel::onChanged() {
    if (!verifier_) {
        return;
    }
    const QList<VerificationResult>& all = verifier_->results();
    // An append arrives as resultsChanged followed by resultsAppended: a longer list that starts with
    // the shown rows waits for the insertion.
    const bool extendsShown =
        all.size() > rows_.size() && (rows_.isEmpty() || all.at(rows_.size() - 1).id == rows_.last().id);
    if (extendsShown) {
        return;
    }
    beginResetModel();
    rows_ = all;
    endResetModel();
}
