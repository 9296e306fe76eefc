#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The program's command line: --help, --version and the files, folders or file:// URIs to open.
// Every argument that would open nothing is named with its reason, for the terminal it was typed in.
class LaunchCommandLine {
public:
    // Exit status of a launch that was given something it cannot open or an unknown option.
    static constexpr int kUsageError = 2;

    // Answers --help and --version (on standard output, status 0) before any window system is needed;
    // nothing when the launch asks for neither.
    static std::optional<int> answerInformationRequest(int argc, char** argv);

    // The arguments after the toolkit has taken its own (a QCoreApplication exists); paths are relative
    // to `workingDirectory`.
    LaunchCommandLine(const QStringList& arguments, const QString& workingDirectory);

    // An unknown option: the launch should stop at once with this status, after printErrors().
    std::optional<int> stopStatus() const { return stopStatus_; }
    // What can be opened, in the order given.
    const QList<QUrl>& files() const { return files_; }
    // One line per argument that opens nothing ("velmora: notes.txt: not an audio file …").
    const QStringList& errors() const { return errors_; }
    void printErrors() const;
    // For a launch that hands its files over and ends: 0, or kUsageError when an argument was bad.
    int handOverStatus() const { return errors_.isEmpty() ? 0 : kUsageError; }

private:
    void addArgument(const QString& argument, const QString& workingDirectory);

    std::optional<int> stopStatus_;
    QList<QUrl> files_;
    QStringList errors_;
};
