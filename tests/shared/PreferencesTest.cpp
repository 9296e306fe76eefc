/*
 * Checks the JSON-backed preference store: typed values, change signals, delayed writes and the
 * handling of unreadable files. Each test builds Preferences on a path inside a TempHome, and a
 * restart is played by destroying one object and building another on the same path. Values set on
 * an object must be in the file once it is destroyed, which the scoped blocks rely on. A file that
 * cannot be used is moved to a ".bad" name before the store starts empty, and the helpers read and
 * write files directly to check this from outside.
 */
#include "shared/Preferences.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

QString prefsPath(const TempHome& home) { return home.configHome() + "/Velmora/preferences.json"; }

// Gives an empty object for a file that is absent, is not valid JSON or holds no object, so a
// lookup in the result yields a default value such as 0 instead of failing.
QJsonObject readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(f.readAll()).object();
}

// The marker keeps a missing file distinct from an empty one when a comparison fails.
QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A failed ASSERT leaves only this helper. The calling test is marked as failed but carries on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

} // namespace

TEST(PreferencesTest, TypedValuesSurviveARestart) {
    TempHome home;
    {
        Preferences prefs(prefsPath(home));
        prefs.setBool("crossfadeEnabled", true);
        prefs.setDouble("volume", 0.8);
        prefs.setDouble("crossfadeDuration", 3.0);
        // This is 2^53 + 1, the first positive integer a double cannot hold. Stored as a double it
        // would come back as 9007199254740992, so it shows that integers keep full 64-bit
        // precision.
        prefs.setInteger("queueCurrentIndex", 9007199254740993LL);
        prefs.setString("repeatMode", "all");
        prefs.setStringList("names", {"a", "ü"});
        prefs.setNumberList("queueTrackIDs", {3, -2, 5});
        // The explicit length is needed because the data begins with a zero byte, at which a plain
        // C string would end.
        prefs.setBytes("SecurityScopedBookmarks", QByteArray("\x00\xff\x10", 3));
    }
    Preferences prefs(prefsPath(home));
    EXPECT_EQ(prefs.boolValue("crossfadeEnabled"), true);
    EXPECT_DOUBLE_EQ(*prefs.doubleValue("volume"), 0.8);
    // A whole double still reads as an integer, and as a double.
    EXPECT_EQ(prefs.integerValue("crossfadeDuration"), 3);
    EXPECT_DOUBLE_EQ(*prefs.doubleValue("crossfadeDuration"), 3.0);
    EXPECT_EQ(prefs.integerValue("queueCurrentIndex"), 9007199254740993LL);
    EXPECT_EQ(prefs.stringValue("repeatMode"), QString("all"));
    EXPECT_EQ(prefs.stringListValue("names"), (QStringList{"a", "ü"}));
    EXPECT_EQ(prefs.numberListValue("queueTrackIDs"), (QList<double>{3, -2, 5}));
    EXPECT_EQ(prefs.bytesValue("SecurityScopedBookmarks"), QByteArray("\x00\xff\x10", 3));
}

TEST(PreferencesTest, ReadsTellAbsentFromAnotherType) {
    TempHome home;
    Preferences prefs(prefsPath(home));
    prefs.setString("gaplessPlaybackEnabled", "yes");
    prefs.setDouble("half", 2.5);
    EXPECT_FALSE(prefs.contains("missing"));
    EXPECT_TRUE(prefs.contains("gaplessPlaybackEnabled"));
    // The key exists but holds a string. The optional getter reports no value rather than
    // converting "yes", and boolForKey falls back to false.
    EXPECT_EQ(prefs.boolValue("gaplessPlaybackEnabled"), std::nullopt);
    EXPECT_FALSE(prefs.boolForKey("gaplessPlaybackEnabled"));
    EXPECT_EQ(prefs.boolValue("missing"), std::nullopt);
    EXPECT_EQ(prefs.integerValue("half"), std::nullopt);
    EXPECT_EQ(prefs.stringValue("half"), std::nullopt);
    EXPECT_EQ(prefs.bytesValue("gaplessPlaybackEnabled"), std::nullopt);
    EXPECT_TRUE(prefs.jsonValue("missing").isUndefined());
}

TEST(PreferencesTest, TheFileIsPlainJsonAPersonCanRead) {
    TempHome home;
    Preferences prefs(prefsPath(home));
    prefs.setBool("b", false);
    prefs.setInteger("i", 4);
    prefs.setBytes("d", "hi");
    ASSERT_TRUE(prefs.flush());
    const QJsonObject obj = readFile(prefsPath(home));
    EXPECT_TRUE(obj.value("b").isBool());
    EXPECT_EQ(obj.value("i").toInt(), 4);
    // Bytes are stored as an object with a "data" member in base64: the two bytes of "hi" become
    // "aGk=".
    EXPECT_EQ(obj.value("d").toObject().value("data").toString(), "aGk=");
}

TEST(PreferencesTest, WritesAreDebouncedToTheFile) {
    TempHome home;
    Preferences prefs(prefsPath(home), 0.1);
    prefs.setInteger("volume", 1);
    prefs.setInteger("volume", 2);
    // Relies on the check running within the 0.1 passed above. Neither assignment may write the
    // file at once.
    EXPECT_FALSE(QFile::exists(prefsPath(home)));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The loop only sleeps and runs no Qt events, so the delayed write has to happen without this
    // thread's event loop. An absent file reads as 0 and simply leads to another round.
    while (readFile(prefsPath(home)).value("volume").toInt() != 2 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(readFile(prefsPath(home)).value("volume").toInt(), 2);
}

TEST(PreferencesTest, EveryAssignmentSignalsAChange) {
    TempHome home;
    Preferences prefs(prefsPath(home));
    QSignalSpy spy(&prefs, &Preferences::changed);
    prefs.setDouble("volume", 0.5);
    prefs.setDouble("volume", 0.5);
    prefs.remove("volume");
    prefs.remove("volume");
    // Three of the four calls signal: both assignments, even though the second repeats the value,
    // and the first remove. The second remove finds no key and stays silent.
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(0).at(0).toString(), "volume");
}

TEST(PreferencesTest, ADamagedFileIsKeptAsideAndDefaultsStart) {
    TempHome home;
    const QString path = prefsPath(home);
    // The folder has to be made by hand because the file is planted before any Preferences object
    // exists.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray damaged = "{\"volume\": 0.3, truncated";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(damaged);
    }
    {
        Preferences prefs(path);
        EXPECT_FALSE(prefs.contains("volume"));
        prefs.setDouble("volume", 0.9);
    }
    // The set-aside copy must hold the original bytes, while the normal path now holds a fresh
    // file with the value set after the failed load.
    QFile bad(path + ".bad");
    ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
    EXPECT_EQ(bad.readAll(), damaged);
    EXPECT_DOUBLE_EQ(readFile(path).value("volume").toDouble(), 0.9);
}

TEST(PreferencesTest, TwoDamagedFilesInARowKeepBothCopies) {
    TempHome home;
    const QString path = prefsPath(home);
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray first = "{\"volume\": 0.3, trunc";
    // Starts with a UTF-8 byte order mark and closes with the wrong bracket, so the copy matches
    // only if the bytes are kept as they were, not decoded and written again.
    const QByteArray second = "\xef\xbb\xbf{\"volume\": 0.4 ]";
    writeFile(path, first);
    {
        Preferences prefs(path);
        prefs.setDouble("volume", 0.9);
    }
    writeFile(path, second);
    {
        Preferences prefs(path);
        EXPECT_FALSE(prefs.contains("volume"));
        prefs.setDouble("volume", 0.7);
    }
    // The older copy keeps its name and the newer one takes the next number, so a higher number
    // does mean a later copy here. With gaps in the numbering that no longer holds.
    EXPECT_EQ(readBytes(path + ".bad"), first);
    EXPECT_EQ(readBytes(path + ".bad.1"), second);
    EXPECT_DOUBLE_EQ(readFile(path).value("volume").toDouble(), 0.7);
}

TEST(PreferencesTest, ADamagedFileTakesTheFirstFreeSetAsideName) {
    struct Case {
        const char* name;
        QStringList taken; // suffixes of files already there
        QString expected;
    };
    // The search begins at ".bad", then tries ".bad.1" and upwards, and stops at the first free
    // name. With only ".bad.1" taken the result is therefore ".bad", not ".bad.2".
    const Case cases[] = {
        {"nothing set aside yet", {}, ".bad"},
        {"one copy kept", {".bad"}, ".bad.1"},
        {"two copies kept", {".bad", ".bad.1"}, ".bad.2"},
        {"a gap is filled", {".bad.1"}, ".bad"},
        {"a number past nine",
         {".bad", ".bad.1", ".bad.2", ".bad.3", ".bad.4", ".bad.5", ".bad.6", ".bad.7", ".bad.8", ".bad.9"},
         ".bad.10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        const QString path = prefsPath(home);
        QDir().mkpath(QFileInfo(path).absolutePath());
        for (const QString& suffix : c.taken) {
            // Each planted file contains its own suffix, so the check after the load can tell an
            // overwritten or swapped copy from an untouched one.
            writeFile(path + suffix, "kept " + suffix.toUtf8());
        }
        writeFile(path, "not json");
        Preferences prefs(path);
        EXPECT_EQ(readBytes(path + c.expected), "not json");
        for (const QString& suffix : c.taken) {
            EXPECT_EQ(readBytes(path + suffix), "kept " + suffix.toUtf8());
        }
        // The damaged file is moved, not copied, and loading alone writes no replacement.
        EXPECT_FALSE(QFile::exists(path));
    }
}

TEST(PreferencesTest, ADanglingLinkOnTheSetAsideNameIsNeitherFollowedNorReplaced) {
    TempHome home;
    const QString path = prefsPath(home);
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString target = home.workDir() + "/elsewhere";
    // QFile::exists follows links and reports false for a dangling one, so a test for a free name
    // based on it alone would choose ".bad". The link must count as taken, which leads to
    // ".bad.1".
    ASSERT_TRUE(QFile::link(target, path + ".bad"));
    writeFile(path, "not json");
    Preferences prefs(path);
    EXPECT_EQ(QFileInfo(path + ".bad").symLinkTarget(), target);
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(readBytes(path + ".bad.1"), "not json");
}

TEST(PreferencesTest, ANonObjectDocumentCountsAsDamaged) {
    TempHome home;
    const QString path = prefsPath(home);
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Valid JSON, but the top level must be an object. An array is set aside like a syntax
        // error, and its elements do not become keys.
        f.write("[1, 2]");
    }
    Preferences prefs(path);
    EXPECT_FALSE(prefs.contains("0"));
    EXPECT_TRUE(QFile::exists(path + ".bad"));
}

TEST(PreferencesTest, AMissingFileStartsEmptyAndIsNotCreatedUntilAChange) {
    TempHome home;
    Preferences prefs(prefsPath(home));
    // With nothing to write, flush reports success and leaves the disk alone.
    EXPECT_TRUE(prefs.flush());
    EXPECT_FALSE(QFile::exists(prefsPath(home)));
}
