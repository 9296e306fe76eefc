#pragma once

#include "library/LibraryPathStatus.h"

#include <QWidget>

#include <optional>

class QLabel;

// One library folder in the settings list: its symbol (folder, missing or network), name with a
// "Network" badge, full path and the scan status line.
class LibraryFolderRow : public QWidget {
    Q_OBJECT
public:
    explicit LibraryFolderRow(const QString& path, QWidget* parent = nullptr);

    QString path() const { return path_; }
    void setStatus(const std::optional<LibraryPathStatus>& status);
    // The status line as shown, "" when there is none.
    QString statusText() const;
    bool showsNetworkBadge() const;
    QString symbolName() const;

    static QString statusLine(const LibraryPathStatus::ScanState& state);

private:
    QString path_;
    QLabel* symbol_ = nullptr;
    QLabel* badge_ = nullptr;
    QLabel* status_ = nullptr;
};
