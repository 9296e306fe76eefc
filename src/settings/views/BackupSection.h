#pragma once

#include "settings/iCloudBackupManager.h"
#include "settings/views/SettingsServices.h"

#include <QDialog>
#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;
class QMessageBox;
class QPushButton;

// The list of backups in the cloud folder, each with its "Restore" button, and the library of before
// the last restore. The rows are plain widgets in a scroll area, so Tab reaches each button and a
// screen reader reads each row. A backup of a newer version is listed with its Restore disabled.
class CloudBackupsSheet : public QDialog {
    Q_OBJECT
public:
    CloudBackupsSheet(const QList<BackupInfo>& backups, QWidget* parent = nullptr);
    QScrollArea* list() const { return list_; }
    QLabel* emptyText() const { return empty_; }

Q_SIGNALS:
    void restoreRequested(const BackupInfo& backup);

private:
    QWidget* backupRow(const BackupInfo& backup);
    QScrollArea* list_ = nullptr;
    QLabel* empty_ = nullptr;
};

// The Library tab's backup card: the folder backups go to and the last backup made there, a backup on
// request, whose outcome the button then tells, and the restore from a chosen backup, after which the
// library is read afresh and a restart is offered.
class BackupSection : public QWidget {
    Q_OBJECT
public:
    static inline const QString backupTitle = QStringLiteral("Backup to Cloud Folder");

    BackupSection(SettingsServices services, QWidget* parent = nullptr);

    QPushButton* backupButton() const { return backup_; }
    QPushButton* restoreButton() const { return restore_; }
    QPushButton* chooseFolderButton() const { return choose_; }
    QLabel* statusLabel() const { return status_; }
    QLabel* folderLabel() const { return folder_; }

    void backupToCloud();
    // Keeps backups in `folder` from now on and makes a first one there at once, so the folder is
    // never empty of the library it is meant to hold.
    void useFolder(const QString& folder);
    CloudBackupsSheet* showCloudBackups();
    QMessageBox* makeRestoreConfirmation(const BackupInfo& backup);
    // Restores, then shows the outcome: the failure's reason, or "Backup Restored".
    void restoreBackup(const BackupInfo& backup);
    QMessageBox* makeRestoredAlert();
    QMessageBox* makeRestoreFailedAlert(const QString& reason);

Q_SIGNALS:
    // An alert is about to open (tests answer it).
    void alertShown(QMessageBox* alert);

private:
    void showBackupResult(const Result<QString>& made, bool firstInFolder);
    void showFolder();
    void showLastBackup();
    void chooseFolder();
    void present(QMessageBox* alert);

    SettingsServices services_;
    QPushButton* backup_ = nullptr;
    QPushButton* restore_ = nullptr;
    QPushButton* choose_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* folder_ = nullptr;
    CloudBackupsSheet* sheet_ = nullptr;
};
