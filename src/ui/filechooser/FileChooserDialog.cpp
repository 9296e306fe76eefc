/*
 * Lets the user walk through folders and ends with one chosen path, either an existing file or a
 * place to save one. The folder model holds the current folder; showFolder changes it and brings
 * the location field, list, Up button and status line in step. Enter, the Open button and double
 * clicks lead through openCurrent, openPath or saveNamed, which either show another folder, report
 * a problem, or store the path and accept. Saving mode is recognised after construction by the
 * name field being present.
 */
#include "ui/filechooser/FileChooserDialog.h"

#include "shared/FilePathCodec.h"
#include "ui/PlainText.h"
#include "ui/Symbols.h"
#include "ui/filechooser/FolderEntryModel.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

// The order matters: showFolder writes to the model and to widgets made by buildLayout, and
// bindKeys connects to those widgets.
FileChooserDialog::FileChooserDialog(const Options& options, QWidget* parent)
    : QDialog(parent), options_(options) {
    setWindowTitle(PlainText::windowTitle(options_.title));
    model_ = new FolderEntryModel(options_.suffixes, Symbols::icon(QStringLiteral("folder")),
                                  Symbols::icon(QStringLiteral("music.note.list")), this);
    buildLayout();
    bindKeys();
    // A start folder that cannot be listed gives way to the home folder, whose successful listing
    // also replaces the error in the status line.
    if (!showFolder(options_.startFolder)) {
        showFolder(QDir::homePath());
    }
    // The default question, which setConfirmReplace can swap for another. Only the Replace button
    // counts as consent; Cancel or Escape returns false.
    confirmReplace_ = [](QWidget* parent, const QString& shownPath) {
        QMessageBox question(QMessageBox::Warning, QStringLiteral("Replace File"), replaceQuestion(shownPath),
                             QMessageBox::NoButton, parent);
        PlainText::prepare(question);
        question.addButton(QMessageBox::Cancel);
        QPushButton* replace = question.addButton(QStringLiteral("Replace"), QMessageBox::DestructiveRole);
        question.exec();
        return question.clickedButton() == replace;
    };
    if (nameField_) {
        nameField_->setFocus();
        nameField_->selectAll();
    } else {
        list_->setFocus();
    }
    resize(560, 420);
}

// The dialog lives on the stack for the length of exec, so the path is copied out before it goes.
QString FileChooserDialog::chooseFile(QWidget* parent, const Options& options) {
    FileChooserDialog dialog(options, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    return dialog.chosenPath();
}

QString FileChooserDialog::replaceQuestion(const QString& shownPath) {
    return QStringLiteral("\u201c%1\u201d already exists. Do you want to replace it?").arg(shownPath);
}

QString FileChooserDialog::folder() const {
    return model_->folder();
}

void FileChooserDialog::buildLayout() {
    up_ = new QPushButton(QStringLiteral("Up"), this);
    up_->setAccessibleName(QStringLiteral("Up One Folder"));
    up_->setToolTip(QStringLiteral("Up one folder (Alt+Up)"));
    pathField_ = new QLineEdit(this);
    pathField_->setAccessibleName(QStringLiteral("Location"));
    pathField_->setToolTip(QStringLiteral("A folder to open or a file to choose; Enter goes there"));
    auto* top = new QHBoxLayout;
    top->addWidget(up_);
    top->addWidget(pathField_, 1);

    list_ = new QListView(this);
    // Must come before bindKeys, because setModel gives the view a new selection model and
    // bindKeys connects to the current one.
    list_->setModel(model_);
    list_->setAccessibleName(QStringLiteral("Folders and Files"));
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setUniformItemSizes(true);
    status_ = PlainText::label(QString(), this);
    status_->setAccessibleName(QStringLiteral("Status"));
    status_->setWordWrap(true);
    status_->hide();

    const bool saving = options_.mode == Mode::save;
    auto* nameRow = new QHBoxLayout;
    // When opening, nameField_ stays null, and the other methods test that pointer to tell the two
    // modes apart.
    if (saving) {
        nameField_ = new QLineEdit(options_.proposedName, this);
        nameField_->setAccessibleName(QStringLiteral("File Name"));
        auto* nameLabel = new QLabel(QStringLiteral("&Save as:"), this);
        nameLabel->setBuddy(nameField_);
        nameRow->addWidget(nameLabel);
        nameRow->addWidget(nameField_, 1);
    }

    auto* buttons = new QDialogButtonBox(this);
    const QString confirm = saving ? QStringLiteral("Save") : QStringLiteral("Open");
    open_ = buttons->addButton(confirm, QDialogButtonBox::AcceptRole);
    cancel_ = buttons->addButton(QDialogButtonBox::Cancel);
    open_->setAccessibleName(confirm);
    cancel_->setAccessibleName(QStringLiteral("Cancel"));
    // Enter that no control takes (the field, the list) presses Open.
    open_->setDefault(true);

    auto* column = new QVBoxLayout(this);
    column->addLayout(top);
    column->addWidget(list_, 1);
    column->addLayout(nameRow);
    column->addWidget(status_);
    column->addWidget(buttons);
    setTabOrder(up_, pathField_);
    setTabOrder(pathField_, list_);
    if (nameField_) {
        setTabOrder(list_, nameField_);
        setTabOrder(nameField_, open_);
    } else {
        setTabOrder(list_, open_);
    }
    setTabOrder(open_, cancel_);
}

void FileChooserDialog::bindKeys() {
    connect(up_, &QPushButton::clicked, this, &FileChooserDialog::goUp);
    connect(open_, &QPushButton::clicked, this, &FileChooserDialog::openCurrent);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Limited to the list itself, so Backspace still deletes text in the location and name fields.
    new QShortcut(QKeySequence(Qt::Key_Backspace), list_, this, &FileChooserDialog::goUp, Qt::WidgetShortcut);
    new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Up), this, this, &FileChooserDialog::goUp);
    // Not activated(): Enter reaches Open as well, and would choose twice.
    connect(list_, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
        openPath(index.data(FolderEntryModel::pathRole).toString());
    });
    // Moving in the list makes the list what Enter acts on again; to save, a file picked in the list
    // lends its name.
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // setText also resets the modified flag, so the next Enter no longer follows the
                // abandoned typed path.
                if (pathField_->isModified()) {
                    pathField_->setText(FilePathCodec::shownName(model_->folder()));
                }
                const FolderEntry* entry = model_->entryAt(current.row());
                // The focus test keeps a row change made by showFolder from overwriting a name
                // while the user is typing in another field.
                if (nameField_ && entry && !entry->isFolder && list_->hasFocus()) {
                    nameField_->setText(entry->shownName);
                }
            });
}

// Returns false with only the status line changed here when the folder cannot be listed; the
// field, current row and Up button are updated on success.
bool FileChooserDialog::showFolder(QString folder, const QString& current) {
    if (Status listed = model_->setFolder(folder); !listed) {
        showStatus(QStringLiteral("The folder \u201c%1\u201d cannot be read: %2")
                       .arg(FilePathCodec::shownName(folder), listed.errorMessage()));
        return false;
    }
    // Marks the field as unmodified again, which is how openCurrent knows that nobody has typed a
    // path since.
    pathField_->setText(FilePathCodec::shownName(folder));
    const int row = model_->rowOf(current);
    // An entry that is not found, or none given, falls back to row 0.
    list_->setCurrentIndex(model_->index(row >= 0 ? row : 0, 0));
    up_->setEnabled(folder != QLatin1String("/"));
    showStatus(model_->rowCount() == 0 ? QStringLiteral("No folders or %1 here.").arg(options_.fileKind)
                                       : QString());
    return true;
}

void FileChooserDialog::goUp() {
    const QString from = model_->folder();
    if (from != QLatin1String("/")) {
        // Passing the folder just left makes its row current: going up from /music/live shows
        // /music with "live" selected.
        showFolder(FolderListing::parentOf(from), from);
    }
}

// The path typed in the field, else (Enter in the untouched field) the folder again, else the list's
// current entry.
void FileChooserDialog::openCurrent() {
    // When saving, the name decides unless the user edited the location or is in the list.
    // Clicking Open moves the focus off the list, so a click saves under the name too.
    if (nameField_ && !pathField_->isModified() && !list_->hasFocus()) {
        saveNamed();
        return;
    }
    if (pathField_->isModified()) {
        openPath(FolderListing::resolveTyped(pathField_->text(), model_->folder()));
        return;
    }
    // Reached only when opening: with a name field, an untouched location that has the focus has
    // already gone to saveNamed.
    if (pathField_->hasFocus()) {
        showFolder(model_->folder()); // not its shown text, which may not lead back to its bytes
        return;
    }
    if (const FolderEntry* entry = model_->entryAt(list_->currentIndex().row())) {
        openPath(entry->path);
    } else if (nameField_) {
        // Saving with the focus on a list without a current entry, as in an empty folder, still
        // uses the typed name.
        saveNamed();
    }
}

// Accepts existing paths only, even when saving; a new file can be named only through saveNamed.
void FileChooserDialog::openPath(QString path) {
    if (!FilePathCodec::exists(path)) {
        showStatus(QStringLiteral("\u201c%1\u201d does not exist.").arg(FilePathCodec::shownName(path)));
        return;
    }
    if (FolderListing::isFolder(path)) {
        showFolder(path);
        return;
    }
    // Refusing the replacement leaves the dialog open with nothing chosen.
    if (nameField_ && !confirmReplace_(this, FilePathCodec::shownName(path))) {
        return;
    }
    chosen_ = std::move(path);
    accept();
}

// Compares without regard to case and looks at the ending only. With suffixes m3u and m3u8,
// "Mix.M3U" stays as it is and "mix.txt" becomes "mix.txt.m3u".
QString FileChooserDialog::withSuffix(const QString& name) const {
    for (const QString& suffix : options_.suffixes) {
        if (name.endsWith(QLatin1Char('.') + suffix, Qt::CaseInsensitive)) {
            return name;
        }
    }
    return options_.suffixes.isEmpty() ? name : name + QLatin1Char('.') + options_.suffixes.first();
}

// The typed name in the shown folder; a name with a "/" is a path of its own, as in the location field.
void FileChooserDialog::saveNamed() {
    const QString name = nameField_->text().trimmed();
    if (name.isEmpty()) {
        showStatus(QStringLiteral("Type a name for the file."));
        nameField_->setFocus();
        return;
    }
    const QString path = FolderListing::resolveTyped(name, model_->folder());
    // Tested before the suffix is added, so typing the name of a subfolder opens it instead of
    // saving a file beside it.
    if (FolderListing::isFolder(path)) {
        showFolder(path);
        return;
    }
    // Added before the checks below, so they concern the file that will be handed back: typing
    // "mix" asks about an existing "mix.m3u".
    const QString file = withSuffix(path);
    // A typed path may name a parent that is missing; it is reported here and not created.
    if (!FolderListing::isFolder(FolderListing::parentOf(file))) {
        showStatus(QStringLiteral("The folder \u201c%1\u201d does not exist.")
                       .arg(FilePathCodec::shownName(FolderListing::parentOf(file))));
        return;
    }
    if (FilePathCodec::exists(file) && !confirmReplace_(this, FilePathCodec::shownName(file))) {
        return;
    }
    // Stored before accept, since chooseFile reads it once exec returns.
    chosen_ = file;
    accept();
}

// An empty text hides the line, so it takes no room in the layout.
void FileChooserDialog::showStatus(const QString& text) {
    status_->setText(text);
    status_->setVisible(!text.isEmpty());
}
