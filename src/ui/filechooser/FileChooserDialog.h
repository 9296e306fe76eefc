#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

class FolderEntryModel;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

// Our own chooser for one existing file, or for where to save one: it lists a folder by its bytes
// (FolderListing), so a name that is not UTF-8 is listed, shown with U+FFFD, and handed back with its
// bytes, where Qt's dialog leaves it out. Enter opens the folder or chooses the file in the list (or
// the path typed in the field); Backspace in the list and Alt+Up go up. To save, a name field under
// the list takes the file name; a file that is there already is replaced only once the user agrees.
class FileChooserDialog : public QDialog {
    Q_OBJECT
public:
    enum class Mode { open, save };
    struct Options {
        QString title;
        QString startFolder;
        QStringList suffixes; // without the dot, e.g. "m3u"; a saved name without one gets the first
        QString fileKind;     // "playlist files", for the empty-folder note
        Mode mode = Mode::open;
        QString proposedName; // save: the name the field starts with
    };

    explicit FileChooserDialog(const Options& options, QWidget* parent = nullptr);

    // Runs the dialog modally: the chosen path as FilePathCodec text, empty when cancelled.
    static QString chooseFile(QWidget* parent, const Options& options);

    QString chosenPath() const { return chosen_; }
    QString folder() const;
    FolderEntryModel* model() const { return model_; }
    QListView* list() const { return list_; }
    QLineEdit* pathField() const { return pathField_; }
    QPushButton* upButton() const { return up_; }
    QPushButton* openButton() const { return open_; }
    QPushButton* cancelButton() const { return cancel_; }
    // Save only: the file name field; null when opening.
    QLineEdit* nameField() const { return nameField_; }
    // Save: asks whether an existing file may be replaced; by default a modal question.
    void setConfirmReplace(std::function<bool(QWidget* parent, const QString& shownPath)> confirm) {
        confirmReplace_ = std::move(confirm);
    }
    // The message of that question.
    static QString replaceQuestion(const QString& shownPath);
    QLabel* statusLabel() const { return status_; }

private:
    void buildLayout();
    void bindKeys();
    // Shows the folder, with the entry at `current` (or the first) as the list's current row. By value:
    // it may be the model's own folder, which the listing replaces.
    bool showFolder(QString folder, const QString& current = {});
    void goUp();
    void openCurrent();
    // By value: the path may be an entry of the listing it replaces.
    void openPath(QString path);
    void showStatus(const QString& text);
    void saveNamed();
    // The name with an allowed suffix (the first one added when it has none).
    QString withSuffix(const QString& name) const;

    Options options_;
    FolderEntryModel* model_ = nullptr;
    QLineEdit* pathField_ = nullptr;
    QPushButton* up_ = nullptr;
    QListView* list_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* open_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QLineEdit* nameField_ = nullptr;
    std::function<bool(QWidget*, const QString&)> confirmReplace_;
    QString chosen_;
};
