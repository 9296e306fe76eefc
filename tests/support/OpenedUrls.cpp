/*
 * Routes one URL scheme to open() from construction until destruction.
 */
#include "support/OpenedUrls.h"

#include <QDesktopServices>

OpenedUrls::OpenedUrls(const QString& scheme) : scheme_(scheme) {
    QDesktopServices::setUrlHandler(scheme_, this, "open");
}

OpenedUrls::~OpenedUrls() {
    QDesktopServices::unsetUrlHandler(scheme_);
}
