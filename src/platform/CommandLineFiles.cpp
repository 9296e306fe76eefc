#include "platform/CommandLineFiles.h"

#include "shared/FilePathCodec.h"

#include <QDir>
#include <QRegularExpression>

#include <optional>

namespace {

bool hasUriScheme(const QString& argument) {
    // "file:/…" and "file:///…"; a relative path with a colon in its name ("a:b.flac") stays a path.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:/"));
    return scheme.match(argument).hasMatch();
}

} // namespace

namespace CommandLineFiles {

std::optional<QUrl> localFileUrl(const QString& uri) {
    const QUrl url(uri, QUrl::TolerantMode);
    const QString host = url.host();
    if (!url.isValid() || !url.isLocalFile() || !(host.isEmpty() || host == QStringLiteral("localhost"))) {
        return std::nullopt;
    }
    // Qt keeps a host in the local path ("//localhost/…"); the one host we accept names this machine.
    const QString path = host.isEmpty() ? FilePathCodec::localPath(url) : url.path(QUrl::FullyDecoded);
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) {
        return std::nullopt;
    }
    return FilePathCodec::fileUrl(QDir::cleanPath(path));
}

QList<QUrl> urlsFromArguments(const QStringList& arguments, const QString& workingDirectory) {
    QList<QUrl> urls;
    const QDir base(workingDirectory);
    for (const QString& argument : arguments) {
        if (argument.isEmpty()) {
            continue;
        }
        if (hasUriScheme(argument)) {
            if (std::optional<QUrl> url = localFileUrl(argument)) {
                urls.append(*url);
            }
            continue;
        }
        urls.append(FilePathCodec::fileUrl(QDir::cleanPath(base.absoluteFilePath(argument))));
    }
    return urls;
}

} // namespace CommandLineFiles
