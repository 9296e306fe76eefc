#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class DatabaseManager;
class iCloudBackupManager;
struct BackupInfo;

// Tells the user, in one dialog, that the library file is damaged and carries out the choice: put the
// latest sound backup in its place, or start a fresh library that the next scan fills from the music
// folders. Either way the damaged file is kept aside as it is.
class DamagedLibraryPrompt {
public:
    enum class Choice { restoreBackup, startFresh, quit };
    struct Question {
        QString title;
        QString text;
        bool canRestore = false;
    };
    using Chooser = std::function<Choice(const Question& question)>;
    using Teller = std::function<void(const QString& title, const QString& text)>;

    // A message box by default; `tell` shows a failure (a critical message box by default).
    explicit DamagedLibraryPrompt(Chooser choose = {}, Teller tell = {});

    // True when the library can be used again.
    bool resolve(DatabaseManager& database, iCloudBackupManager& backups, const QStringList& knownFolders);

    static Question question(const QString& file, const QString& reason,
                             const std::optional<BackupInfo>& latest);
    // The newest backup whose file is a sound library.
    static std::optional<BackupInfo> latestSoundBackup(const iCloudBackupManager& backups);

private:
    static Choice askWithMessageBox(const Question& question);
    static void tellWithMessageBox(const QString& title, const QString& text);

    Chooser choose_;
    Teller tell_;
};
