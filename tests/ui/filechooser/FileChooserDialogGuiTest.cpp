#include "ui/filechooser/FileChooserDialog.h"

#include "database/PlaylistDAO.h"
#include "playlists/PlaylistManager.h"
#include "playlists/UndoRedoManager.h"
#include "shared/FilePathCodec.h"
#include "support/QtPrinters.h"
#include "support/TestLibrary.h"
#include "ui/filechooser/FolderEntryModel.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

// The chooser shown where no file-chooser portal runs: a real folder holding a playlist file whose
// name is Latin-1, a UTF-8 one, a folder and files of other kinds; the keyboard alone chooses the
// Latin-1 one, and the real import over a real library reads it.
namespace {

const QStringList kSuffixes{QStringLiteral("m3u"), QStringLiteral("m3u8"), QStringLiteral("pls")};

// A temporary folder removed by its bytes: QTemporaryDir decodes the names inside and leaves behind
// those that are not UTF-8.
struct ByteNamedFolder {
    QTemporaryDir dir;
    ~ByteNamedFolder() { std::filesystem::remove_all(QFile::encodeName(dir.path()).toStdString()); }
    QByteArray bytes() const { return QFile::encodeName(dir.path()); }
};

class FileChooserDialogGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = FilePathCodec::decode(QFile::encodeName(dir.path()));
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Sub")));
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Music")));
        write("caf\xe9.m3u", "Music/a.flac\n");
        write("caf\xc3\xa9.m3u8", "Music/a.flac\n");
        write("notes.txt", "not a playlist\n");
        write(".hidden.m3u", "Music/a.flac\n");
        write("Sub/inner.pls", "[playlist]\n");
    }
    void write(const QByteArray& name, const char* text) {
        std::ofstream(QFile::encodeName(dir.path()).toStdString() + "/" + name.toStdString()) << text;
    }
    QByteArray bytesOf(const QString& path) const { return FilePathCodec::encode(path); }
    QByteArray rootBytes() const { return QFile::encodeName(dir.path()); }
    std::unique_ptr<FileChooserDialog> shown(const QString& folder) {
        auto dialog = std::make_unique<FileChooserDialog>(options(QStringLiteral("Import Playlist"), folder));
        dialog->show();
        dialog->activateWindow();
        QApplication::setActiveWindow(dialog.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        return dialog;
    }
    static FileChooserDialog::Options options(const QString& title, const QString& folder) {
        FileChooserDialog::Options o;
        o.title = title;
        o.startFolder = folder;
        o.suffixes = kSuffixes;
        o.fileKind = QStringLiteral("playlist files");
        return o;
    }
    // "name|bytes" of every row, as shown and as stored.
    static QStringList rows(const FolderEntryModel& model) {
        QStringList texts;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex index = model.index(row);
            texts << index.data().toString() + QLatin1Char('|') +
                         QString::fromLatin1(
                             FilePathCodec::encode(index.data(FolderEntryModel::pathRole).toString())
                                 .toPercentEncoding("/."));
        }
        return texts;
    }
    static void press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(target, key, modifiers);
        QApplication::processEvents();
    }

    ByteNamedFolder folder;
    QTemporaryDir& dir = folder.dir;
    QString root;
};

} // namespace

TEST_F(FileChooserDialogGuiTest, ListsFoldersFirstThenThePlaylistFilesByTheirOwnBytes) {
    const auto dialog = shown(root);
    const QString enc = QString::fromLatin1(rootBytes().toPercentEncoding("/."));
    EXPECT_EQ(rows(*dialog->model()),
              (QStringList{"Music|" + enc + "/Music", "Sub|" + enc + "/Sub",
                           QString::fromUtf8("caf\u00e9.m3u8|") + enc + "/caf%C3%A9.m3u8",
                           QString::fromUtf8("caf\uFFFD.m3u|") + enc + "/caf%E9.m3u"}))
        << "hidden and other files left out";
    EXPECT_EQ(dialog->model()->index(0).data(Qt::AccessibleTextRole).toString(), "Music, folder");
    EXPECT_EQ(dialog->pathField()->text(), root);
    EXPECT_FALSE(dialog->statusLabel()->isVisible());
}

// Names an old archive or another system leaves behind: each is listed, shown with the replacement
// sign for its bad bytes, and its path keeps the bytes.
TEST_F(FileChooserDialogGuiTest, TheDialogListsEveryPlaylistFileWhateverItsNameBytes) {
    struct Case {
        QByteArray name;
        QString shown;
    };
    const Case cases[] = {
        {"caf\xe9.m3u", QString::fromUtf8("caf\uFFFD.m3u")},
        {"\xff\xfe list.pls", QString::fromUtf8("\uFFFD\uFFFD list.pls")},
        {"Mix \xe9\xe8 \xc3\xa9.M3U", QString::fromUtf8("Mix \uFFFD\uFFFD \u00e9.M3U")},
        {"\xc0\xaf.m3u8", QString::fromUtf8("\uFFFD\uFFFD.m3u8")}, // an overlong "/" is two bad bytes
        {"\xe2\x82.m3u", QString::fromUtf8("\uFFFD\uFFFD.m3u")},   // a sequence cut short
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toPercentEncoding().toStdString());
        ByteNamedFolder one;
        std::ofstream((one.bytes() + "/" + c.name).toStdString()) << "x\n";
        const auto dialog = shown(FilePathCodec::decode(one.bytes()));
        ASSERT_EQ(dialog->model()->rowCount(), 1);
        const QModelIndex row = dialog->model()->index(0);
        EXPECT_EQ(row.data().toString(), c.shown);
        EXPECT_EQ(FilePathCodec::encode(row.data(FolderEntryModel::pathRole).toString()),
                  one.bytes() + "/" + c.name);
    }
}

TEST_F(FileChooserDialogGuiTest, TheKeyboardAloneChoosesTheLatin1FileAndTheImportReadsIt) {
    const auto dialog = shown(root);
    QListView* list = dialog->list();
    ASSERT_TRUE(list->hasFocus());
    EXPECT_EQ(list->currentIndex().row(), 0);
    // Into a folder with Enter, back with Backspace: the folder left is the current row again.
    press(list, Qt::Key_Down);
    press(list, Qt::Key_Return);
    EXPECT_EQ(dialog->folder(), root + "/Sub");
    EXPECT_EQ(list->currentIndex().data().toString(), "inner.pls");
    press(list, Qt::Key_Backspace);
    EXPECT_EQ(dialog->folder(), root);
    EXPECT_EQ(list->currentIndex().data().toString(), "Sub");
    // Alt+Up goes up from anywhere in the window, and Enter goes back in.
    press(list, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(dialog->folder(), QFileInfo(dir.path()).path());
    EXPECT_EQ(list->currentIndex().data(FolderEntryModel::pathRole).toString(), root);
    press(list, Qt::Key_Enter);
    ASSERT_EQ(dialog->folder(), root);

    press(list, Qt::Key_End);
    EXPECT_EQ(list->currentIndex().data().toString(), QString::fromUtf8("caf\uFFFD.m3u"));
    press(list, Qt::Key_Return);
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(bytesOf(dialog->chosenPath()), rootBytes() + "/caf\xe9.m3u");

    TestLibrary lib;
    AudioMetadata track = TestLibrary::metadata("a", "A");
    track.filePath = root + "/Music/a.flac";
    ASSERT_GT(lib.addTrack(track), 0);
    UndoRedoManager undo;
    PlaylistManager manager(lib.db(), undo);
    std::optional<QString> message;
    manager.importPlaylist(dialog->chosenPath(), [&](const QString& m) { message = m; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return message.has_value(); }, 10000));
    const QString name = FilePathCodec::decode(QByteArray("caf\xe9"));
    EXPECT_EQ(*message, "Imported \"" + name + "\" with 1 track.");
    const QList<Playlist> playlists = PlaylistDAO(lib.db()).getAllPlaylists();
    ASSERT_EQ(playlists.size(), 1);
    EXPECT_EQ(FilePathCodec::encode(playlists.first().name), QByteArray("caf\xe9"));
    EXPECT_EQ(PlaylistDAO(lib.db()).getPlaylistTracks(playlists.first().id).value(0).title, "A");
}

TEST_F(FileChooserDialogGuiTest, TabReachesEveryControlAndEachHasAName) {
    const auto dialog = shown(root);
    QList<QWidget*> reached;
    for (int i = 0; i < 5; ++i) {
        reached << QApplication::focusWidget();
        press(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(reached, (QList<QWidget*>{dialog->list(), dialog->openButton(), dialog->cancelButton(),
                                        dialog->upButton(), dialog->pathField()}));
    EXPECT_EQ(QApplication::focusWidget(), dialog->list()) << "round again";
    QStringList names;
    for (QWidget* control : reached) {
        names << QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name);
    }
    EXPECT_EQ(names, (QStringList{"Folders and Files", "Open", "Cancel", "Up One Folder", "Location"}));
    QAccessibleInterface* rowsOfList = QAccessible::queryAccessibleInterface(dialog->list());
    ASSERT_GT(rowsOfList->childCount(), 0);
    EXPECT_EQ(rowsOfList->child(0)->text(QAccessible::Name), "Music, folder");
    // Escape cancels and chooses nothing.
    press(dialog->list(), Qt::Key_Escape);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_TRUE(dialog->chosenPath().isEmpty());
}

// The field takes a typed path, or the shown one with its replacement signs, relative to the folder
// or absolute; Enter opens a folder or chooses a file, and a path that names nothing is said so.
TEST_F(FileChooserDialogGuiTest, APathTypedOrShownInTheFieldLeadsToTheBytes) {
    const auto dialog = shown(root);
    QLineEdit* field = dialog->pathField();
    // QTest types Latin-1 only: other text goes in as an edit, as the input method hands it over.
    const auto typeAndEnter = [&](const QString& text) {
        field->setFocus();
        field->selectAll();
        if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) {
            QTest::keyClicks(field, text);
        } else {
            field->insert(text);
        }
        press(field, Qt::Key_Return);
    };
    typeAndEnter("Sub");
    EXPECT_EQ(dialog->folder(), root + "/Sub");
    typeAndEnter("../nowhere.m3u");
    EXPECT_TRUE(dialog->statusLabel()->isVisible());
    EXPECT_EQ(dialog->statusLabel()->text(),
              QString::fromUtf8("\u201c") + root + "/nowhere.m3u\u201d does not exist.");
    EXPECT_EQ(dialog->folder(), root + "/Sub");
    ASSERT_TRUE(dialog->isVisible());
    typeAndEnter(FilePathCodec::shownName(root) + QString::fromUtf8("/caf\uFFFD.m3u"));
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(bytesOf(dialog->chosenPath()), rootBytes() + "/caf\xe9.m3u");
}

// Two names that differ only in bad bytes look alike: the typed form cannot tell them apart, the list
// can.
TEST_F(FileChooserDialogGuiTest, NamesThatLookAlikeAreChosenFromTheList) {
    write("caf\xe8.m3u", "Music/a.flac\n");
    // Enter in the untouched field stays in the folder shown, though its shown path fits two.
    ASSERT_EQ(::mkdir(rootBytes() + "/dir\xe8", 0700), 0);
    ASSERT_EQ(::mkdir(rootBytes() + "/dir\xe9", 0700), 0);
    {
        const QString inside = FilePathCodec::decode(rootBytes() + "/dir\xe9");
        const auto dialog = shown(inside);
        dialog->pathField()->setFocus();
        press(dialog->pathField(), Qt::Key_Return);
        EXPECT_EQ(dialog->folder(), inside);
        EXPECT_EQ(dialog->statusLabel()->text(), "No folders or playlist files here.");
    }
    const auto dialog = shown(root);
    QLineEdit* field = dialog->pathField();
    field->setFocus();
    field->selectAll();
    field->insert(QString::fromUtf8("caf\uFFFD.m3u"));
    press(field, Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->statusLabel()->text().endsWith("does not exist."));
    dialog->list()->setFocus();
    press(dialog->list(), Qt::Key_End);
    EXPECT_EQ(field->text(), root) << "moving in the list takes the typed path back";
    const QModelIndex last = dialog->list()->currentIndex();
    EXPECT_EQ(last.data().toString(), QString::fromUtf8("caf\uFFFD.m3u"));
    const QString atRow = last.data(FolderEntryModel::pathRole).toString();
    press(dialog->list(), Qt::Key_Return);
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->chosenPath(), atRow);
    const QByteArray chosen = bytesOf(atRow);
    EXPECT_TRUE(chosen == rootBytes() + "/caf\xe8.m3u" || chosen == rootBytes() + "/caf\xe9.m3u")
        << chosen.toPercentEncoding("/").toStdString();
}

// To save: the name field starts with the proposed name and Enter saves there; a name without a
// playlist suffix gets the first one; a file that is there is replaced only when the user agrees; a
// file picked in the list lends its name, and the folder keeps its bytes.
TEST_F(FileChooserDialogGuiTest, TheSaveFormNamesTheFileAndAsksBeforeReplacingOne) {
    const auto saving = [&](const QString& proposed, QStringList* asked, bool agree) {
        FileChooserDialog::Options saveAs = options(QStringLiteral("Export Playlist"), root);
        saveAs.suffixes = {"m3u8", "m3u"};
        saveAs.mode = FileChooserDialog::Mode::save;
        saveAs.proposedName = proposed;
        auto dialog = std::make_unique<FileChooserDialog>(saveAs);
        dialog->setConfirmReplace([asked, agree](QWidget*, const QString& shown) {
            *asked << shown;
            return agree;
        });
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        return dialog;
    };
    struct Case {
        QString typed;
        bool agree;
        QString chosen; // relative to the root; empty: the dialog stays open
        int questions;
    };
    const Case cases[] = {
        {"Road Trip.m3u8", false, "Road Trip.m3u8", 0},
        {"Road Trip", false, "Road Trip.m3u8", 0},
        {"Loud.M3U", false, "Loud.M3U", 0},
        {QString::fromUtf8("caf\u00e9.m3u8"), false, "", 1},
        {QString::fromUtf8("caf\u00e9.m3u8"), true, QString::fromUtf8("caf\u00e9.m3u8"), 1},
        {"Sub", false, "", 0}, // a folder opens
        {"Nowhere/x.m3u8", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        QStringList asked;
        const auto dialog = saving("Proposed.m3u8", &asked, c.agree);
        ASSERT_NE(dialog->nameField(), nullptr);
        EXPECT_EQ(dialog->nameField()->text(), "Proposed.m3u8");
        EXPECT_EQ(QApplication::focusWidget(), dialog->nameField());
        dialog->nameField()->setText(c.typed);
        press(dialog->nameField(), Qt::Key_Return);
        EXPECT_EQ(asked.size(), c.questions);
        if (c.chosen.isEmpty()) {
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_TRUE(dialog->chosenPath().isEmpty());
        } else {
            EXPECT_EQ(dialog->result(), QDialog::Accepted);
            EXPECT_EQ(dialog->chosenPath(), root + "/" + c.chosen);
        }
    }

    // The Latin-1 file picked in the list: its name in the field, and the path saved over keeps its bytes.
    QStringList asked;
    const auto dialog = saving("New.m3u8", &asked, true);
    EXPECT_EQ(dialog->openButton()->text(), "Save");
    dialog->list()->setFocus();
    const int latin1 = dialog->model()->rowOf(FilePathCodec::decode(rootBytes() + "/caf\xe9.m3u"));
    ASSERT_GE(latin1, 0);
    dialog->list()->setCurrentIndex(dialog->model()->index(latin1));
    EXPECT_EQ(dialog->nameField()->text(), QString::fromUtf8("caf\uFFFD.m3u"));
    press(dialog->list(), Qt::Key_Return);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(bytesOf(dialog->chosenPath()), rootBytes() + "/caf\xe9.m3u");
}
