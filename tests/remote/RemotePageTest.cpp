/*
 * Reads the HTML page from the Qt resources and checks its text, without a browser to run it. One
 * test hashes the inline script and style as they stand and looks for those hashes in the page's
 * own policy. The other searches the whole text for constructs that must not occur in it.
 */
#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

QString page() {
    QFile file(QStringLiteral(":/remote/index.html"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString between(const QString& text, const QString& open, const QString& close) {
    const qsizetype start = text.indexOf(open);
    const qsizetype end = text.indexOf(close, start);
    // For "<script>ab</script>" start is 0 and end is 10, so mid(8, 2) gives "ab". A missing
    // marker gives an empty string.
    return start < 0 || end < 0 ? QString() : text.mid(start + open.size(), end - start - open.size());
}

// The browser hashes the exact text of the element, so spaces and line breaks next to the tags
// count too.
QString hashSource(const QString& text) {
    return QStringLiteral("'sha256-") +
           QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toBase64()) +
           QLatin1Char('\'');
}

// The page's policy lets exactly its own script and style run: an edit of either must renew its hash.
TEST(RemotePageTest, ThePolicyAllowsItsOwnScriptAndStyleOnly) {
    const QString html = page();
    ASSERT_FALSE(html.isEmpty());
    const QString policy = between(html, QStringLiteral("http-equiv=\"Content-Security-Policy\" content=\""),
                                   QStringLiteral("\""));
    // The hash must come first after the directive's name. On a mismatch the message prints the
    // value the policy needs.
    EXPECT_TRUE(policy.contains(QStringLiteral("script-src ") + hashSource(between(html, "<script>", "</script>"))))
        << "script hash: " << hashSource(between(html, "<script>", "</script>")).toStdString();
    EXPECT_TRUE(policy.contains(QStringLiteral("style-src ") + hashSource(between(html, "<style>", "</style>"))))
        << "style hash: " << hashSource(between(html, "<style>", "</style>")).toStdString();
    EXPECT_TRUE(policy.contains("default-src 'none'"));
    EXPECT_TRUE(policy.contains("connect-src 'self'"));
    EXPECT_TRUE(policy.contains("img-src 'self' blob:"));
    // between() finds just the first element of a kind, so a second one would go unhashed.
    EXPECT_EQ(html.count("<script"), 1);
    EXPECT_EQ(html.count("<style"), 1);
}

TEST(RemotePageTest, TagTextNeverBecomesMarkup) {
    const QString html = page();
    // A plain text search: even a mention in a script comment fails.
    for (const char* sink : {"innerHTML", "outerHTML", "insertAdjacentHTML", "document.write", "eval("}) {
        EXPECT_FALSE(html.contains(QLatin1String(sink))) << sink;
    }
    // No handler attributes or style attributes: the policy would block them.
    EXPECT_FALSE(html.contains(QRegularExpression(QStringLiteral("<[^>]+\\son[a-z]+="))));
    EXPECT_FALSE(html.contains(QRegularExpression(QStringLiteral("<[^>]+\\sstyle="))));
    // Nothing outside the page.
    EXPECT_FALSE(html.contains(QRegularExpression(QStringLiteral("(src|href)=\"(https?:)?//"))));
}

} // namespace
