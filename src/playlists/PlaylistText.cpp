/*
 * Trims and compares text by Unicode category and canonical form; the QString overload copies what
 * the view overload finds.
 */
#include "playlists/PlaylistText.h"

namespace {

bool isBlank(QChar c) {
    const char16_t u = c.unicode();
    if (u == u'\t' || (u >= 0x0A && u <= 0x0D) || u == 0x85) {
        return true;
    }
    const QChar::Category category = c.category();
    return category == QChar::Separator_Space || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
}

} // namespace

namespace PlaylistText {

QString trimmed(const QString& text) {
    return trimmed(QStringView(text)).toString();
}

QStringView trimmed(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin])) {
        ++begin;
    }
    // Stopping at begin means a text of blanks alone gives an empty view.
    while (end > begin && isBlank(text[end - 1])) {
        --end;
    }
    return text.sliced(begin, end - begin);
}

// Decomposing makes a precomposed "É" equal to "e" followed by a combining acute accent.
bool sameName(const QString& a, const QString& b) {
    return a.toLower().normalized(QString::NormalizationForm_D) ==
           b.toLower().normalized(QString::NormalizationForm_D);
}

} // namespace PlaylistText
