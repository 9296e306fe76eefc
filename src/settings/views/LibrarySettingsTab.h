#pragma once

#include "settings/views/SettingsServices.h"

#include <QStringList>
#include <QWidget>

class BackupSection;
class LibraryFolderRow;
class QLabel;
class QListWidget;
class QMessageBox;
class QPushButton;
class QStackedWidget;

// The Library tab: the library folders with their status, adding, removing and re-authorising them,
// the two scans, library verification and the cloud-folder backup row.
class LibrarySettingsTab : public QWidget {
    Q_OBJECT
public:
    explicit LibrarySettingsTab(SettingsServices services, QWidget* parent = nullptr);

    // The folder list from the scanner, then a refresh of their statuses.
    void reloadFolders();
    QStringList libraryPaths() const { return paths_; }
    QStringList selectedPaths() const;
    bool isScanning() const { return scanning_; }

    void removeSelectedFolders();
    void updateFolderAccess();
    void scanForChanges();
    // Asks first: what a full rescan rebuilds and what it keeps.
    QMessageBox* makeFullRescanConfirmation();
    void fullRescan();

    QListWidget* folderList() const { return list_; }
    LibraryFolderRow* rowFor(const QString& path) const;
    QPushButton* addFolderButton() const { return add_; }
    QPushButton* removeButton() const { return remove_; }
    QPushButton* updateAccessButton() const { return updateAccess_; }
    QPushButton* scanButton() const { return scan_; }
    QPushButton* fullRescanButton() const { return rescan_; }
    QPushButton* verifyButton() const { return verify_; }
    BackupSection* backupSection() const { return backup_; }

Q_SIGNALS:
    void alertShown(QMessageBox* alert);

private:
    QWidget* header();
    QWidget* actions();
    void showStatuses();
    void updateEnabled();
    void startScanJob(bool full);
    void present(QMessageBox* alert);
    int presentReauthorizationAlert(const QString& title, const QString& text, const QStringList& buttons);

    SettingsServices services_;
    QStringList paths_;
    bool scanning_ = false;
    QStackedWidget* folders_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* updateAccess_ = nullptr;
    QPushButton* scan_ = nullptr;
    QPushButton* rescan_ = nullptr;
    QPushButton* verify_ = nullptr;
    BackupSection* backup_ = nullptr;
};
