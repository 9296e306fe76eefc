/*
 * Wraps dlopen() and dlsym(), and turns a failed load into an error text that names the Debian
 * package to install, worked out from the soname.
 */
#include "platform/SharedLibrary.h"

#include <QFile>

#include <dlfcn.h>

Result<SharedLibrary> SharedLibrary::open(const QString& soname, const QString& neededFor) {
    void* handle = ::dlopen(QFile::encodeName(soname).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror() clears its message once it has been read, so it is called one time and kept.
        const char* why = ::dlerror();
        return Error{missing(soname, QString::fromLocal8Bit(why ? why : "not found"), neededFor)};
    }
    return SharedLibrary(handle, soname);
}

void* SharedLibrary::symbol(const char* name) const {
    return ::dlsym(handle_, name);
}

QString SharedLibrary::packageFor(const QString& soname) {
    const qsizetype suffix = soname.indexOf(QStringLiteral(".so."));
    if (suffix < 0) {
        return soname.toLower();
    }
    const QString base = soname.left(suffix).toLower();
    // The 4 skips ".so.": in libFLAC.so.12 the suffix starts at 7, so the version is read from 11
    // and gives "12".
    const QString version = soname.mid(suffix + 4);
    return base + (!base.isEmpty() && base.back().isDigit() ? QStringLiteral("-") : QString()) + version;
}

QString SharedLibrary::missing(const QString& soname, const QString& why, const QString& neededFor) {
    return QStringLiteral("%1 need %2, which could not be loaded (%3). Install the package %4.")
        .arg(neededFor, soname, why, packageFor(soname));
}
