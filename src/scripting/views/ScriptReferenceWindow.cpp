/*
 * Loads one HTML page from the program's resources at construction; if it cannot be opened, the
 * window comes up empty.
 */
#include "scripting/views/ScriptReferenceWindow.h"

#include <QFile>

ScriptReferenceWindow::ScriptReferenceWindow(QWidget* parent) : QTextBrowser(parent) {
    // Without this flag a given parent would hold it as an embedded child.
    setWindowFlag(Qt::Window);
    setWindowTitle(QString::fromLatin1(title));
    setObjectName(QStringLiteral("scriptReference"));
    setAccessibleName(QString::fromLatin1(title));
    setOpenLinks(false);
    resize(680, 640);
    QFile page(QString::fromLatin1(resourcePath));
    if (page.open(QIODevice::ReadOnly)) {
        setHtml(QString::fromUtf8(page.readAll()));
    }
}

void ScriptReferenceWindow::present() {
    show();
    raise();
    activateWindow();
}
