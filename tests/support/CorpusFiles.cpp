/*
 * Locates the corpus folder named at build time and takes its README.md as proof that it is there.
 */
#include "support/CorpusFiles.h"

#include <QDir>
#include <QFileInfo>

namespace CorpusFiles {

QString root() { return QStringLiteral(VELMORA_CORPUS_DIR); }

bool available() { return !root().isEmpty() && QFileInfo::exists(root() + QStringLiteral("/README.md")); }

QString path(const QString& relative) { return QDir(root()).filePath(relative); }

} // namespace CorpusFiles
