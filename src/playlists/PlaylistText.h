#pragma once

#include <QString>
#include <QStringView>

// The text rules shared by playlist names and playlist file entries.
namespace PlaylistText {

// Removes white space and line breaks from both ends: the separators (Zs, Zl, Zp), tab,
// U+000A to U+000D and U+0085.
QString trimmed(const QString& text);
QStringView trimmed(QStringView text);
// Whether two names are the same playlist name: Unicode lower case, compared canonically (NFD).
bool sameName(const QString& a, const QString& b);

} // namespace PlaylistText
