/*
 * Compares the program's own icon file lookup with Qt's. The fixture writes a small theme to a
 * temporary folder, where each folder has its own colour, so a rendered pixel names the file Qt
 * picked. A test then writes the icon cache, makes the theme current and only then builds the
 * lookup, which has to agree with Qt or give no answer. The last test leaves the fixture aside and
 * compares whole images on the installed Breeze theme.
 */
#include "ui/Symbols.h"
#include "ui/ThemeIconFiles.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

#include <utime.h>

#include <gtest/gtest.h>

namespace {

// A theme whose folders each draw an icon in a colour of their own, so the colour of what Qt draws
// tells which file its lookup chose.
struct FolderSpec {
    // Relative to the theme's root; also the folder's section name in the index.
    const char* path;
    const char* description; // the index's lines for the folder
    // Must differ from folder to folder, or two choices could not be told apart.
    QRgb colour;
    QStringList icons;
};

// Size must be the first line of each description, because SetUp reads the number from there.
// Folder names are not reliable sizes: status/64 declares Size=16 with a range of 8 to 512, so
// only the index tells what a folder matches. The ranges of actions/32, actions/48 and actions/64
// overlap on purpose, which makes the order of the folders matter.
const QList<FolderSpec>& fixtureFolders() {
    static const QList<FolderSpec> folders = {
        {"actions/12", "Size=12\nType=Fixed", 0xff100000, {"alpha"}},
        {"actions/16", "Size=16\nType=Fixed", 0xff200000, {"alpha", "beta", "delta"}},
        {"actions/16@2x", "Size=16\nScale=2\nType=Fixed", 0xff300000, {"alpha", "gamma"}},
        {"actions/22", "Size=22\nType=Fixed", 0xff400000, {"alpha", "beta", "delta"}},
        {"actions/24", "Size=24\nType=Threshold\nThreshold=3", 0xff500000, {"alpha", "gamma"}},
        {"actions/22@3x", "Size=22\nScale=3\nType=Fixed", 0xff600000, {"beta", "gamma"}},
        {"actions/32", "Size=32\nType=Scalable\nMinSize=32\nMaxSize=256", 0xff700000, {"alpha", "delta"}},
        {"actions/48",
         "Size=48\nType=Scalable\nMinSize=48\nMaxSize=256",
         0xff800000,
         {"alpha", "gamma", "delta"}},
        {"actions/64", "Size=64\nType=Scalable\nMinSize=32\nMaxSize=256", 0xff900000, {"alpha", "beta"}},
        {"status/64", "Size=16\nType=Scalable\nMinSize=8\nMaxSize=512", 0xffa00000, {"beta"}},
        {"places/16", "Size=16\nType=Fixed", 0xffb00000, {"delta"}},
    };
    return folders;
}

const QStringList kIcons = {"alpha", "beta", "gamma", "delta"};

// Creates the parent folders first. The result is false if any step fails, a short write included.
bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) &&
           file.write(bytes) == bytes.size();
}

// A plain square with the given colour and natural size. The first arg fills every %1, the second
// the single %2.
QByteArray square(QRgb colour, int size) {
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\">"
                          "<rect width=\"%1\" height=\"%1\" fill=\"%2\"/></svg>")
        .arg(size)
        .arg(QColor(colour).name())
        .toUtf8();
}

// The icon's colour in the folder, or 0 for a file that is not one of the theme's.
QRgb colourOfFile(const QString& file) {
    for (const FolderSpec& folder : fixtureFolders()) {
        // The slashes on both sides keep actions/16 from matching a file in actions/16@2x.
        if (file.contains(QStringLiteral("/%1/").arg(QLatin1String(folder.path)))) {
            return folder.colour;
        }
    }
    return 0;
}

// Holds the temporary theme and the process-wide icon settings that the tests replace. The theme
// is built anew for each test, without a cache; a test that needs one calls writeCache and then
// useFixtureTheme.
class ThemeIconFilesGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before anything can fail, since TearDown also runs after a failed SetUp and
        // restores these values.
        savedName_ = QIcon::themeName();
        savedPaths_ = QIcon::themeSearchPaths();
        ASSERT_TRUE(dir_.isValid());
        theme_ = dir_.path() + QStringLiteral("/icons/fixture");
        QByteArray index = "[Icon Theme]\nName=Fixture\nInherits=hicolor\nDirectories=";
        QByteArrayList names;
        for (const FolderSpec& folder : fixtureFolders()) {
            names << folder.path;
        }
        index += names.join(',') + "\n";
        for (const FolderSpec& folder : fixtureFolders()) {
            index += QByteArray("\n[") + folder.path + "]\n" + folder.description + "\nContext=Actions\n";
            // Drops the five characters of "Size=" from the first line: "Size=12" gives 12, which
            // becomes the SVG's natural size.
            const int size = QByteArray(folder.description).split('\n').first().mid(5).toInt();
            for (const QString& icon : folder.icons) {
                ASSERT_TRUE(write(QStringLiteral("%1/%2/%3.svg").arg(theme_, folder.path, icon),
                                  square(folder.colour, size)));
            }
        }
        ASSERT_TRUE(write(theme_ + QStringLiteral("/index.theme"), index));
    }

    void TearDown() override {
        QIcon::setThemeSearchPaths(savedPaths_);
        QIcon::setThemeName(savedName_);
    }

    // Runs the external GTK tool, so it fails where that tool is not installed. Call it after the
    // last change to the theme's files: a folder newer than the cache makes the cache stale.
    bool writeCache() {
        QProcess updater;
        updater.start(QStringLiteral("gtk-update-icon-cache"),
                      {QStringLiteral("--force"), QStringLiteral("--quiet"), theme_});
        return updater.waitForFinished(30000) && updater.exitCode() == 0 &&
               QFile::exists(theme_ + QStringLiteral("/icon-theme.cache"));
    }

    // The search paths are replaced, not extended, so that an installed theme of the same name
    // cannot take part. Extra paths come after the fixture's own.
    void useFixtureTheme(const QStringList& extraPaths = {}) {
        QIcon::setThemeSearchPaths(QStringList{dir_.path() + QStringLiteral("/icons")} + extraPaths);
        QIcon::setThemeName(QStringLiteral("fixture"));
    }

    // What Qt's lookup draws at the size, by its colour.
    static QRgb qtChoice(const QString& icon, int size) {
        // The middle pixel lies well inside the square, away from any blended edge.
        const QImage image = QIcon::fromTheme(icon).pixmap(size).toImage();
        return image.isNull() ? 0 : image.pixel(image.width() / 2, image.height() / 2);
    }

    QTemporaryDir dir_;
    QString theme_;
    QString savedName_;
    QStringList savedPaths_;
};

} // namespace

// Exact sizes, sizes between folders, the scaled folders (never exact at ratio 1, but the nearest
// in device pixels), thresholds, overlapping scalable ranges and ties: every answer is Qt's.
TEST_F(ThemeIconFilesGuiTest, ChoosesTheFileQtsLookupDraws) {
    ASSERT_TRUE(writeCache());
    useFixtureTheme();
    ThemeIconFiles files(QStringLiteral("fixture"), QIcon::themeSearchPaths());
    int answered = 0;
    for (const QString& icon : kIcons) {
        EXPECT_TRUE(files.knowsOf(icon)) << icon.toStdString();
        // Every size up to 70, then steps of 7 up to 294: 97 sizes for each icon, 388 in all.
        for (int size = 6; size <= 300; size += size < 70 ? 1 : 7) {
            const std::optional<QString> file = files.svgFor(icon, size);
            ASSERT_TRUE(file.has_value()) << icon.toStdString() << " at " << size;
            ++answered;
            // Compared as names such as "#200000", so a failure shows which folders were chosen.
            EXPECT_EQ(QColor(colourOfFile(*file)).name().toStdString(),
                      QColor(qtChoice(icon, size)).name().toStdString())
                << icon.toStdString() << " at " << size << ": " << file->toStdString();
        }
    }
    // Guards against a loop that silently checks too little.
    EXPECT_GT(answered, 300);
    EXPECT_FALSE(files.knowsOf(QStringLiteral("epsilon"))) << "not in the theme: Qt looks further";
}

// Where Qt would walk the folders in an order the lookup cannot know, it gives no answer.
TEST_F(ThemeIconFilesGuiTest, LeavesToQtWhatItCannotTell) {
    // Each case prepares one reason for the lookup to decline; prepare returns false if the setup
    // itself failed.
    struct Case {
        const char* what;
        std::function<bool()> prepare;
        QStringList extraPaths;
    };
    QTemporaryDir second;
    // A second folder named fixture in another search path, so the same theme exists twice.
    ASSERT_TRUE(write(second.path() + QStringLiteral("/fixture/index.theme"), "[Icon Theme]\nName=Other\n"));
    const Case cases[] = {
        {"no cache", [] { return true; }, {}},
        {"a folder changed after the cache was written",
         [this] {
             if (!writeCache()) {
                 return false;
             }
             const QString folder = theme_ + QStringLiteral("/actions/22");
             const QByteArray path = QFile::encodeName(folder);
             // Set a minute past the cache's own time, because utime counts whole seconds and a
             // change made right away could carry the same second.
             const time_t later =
                 QFileInfo(theme_ + QStringLiteral("/icon-theme.cache")).lastModified().toSecsSinceEpoch() +
                 60;
             const utimbuf times{later, later};
             return ::utime(path.constData(), &times) == 0;
         },
         {}},
        {"a damaged cache",
         [this] {
             QFile cache(theme_ + QStringLiteral("/icon-theme.cache"));
             // Cut short only after it was written, so the file still exists but most of its
             // content is gone.
             return writeCache() && cache.resize(40);
         },
         {}},
        {"the theme in two folders", [this] { return writeCache(); }, {second.path()}},
    };
    for (const Case& c : cases) {
        // The cache from the case before must not carry over.
        QFile::remove(theme_ + QStringLiteral("/icon-theme.cache"));
        ASSERT_TRUE(c.prepare()) << c.what;
        useFixtureTheme(c.extraPaths);
        ThemeIconFiles files(QStringLiteral("fixture"), QIcon::themeSearchPaths());
        EXPECT_FALSE(files.knowsOf(QStringLiteral("alpha"))) << c.what;
        EXPECT_EQ(files.svgFor(QStringLiteral("alpha"), 16), std::nullopt) << c.what;
    }
}

// A PNG comes before every SVG for an exact size, and Qt draws PNGs its own way.
TEST_F(ThemeIconFilesGuiTest, LeavesPngDrawingsToQt) {
    QImage png(16, 16, QImage::Format_ARGB32);
    png.fill(Qt::blue);
    ASSERT_TRUE(QDir().mkpath(theme_ + QStringLiteral("/actions/48")));
    // Put next to alpha.svg in the same folder, and before the cache is written so that the cache
    // lists it.
    ASSERT_TRUE(png.save(theme_ + QStringLiteral("/actions/48/alpha.png")));
    ASSERT_TRUE(writeCache());
    useFixtureTheme();
    ThemeIconFiles files(QStringLiteral("fixture"), QIcon::themeSearchPaths());
    // At 100 the SVG in actions/32 also matches and is listed earlier, yet the PNG wins.
    EXPECT_EQ(files.svgFor(QStringLiteral("alpha"), 100), std::nullopt) << "the PNG matches first";
    EXPECT_EQ(QColor(qtChoice(QStringLiteral("alpha"), 100)), QColor(Qt::blue));
    // At 12 the folder with the PNG, which starts at 48, does not match, while actions/12 fits
    // exactly, so the lookup may answer again. A missing answer becomes black here and fails the
    // comparison.
    EXPECT_EQ(QColor(colourOfFile(files.svgFor(QStringLiteral("alpha"), 12).value_or(QString()))),
              QColor(qtChoice(QStringLiteral("alpha"), 12)));
}

// The program's own symbols on the installed Breeze (whose package ships its cache): each drawn by
// the lookup, and drawn exactly as Qt draws it.
TEST(ThemeIconFilesBreezeGuiTest, SymbolsDrawAsQtDrawsThem) {
    // The theme has to be set before the lookup for the current theme is fetched.
    Symbols::useBreezeTheme();
    ThemeIconFiles& files = ThemeIconFiles::current();
    for (const QString& symbol : Symbols::knownNames()) {
        const QString name = Symbols::themeName(symbol);
        if (name.isEmpty()) {
            continue; // our own drawing
        }
        for (const int size : {10, 12, 14, 16, 18, 20, 22, 24, 28, 32, 44, 48, 64, 80, 100}) {
            EXPECT_TRUE(files.svgFor(name, size).has_value()) << name.toStdString() << " at " << size;
            // Both images are brought to one format, since QImage's comparison also looks at the
            // format.
            const QImage ours = Symbols::icon(symbol).pixmap(size).toImage().convertToFormat(
                QImage::Format_ARGB32_Premultiplied);
            const QImage qts = QIcon::fromTheme(name).pixmap(size).toImage().convertToFormat(
                QImage::Format_ARGB32_Premultiplied);
            EXPECT_EQ(ours, qts) << symbol.toStdString() << " (" << name.toStdString() << ") at " << size;
        }
    }
}
