/*
 * Settles what happens to a damaged library before it is used again. The resolve step takes the
 * damage reason from the database, looks for a usable backup, builds the question and hands it to
 * the chooser, then has the database do the replacement. It changes no library file itself, and a
 * failed replacement goes to the teller. Chooser and teller are plain functions, so the decision
 * logic runs without message boxes when others are passed in.
 */
#include "app/DamagedLibraryPrompt.h"

#include "database/DatabaseManager.h"
#include "database/LibrarySchemaCheck.h"
#include "settings/iCloudBackupManager.h"

#include <QDir>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

// An empty function tests false, so each argument falls back to its own message box independently
// of the other.
DamagedLibraryPrompt::DamagedLibraryPrompt(Chooser choose, Teller tell)
    : choose_(choose ? std::move(choose) : Chooser(askWithMessageBox)),
      tell_(tell ? std::move(tell) : Teller(tellWithMessageBox)) {}

std::optional<BackupInfo> DamagedLibraryPrompt::latestSoundBackup(const iCloudBackupManager& backups) {
    QList<BackupInfo> found = backups.listBackups();
    std::sort(found.begin(), found.end(),
              [](const BackupInfo& a, const BackupInfo& b) { return a.date > b.date; });
    // Newest first, so the first usable file wins and older ones are not checked: with backups of
    // 1, 2 and 3 May and the last one unusable, 2 May is returned.
    for (const BackupInfo& backup : std::as_const(found)) {
        if (LibrarySchemaCheck::check(backup.url) == LibrarySchemaCheck::Verdict::usable) {
            return backup;
        }
    }
    return std::nullopt;
}

DamagedLibraryPrompt::Question DamagedLibraryPrompt::question(const QString& file, const QString& reason,
                                                              const std::optional<BackupInfo>& latest) {
    Question question;
    question.title = QStringLiteral("The Library Is Damaged");
    question.canRestore = latest.has_value();
    // Both values go in through one arg call, so a "%2" inside the file name is not taken for the
    // place of the reason.
    question.text =
        QStringLiteral("The library file \u201c%1\u201d is damaged (%2). Velmora has stopped writing "
                       "to it and keeps it as it is.\n\n")
            .arg(QDir::toNativeSeparators(file), reason);
    if (latest) {
        // The date is filled into this sentence before it is appended; calling arg on the whole
        // text could replace a "%1" from the file name.
        question.text +=
            QStringLiteral("You can restore the latest backup, made %1, or start a fresh library "
                           "that the next scan fills again from your music folders.")
                .arg(QLocale().toString(latest->date, QLocale::LongFormat));
    } else {
        question.text +=
            QStringLiteral("There is no backup to restore. You can start a fresh library that the "
                           "next scan fills again from your music folders.");
    }
    question.text += QStringLiteral(" A fresh library does not have your playlists, play counts, ratings and "
                                    "listening history: they are lost.");
    return question;
}

bool DamagedLibraryPrompt::resolve(DatabaseManager& database, iCloudBackupManager& backups,
                                   const QStringList& knownFolders) {
    const std::optional<QString> reason = database.damage();
    // Without damage nothing is asked and no backup is read.
    if (!reason) {
        return true;
    }
    const std::optional<BackupInfo> latest = latestSoundBackup(backups);
    const Choice choice = choose_(question(database.filePath(), *reason, latest));
    Result<QString> outcome = Error{QString()};
    // The second test guards the dereference: a chooser that answers restoreBackup with no backup
    // at hand ends up in the last branch, like quit.
    if (choice == Choice::restoreBackup && latest) {
        outcome = database.restoreDamagedLibrary(latest->url);
    } else if (choice == Choice::startFresh) {
        outcome = database.startFreshLibrary(knownFolders);
    } else {
        return false; // the damaged file stays where it is; the next start asks again
    }
    if (!outcome) {
        tell_(
            QStringLiteral("Cannot Replace the Library"),
            QStringLiteral("The damaged library could not be replaced: %1.\n\nVelmora will quit; the damaged "
                           "file is kept.")
                .arg(outcome.errorMessage()));
        return false;
    }
    return true;
}

DamagedLibraryPrompt::Choice DamagedLibraryPrompt::askWithMessageBox(const Question& question) {
    QMessageBox box(QMessageBox::Critical, question.title, question.text);
    box.setTextFormat(Qt::PlainText); // the text holds a file name
    QPushButton* restore =
        question.canRestore ? box.addButton(QStringLiteral("Restore Latest Backup"), QMessageBox::AcceptRole)
                            : nullptr;
    QPushButton* fresh = box.addButton(QStringLiteral("Start a Fresh Library"), QMessageBox::DestructiveRole);
    QPushButton* quit = box.addButton(QStringLiteral("Quit"), QMessageBox::RejectRole);
    box.setEscapeButton(quit);
    // Without a backup, Return quits rather than starting a fresh library, which would lose the
    // playlists.
    box.setDefaultButton(restore ? restore : quit);
    box.exec();
    if (restore && box.clickedButton() == restore) {
        return Choice::restoreBackup;
    }
    // Escape counts as the quit button, so dismissing the box changes nothing.
    return box.clickedButton() == fresh ? Choice::startFresh : Choice::quit;
}

void DamagedLibraryPrompt::tellWithMessageBox(const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
