/*
 * Reads a file's tags with the separate mutagen-inspect program and compares two such listings,
 * leaving out genre, so a test can tell whether a genre edit changed anything else.
 */
#include "support/MutagenReadBack.h"

#include "support/SpawnedProgram.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace MutagenReadBack {

QStringList lines(const QString& path) {
    const SpawnedProgram run = spawnProgram(QStringLiteral("mutagen-inspect"), {path}, false, 60000);
    // A failed run marks the test as failed but does not stop it; the lines that were printed are
    // still returned.
    EXPECT_EQ(run.exitCode, 0) << run.failure.toStdString();
    QStringList result;
    for (const QString& line : QString::fromUtf8(run.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!line.startsWith(QLatin1Char('-')))
            result << line;
    }
    return result;
}

bool genreLine(const QString& line) {
    // The key depends on the tag format, for example TCON in ID3 and WM/Genre in ASF.
    static const QStringList keys = {"TCON=", "GENRE=", "genre=", "\u00a9gen=", "WM/Genre=", "Genre="};
    return std::any_of(keys.begin(), keys.end(), [&](const QString& key) { return line.startsWith(key); });
}

QString changedBesidesGenre(QStringList before, QStringList after) {
    before.removeIf(genreLine);
    after.removeIf(genreLine);
    QStringList lost, gained;
    // Compared by presence, so a change of order alone is no difference; an altered value shows up
    // as one line lost and one gained.
    for (const QString& line : before)
        if (!after.contains(line))
            lost << line;
    for (const QString& line : after)
        if (!before.contains(line))
            gained << line;
    if (lost.isEmpty() && gained.isEmpty())
        return {};
    return QStringLiteral("lost:\n") + lost.join('\n').left(2000) + QStringLiteral("\ngained:\n") +
           gained.join('\n').left(2000);
}

} // namespace MutagenReadBack
