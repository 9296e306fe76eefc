/*
 * Makes the tone by running command-line tools in turn: sox writes the WAV, then flac and, if
 * asked, lame encode that same file.
 */
#include "support/ToneFiles.h"

#include <QDir>
#include <QProcess>
#include <QStringList>

namespace ToneFiles {
namespace {

// False when the program cannot start, runs past 60 seconds or exits with a nonzero code.
bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitCode() == 0;
}

} // namespace

std::optional<Made> make(const QString& folder, bool withMp3) {
    const QDir dir(folder);
    const QString wav = dir.filePath(QStringLiteral("tone.wav"));
    Made made{dir.filePath(QStringLiteral("tone.flac")),
              withMp3 ? dir.filePath(QStringLiteral("tone.mp3")) : QString()};
    // The first failure skips the remaining tools, and files already written stay in the folder.
    // The -f flag lets flac replace a file left by an earlier call.
    if (!run(QStringLiteral("sox"),
             {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
              QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), wav, QStringLiteral("synth"),
              QStringLiteral("0.2"), QStringLiteral("sine"), QStringLiteral("440")}) ||
        !run(QStringLiteral("flac"),
             {QStringLiteral("-s"), QStringLiteral("-f"), wav, QStringLiteral("-o"), made.flac}) ||
        (withMp3 && !run(QStringLiteral("lame"), {QStringLiteral("--silent"), wav, made.mp3}))) {
        return std::nullopt;
    }
    return made;
}

} // namespace ToneFiles
