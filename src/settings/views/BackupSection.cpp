/*
 * Shows where backups go and when the last one was made, starts backups, and leads the user
 * through a restore. A restore passes through several steps: showCloudBackups() builds the sheet,
 * its restoreRequested signal brings up a confirmation, and only the confirmation's Restore button
 * calls restoreBackup(). The work on files is left to services_.backup; the code here turns its
 * results into label texts and alerts. Backups finish later through a completion, while a restore
 * runs to its end on the calling thread. Alerts are opened without blocking, so what follows an
 * answer lives in the handlers of their buttons.
 */
#include "settings/views/BackupSection.h"

#include "playback/PlayerManager.h"
#include "playback/QueueManager.h"
#include "settings/CacheSize.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "shared/Preferences.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// ---- the sheet

CloudBackupsSheet::CloudBackupsSheet(const QList<BackupInfo>& backups, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Cloud Folder Backups"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(400);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    auto* title = new QLabel(QStringLiteral("Cloud Folder Backups"));
    title->setFont(Theme::font(Theme::TextStyle::headline));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    // Both this label and the list below get the sheet as parent at once, because only one of them
    // will enter the layout and the other still needs an owner.
    empty_ = new QLabel(QStringLiteral("No backups found in the cloud folder."), this);
    empty_->setAlignment(Qt::AlignCenter);
    Theme::useSecondaryText(empty_);
    list_ = new QScrollArea(this);
    list_->setMinimumHeight(150);
    list_->setWidgetResizable(true);
    // The rows' texts wrap to the sheet's width, so every Restore button stays in view.
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rows = new QWidget;
    rows->setAccessibleName(QStringLiteral("Backups"));
    auto* column = new QVBoxLayout(rows);
    for (const BackupInfo& backup : backups) {
        column->addWidget(backupRow(backup));
    }
    // Takes up the spare height, so a few rows stay together at the top and are not spread over
    // the whole area.
    column->addStretch(1);
    list_->setWidget(rows);
    // One of the two is laid out and the other hidden; a visible child outside the layout would be
    // drawn over the sheet's corner. The casts give both branches of the choice one common type.
    layout->addWidget(backups.isEmpty() ? static_cast<QWidget*>(empty_) : list_);
    (backups.isEmpty() ? static_cast<QWidget*>(list_) : empty_)->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setShortcut(QKeySequence::Cancel);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

QWidget* CloudBackupsSheet::backupRow(const BackupInfo& backup) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    auto* text = new QVBoxLayout;
    const QString when = QLocale().toString(backup.date.toLocalTime(), QLocale::ShortFormat);
    auto* date = new QLabel(
        backup.isPreRestoreLibrary ? QStringLiteral("Library before the restore of %1").arg(when) : when);
    QString detail = CacheSize::formatByteCount(backup.size);
    if (backup.madeByNewerVersion) {
        detail += QStringLiteral(" \u2014 made by a newer Velmora, cannot be restored");
    }
    auto* size = new QLabel(detail);
    date->setWordWrap(true);
    size->setWordWrap(true);
    size->setFont(Theme::font(Theme::TextStyle::caption));
    Theme::useSecondaryText(size);
    text->addWidget(date);
    text->addWidget(size);
    layout->addLayout(text, 1);
    auto* restore = new QPushButton(QStringLiteral("Restore"));
    // Every button reads "Restore", so the accessible name adds the row's date text to tell them
    // apart.
    restore->setAccessibleName(QStringLiteral("Restore ") + date->text());
    restore->setEnabled(!backup.madeByNewerVersion);
    if (backup.madeByNewerVersion) {
        // The reason for the disabled button stands only in the label beside it; as a description
        // it also reaches a screen reader that is on the button.
        restore->setAccessibleDescription(size->text());
    }
    // The backup is captured by value, since the reference points into the caller's list, which is
    // gone by the time of a click. The sheet only reports the choice and restores nothing itself.
    connect(restore, &QPushButton::clicked, this, [this, backup] { Q_EMIT restoreRequested(backup); });
    layout->addWidget(restore);
    return row;
}

// ---- the card

BackupSection::BackupSection(SettingsServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
    auto* card = new QVBoxLayout(this);
    card->setContentsMargins(0, 0, 0, 0);
    folder_ = new QLabel;
    // Plain text, so that a folder whose name looks like markup, such as "<b>Music</b>", is shown
    // as it is written.
    folder_->setTextFormat(Qt::PlainText);
    folder_->setWordWrap(true);
    folder_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Comes after the interaction flags, because setting those gives the label a focus policy of
    // its own. With tab focus the path can be reached and selected from the keyboard.
    folder_->setFocusPolicy(Qt::TabFocus);
    status_ = new QLabel;
    status_->setFont(Theme::font(Theme::TextStyle::caption));
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    Theme::useSecondaryText(status_);
    card->addWidget(folder_);
    card->addWidget(status_);
    auto* layout = new QHBoxLayout;
    layout->setSpacing(12);
    card->addLayout(layout);
    choose_ = new QPushButton(QStringLiteral("Choose…"));
    choose_->setToolTip(QStringLiteral("Choose the cloud folder backups are kept in"));
    choose_->setAccessibleName(QStringLiteral("Choose cloud folder"));
    backup_ = new QPushButton(backupTitle);
    Symbols::apply(backup_, QStringLiteral("icloud.and.arrow.up"), palette().color(QPalette::ButtonText));
    restore_ = new QPushButton(QStringLiteral("Restore from Cloud Folder"));
    Symbols::apply(restore_, QStringLiteral("icloud.and.arrow.down"), palette().color(QPalette::ButtonText));
    layout->addStretch(1);
    layout->addWidget(choose_);
    layout->addWidget(backup_);
    layout->addWidget(restore_);
    connect(backup_, &QPushButton::clicked, this, &BackupSection::backupToCloud);
    connect(restore_, &QPushButton::clicked, this, [this] { showCloudBackups()->open(); });
    connect(choose_, &QPushButton::clicked, this, &BackupSection::chooseFolder);
    showFolder();
    showLastBackup();
}

void BackupSection::showFolder() {
    folder_->setText(QStringLiteral("Backups go to \u201c%1\u201d")
                         .arg(QDir::toNativeSeparators(services_.backup->backupFolderPath())));
    folder_->setAccessibleName(folder_->text());
}

// Read from the files, so that it is there after a restart and counts backups made by a scan.
void BackupSection::showLastBackup() {
    // No value means that no backup was found in the folder, which is shown as a text of its own
    // and not as an empty date.
    const std::optional<QDateTime> last = services_.backup->lastBackupDate();
    status_->setText(last ? QStringLiteral("Last backup: ") +
                                QLocale().toString(last->toLocalTime(), QLocale::ShortFormat)
                          : QStringLiteral("No backup made yet"));
}

void BackupSection::backupToCloud() {
    backup_->setText(QStringLiteral("Backing up..."));
    // The settings window may be closed before the backup is done. The guarded pointer is then
    // null, and the completion, which arrives on the main thread, does nothing.
    QPointer<BackupSection> self(this);
    services_.backup->performBackup([self](const Result<QString>& made) {
        if (self) {
            self->showBackupResult(made, false);
        }
    });
}

// Ends what backupToCloud() and useFolder() began: the button gets its usual title back on success
// and on failure alike. `firstInFolder` is true only when the backup followed a change of folder.
void BackupSection::showBackupResult(const Result<QString>& made, bool firstInFolder) {
    backup_->setText(backupTitle);
    if (!made) {
        status_->setText(QStringLiteral("Backup failed: ") + made.errorMessage());
        // Returning here keeps the reason on screen; showLastBackup() would write over it with the
        // date of an earlier backup.
        return;
    }
    showLastBackup();
    if (firstInFolder) {
        // Has to follow showLastBackup(), whose text it puts its own sentence in front of: "A
        // first backup was made in this folder. Last backup: ..." and the date.
        status_->setText(QStringLiteral("A first backup was made in this folder. ") + status_->text());
    }
}

void BackupSection::chooseFolder() {
    Preferences* prefs = services_.preferences;
    const QString current = prefs->stringValue(iCloudBackupManager::folderPreferenceKey).value_or(QString());
    const QString chosen =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Choose Cloud Folder"), current);
    // The dialog returns an empty string when it is cancelled; the stored folder then stays and no
    // backup is started.
    if (!chosen.isEmpty()) {
        useFolder(chosen);
    }
}

void BackupSection::useFolder(const QString& folder) {
    // Stored before anything is shown, because the folder path and the last backup date are looked
    // up by the manager, which works from this preference. The choice stays stored even if the
    // first backup fails.
    services_.preferences->setString(iCloudBackupManager::folderPreferenceKey, folder);
    showFolder();
    showLastBackup();
    backup_->setText(QStringLiteral("Backing up..."));
    QPointer<BackupSection> self(this);
    services_.backup->performBackup([self](const Result<QString>& made) {
        if (self) {
            self->showBackupResult(made, true);
        }
    });
}

// Builds the sheet but leaves opening it to the caller, as the Restore button's handler does.
CloudBackupsSheet* BackupSection::showCloudBackups() {
    QList<BackupInfo> backups = services_.backup->listBackups();
    if (std::optional<BackupInfo> before = services_.backup->preRestoreLibrary()) {
        // Appended last, so the safety copy stands below the regular backups. When it is the only
        // entry, the list is not empty and the sheet shows it in place of the "No backups found"
        // text.
        backups.append(*before);
    }
    sheet_ = new CloudBackupsSheet(backups, window());
    sheet_->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet_, &CloudBackupsSheet::restoreRequested, this,
            [this](const BackupInfo& backup) { present(makeRestoreConfirmation(backup)); });
    return sheet_;
}

// Builds the question without showing it. Only the Restore button has a handler, so Cancel just
// closes the box and the library is left alone.
QMessageBox* BackupSection::makeRestoreConfirmation(const BackupInfo& backup) {
    QWidget* over = sheet_ ? static_cast<QWidget*>(sheet_) : window();
    auto* alert =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("Restore Backup?"),
                        QStringLiteral("This will replace your current library database with the backup. "
                                       "This cannot be undone."),
                        QMessageBox::NoButton, over);
    QPushButton* restore = alert->addButton(QStringLiteral("Restore"), QMessageBox::DestructiveRole);
    alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    connect(restore, &QPushButton::clicked, this, [this, backup] { restoreBackup(backup); });
    return alert;
}

void BackupSection::restoreBackup(const BackupInfo& backup) {
    // Stopped first, and waited for: a play count or history row of the running track would
    // otherwise land in the restored file under an id of the replaced one.
    if (services_.player) {
        services_.player->stop();
        // The empty block has no work of its own; waiting until it has run is the whole purpose of
        // the call.
        services_.player->playerQueue().sync([] {});
    }
    const Status restored = services_.backup->restoreBackup(backup);
    if (sheet_) {
        sheet_->close();
    }
    // After a failure the previous library is still in place, so the queue's entries remain valid
    // and no notification is posted. Playback stays stopped.
    if (!restored) {
        present(makeRestoreFailedAlert(restored.errorMessage()));
        return;
    }
    // The queue names rows of the file that was replaced.
    if (services_.queue) {
        services_.queue->clearQueue();
    }
    // Posted after the queue was cleared, so whoever reads the library again in response does not
    // find entries of the replaced file still queued.
    NotificationCenter::defaultCenter().post(Notifications::libraryPathsChanged);
    NotificationCenter::defaultCenter().post(Notifications::libraryDidUpdate);
    present(makeRestoredAlert());
}

QMessageBox* BackupSection::makeRestoreFailedAlert(const QString& reason) {
    auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Restore Failed"), reason,
                                  QMessageBox::Ok, window());
    // The reason is an error text that may contain paths or angle brackets, so it must not be read
    // as rich text.
    alert->setTextFormat(Qt::PlainText);
    return alert;
}

QMessageBox* BackupSection::makeRestoredAlert() {
    auto* alert = new QMessageBox(QMessageBox::Information, QStringLiteral("Backup Restored"),
                                  QStringLiteral("Backup Restored"), QMessageBox::NoButton, window());
    alert->setInformativeText(
        QStringLiteral("The database has been restored. Please restart the app for changes to take effect."));
    QPushButton* restart = alert->addButton(QStringLiteral("Restart Now"), QMessageBox::AcceptRole);
    alert->addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
    connect(restart, &QPushButton::clicked, this, [this] {
        // The restart function is optional; without one the button only closes the alert.
        if (services_.restart) {
            services_.restart();
        }
    });
    return alert;
}

// Opens every alert of this section. The alert deletes itself on closing, so callers must not keep
// the pointer. The signal goes out before open(), which gives a listener the chance to connect to
// the buttons first, and open() returns at once without waiting for an answer.
void BackupSection::present(QMessageBox* alert) {
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    Q_EMIT alertShown(alert);
    alert->open();
}
