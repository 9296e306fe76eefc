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
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

FileChooserDialog::FileChooserDialog(const Options& options, QWidget* parent)
    : QDialog(parent), options_(options) {
    setWindowTitle(PlainText::windowTitle(options_.title));
    model_ = new FolderEntryModel(options_.suffixes, Symbols::icon(QStringLiteral("folder")),
                                  Symbols::icon(QStringLiteral("music.note.list")), this);
    buildLayout();
    bindKeys();
    if (!showFolder(options_.startFolder)) {
        showFolder(QDir::homePath());
    }
    list_->setFocus();
    resize(560, 420);
}

QString FileChooserDialog::chooseFile(QWidget* parent, const Options& options) {
    // Where the last choice was made, for the next import in this session.
    static QString lastFolder;
    Options start = options;
    if (!lastFolder.isEmpty()) {
        start.startFolder = lastFolder;
    }
    FileChooserDialog dialog(start, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    lastFolder = dialog.folder();
    return dialog.chosenPath();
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
    list_->setModel(model_);
    list_->setAccessibleName(QStringLiteral("Folders and Files"));
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setUniformItemSizes(true);
    status_ = PlainText::label(QString(), this);
    status_->setAccessibleName(QStringLiteral("Status"));
    status_->setWordWrap(true);
    status_->hide();

    auto* buttons = new QDialogButtonBox(this);
    open_ = buttons->addButton(QStringLiteral("Open"), QDialogButtonBox::AcceptRole);
    cancel_ = buttons->addButton(QDialogButtonBox::Cancel);
    open_->setAccessibleName(QStringLiteral("Open"));
    cancel_->setAccessibleName(QStringLiteral("Cancel"));
    // Enter that no control takes (the field, the list) presses Open.
    open_->setDefault(true);

    auto* column = new QVBoxLayout(this);
    column->addLayout(top);
    column->addWidget(list_, 1);
    column->addWidget(status_);
    column->addWidget(buttons);
    setTabOrder(up_, pathField_);
    setTabOrder(pathField_, list_);
    setTabOrder(list_, open_);
    setTabOrder(open_, cancel_);
}

void FileChooserDialog::bindKeys() {
    connect(up_, &QPushButton::clicked, this, &FileChooserDialog::goUp);
    connect(open_, &QPushButton::clicked, this, &FileChooserDialog::openCurrent);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    new QShortcut(QKeySequence(Qt::Key_Backspace), list_, this, &FileChooserDialog::goUp, Qt::WidgetShortcut);
    new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Up), this, this, &FileChooserDialog::goUp);
    // Not activated(): Enter reaches Open as well, and would choose twice.
    connect(list_, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
        openPath(index.data(FolderEntryModel::pathRole).toString());
    });
    // Moving in the list makes the list what Enter acts on again.
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (pathField_->isModified()) {
            pathField_->setText(FilePathCodec::shownName(model_->folder()));
        }
    });
}

bool FileChooserDialog::showFolder(QString folder, const QString& current) {
    if (Status listed = model_->setFolder(folder); !listed) {
        showStatus(QStringLiteral("The folder \u201c%1\u201d cannot be read: %2")
                       .arg(FilePathCodec::shownName(folder), listed.errorMessage()));
        return false;
    }
    pathField_->setText(FilePathCodec::shownName(folder));
    const int row = model_->rowOf(current);
    list_->setCurrentIndex(model_->index(row >= 0 ? row : 0, 0));
    up_->setEnabled(folder != QLatin1String("/"));
    showStatus(model_->rowCount() == 0 ? QStringLiteral("No folders or %1 here.").arg(options_.fileKind)
                                       : QString());
    return true;
}

void FileChooserDialog::goUp() {
    const QString from = model_->folder();
    if (from != QLatin1String("/")) {
        showFolder(FolderListing::parentOf(from), from);
    }
}

// The path typed in the field, else (Enter in the untouched field) the folder again, else the list's
// current entry.
void FileChooserDialog::openCurrent() {
    if (pathField_->isModified()) {
        openPath(FolderListing::resolveTyped(pathField_->text(), model_->folder()));
        return;
    }
    if (pathField_->hasFocus()) {
        showFolder(model_->folder()); // not its shown text, which may not lead back to its bytes
        return;
    }
    if (const FolderEntry* entry = model_->entryAt(list_->currentIndex().row())) {
        openPath(entry->path);
    }
}

void FileChooserDialog::openPath(QString path) {
    if (!FilePathCodec::exists(path)) {
        showStatus(QStringLiteral("\u201c%1\u201d does not exist.").arg(FilePathCodec::shownName(path)));
        return;
    }
    if (FolderListing::isFolder(path)) {
        showFolder(path);
        return;
    }
    chosen_ = std::move(path);
    accept();
}

void FileChooserDialog::showStatus(const QString& text) {
    status_->setText(text);
    status_->setVisible(!text.isEmpty());
}
