#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// What a library page shows while it has nothing to list: its symbol, its heading and the hint
// to add a music folder, centred.
class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    static inline const QString hint = QStringLiteral("Add a music folder in Settings to get started");

    EmptyStateView(const QString& symbol, const QString& heading, QWidget* parent = nullptr);
    // A page whose empty state says something else than the usual hint.
    EmptyStateView(const QString& symbol, const QString& heading, const QString& hintText, QWidget* parent);

    QString heading() const;

private:
    QLabel* heading_;
};
