#include "app/LaunchCommandLine.h"

#include "library/OpenedFileCollector.h"
#include "platform/CommandLineFiles.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace {

const QString kProgram = QStringLiteral("velmora");

// The same parser for both passes, so --help describes exactly what the second pass accepts.
struct Parser {
    QCommandLineParser parser;
    QCommandLineOption help = parser.addHelpOption();
    QCommandLineOption version = parser.addVersionOption();

    Parser() {
        parser.setApplicationDescription(
            QStringLiteral("Velmora plays the audio files and folders it is given; a running Velmora takes "
                           "them from a second launch."));
        parser.addPositionalArgument(QStringLiteral("files"),
                                     QStringLiteral("Audio files, folders of them or file:// URIs to open."),
                                     QStringLiteral("[files…]"));
    }
};

void print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

} // namespace

std::optional<int> LaunchCommandLine::answerInformationRequest(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    Parser first;
    first.parser.parse(arguments); // the toolkit's own options are unknown here and do not matter
    // The parser's help option comes with "--help-all" (the toolkit's options too); both get our help.
    const bool help = first.parser.isSet(first.help) || first.parser.isSet(QStringLiteral("help-all"));
    if (!help && !first.parser.isSet(first.version)) {
        return std::nullopt;
    }
    // A plain core application: no window system is asked for anything.
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    if (help) {
        print(stdout, first.parser.helpText());
    } else {
        print(stdout, QStringLiteral("Velmora %1\n").arg(QCoreApplication::applicationVersion()));
    }
    return 0;
}

LaunchCommandLine::LaunchCommandLine(const QStringList& arguments, const QString& workingDirectory) {
    Parser second;
    if (!second.parser.parse(arguments)) {
        errors_ << kProgram + QStringLiteral(": ") + second.parser.errorText()
                << QStringLiteral("Try '%1 --help' for more information.").arg(kProgram);
        stopStatus_ = kUsageError;
        return;
    }
    for (const QString& argument : second.parser.positionalArguments()) {
        addArgument(argument, workingDirectory);
    }
}

void LaunchCommandLine::addArgument(const QString& argument, const QString& workingDirectory) {
    const QList<QUrl> urls = CommandLineFiles::urlsFromArguments({argument}, workingDirectory);
    // No URL: another scheme or host, which the collector names as no local file.
    const std::optional<QString> problem = OpenedFileCollector::whyNothingOpens(urls.value(0));
    if (problem) {
        errors_ << QStringLiteral("%1: %2: %3").arg(kProgram, argument, *problem);
    } else {
        files_ += urls;
    }
}

void LaunchCommandLine::printErrors() const {
    for (const QString& line : errors_) {
        print(stderr, line + QLatin1Char('\n'));
    }
}
