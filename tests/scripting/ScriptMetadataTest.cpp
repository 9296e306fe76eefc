/*
 * Checks how a script's record is read from the comment lines at the top of its file. A table of
 * headers is written to a temporary folder and parsed file by file. Further tests cover files that
 * give no record, the id derived from the path, and the equality of statuses.
 */
#include "scripting/ScriptMetadata.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The file is closed when the function returns, so its bytes are written out before the caller
    // parses the path.
    file.write(bytes);
    return path;
}

} // namespace

TEST(ScriptMetadataTest, ReadsTheHeaderTags) {
    struct Case {
        const char* name;
        QByteArray text;
        QString scriptName, description, author;
        std::optional<QString> event, shortcut;
    };
    // Reading passes over empty lines and plain comments and ends at the first other line, so
    // "mixed" has no description and "block" falls back to its file name. A tag is matched by its
    // exact letters and needs no space after it: @nameless one gives "less one", @Name gives
    // nothing. A repeated tag overrides the earlier one, and an empty event is kept as an empty
    // string, not as nullopt.
    const Case cases[] = {
        {"mixed",
         "// @name  My Script \n\n//@author Bob\n// @event trackChanged\nvar x;\n// @description hidden\n",
         "My Script", "", "Bob", "trackChanged", std::nullopt},
        {"crlf", "// @name Windows\r\n// @description Two\tlines\r\n\r\n// @shortcut Ctrl+K\r\ncode();\r\n",
         "Windows", "Two\tlines", "", std::nullopt, "Ctrl+K"},
        {"bare", "console.log('hi');\n", "bare", "", "", std::nullopt, std::nullopt},
        {"block", "/* @name Block */\n// @name Later\n", "block", "", "", std::nullopt, std::nullopt},
        {"empty-name", "// @name\n// @event\n", "empty-name", "", "", QString(""), std::nullopt},
        {"prefix", "// @nameless one\n// @Name Upper\n", "less one", "", "", std::nullopt, std::nullopt},
        {"twice", "// @name First\n\t// @name Second \t\n", "Second", "", "", std::nullopt, std::nullopt},
        {"unknown", "// just a note\n// @author  Ann  \n", "unknown", "", "Ann", std::nullopt, std::nullopt},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        const QString path = writeFile(dir, QString::fromUtf8(c.name) + ".js", c.text);
        const std::optional<ScriptMetadata> record = ScriptMetadata::parse(path);
        ASSERT_TRUE(record) << c.name;
        EXPECT_EQ(record->name, c.scriptName) << c.name;
        EXPECT_EQ(record->description, c.description) << c.name;
        EXPECT_EQ(record->author, c.author) << c.name;
        EXPECT_EQ(record->event, c.event) << c.name;
        EXPECT_EQ(record->shortcut, c.shortcut) << c.name;
        EXPECT_EQ(record->filePath, path);
        EXPECT_TRUE(record->isEnabled);
        EXPECT_EQ(record->status, ScriptStatus::idle());
    }
}

TEST(ScriptMetadataTest, AFileThatIsNotUtf8HasNoRecord) {
    QTemporaryDir dir;
    // In UTF-8 the byte e9 must be followed by continuation bytes, and a newline is not one.
    EXPECT_FALSE(ScriptMetadata::parse(writeFile(dir, "latin1.js", "// @name Caf\xe9\n")));
    EXPECT_FALSE(ScriptMetadata::parse(dir.filePath("missing.js")));
    EXPECT_TRUE(ScriptMetadata::parse(writeFile(dir, "utf8.js", "// @name Caf\xc3\xa9\n")));
}

TEST(ScriptMetadataTest, TheIdIsTheStartOfThePathsSha256) {
    // echo -n /home/user/.local/share/Velmora/Scripts/hello.js | sha256sum
    EXPECT_EQ(ScriptMetadata::idForPath("/home/user/.local/share/Velmora/Scripts/hello.js"),
              QUuid("2b5dc6c6-1ba8-8875-c54e-d8ad5b855a04"));
    QTemporaryDir dir;
    const QString path = writeFile(dir, "a.js", "");
    EXPECT_EQ(ScriptMetadata::parse(path)->id, ScriptMetadata::parse(path)->id);
    EXPECT_NE(ScriptMetadata::idForPath(dir.filePath("b.js")), ScriptMetadata::idForPath(path));
}

TEST(ScriptMetadataTest, ErrorsAreEqualOnlyWithTheSameMessage) {
    EXPECT_EQ(ScriptStatus::error("x"), ScriptStatus::error("x"));
    EXPECT_NE(ScriptStatus::error("x"), ScriptStatus::error("y"));
    // The kind is compared too, so an error without a message still differs from idle.
    EXPECT_NE(ScriptStatus::error(""), ScriptStatus::idle());
    EXPECT_NE(ScriptStatus::running(), ScriptStatus::idle());
}
