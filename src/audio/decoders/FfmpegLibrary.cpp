/*
 * Opens libavutil, libavcodec and libavformat at run time and collects their functions in one
 * table of pointers. functions() runs load() once and keeps its outcome, table or error, for the
 * whole process. load() takes each library in turn through loadPart(), which opens it, resolves
 * its functions and then checks its version, and the first failure ends the work. A mutex guards
 * the replacement names and the first-use flag, so a test has to name its libraries before
 * anything calls functions().
 */
#include "audio/decoders/FfmpegLibrary.h"

#include "platform/SharedLibrary.h"

#include <QFile>

#include <dlfcn.h>

#include <mutex>
#include <optional>

namespace {

// soname("libavutil", 58) gives "libavutil.so.58".
QString soname(const char* library, int major) {
    return QStringLiteral("%1.so.%2").arg(QLatin1String(library)).arg(major);
}

// The three values go in with a single arg() call, so a percent sign inside the loader's message
// is not taken for a placeholder.
QString missing(const QString& soname, const QString& why) {
    return QStringLiteral("This format needs FFmpeg's %1, which could not be loaded (%2). Install the "
                          "package %3.")
        .arg(soname, why, SharedLibrary::packageFor(soname));
}

struct Opened {
    void* handle = nullptr;
    QString error;
};

Opened openLibrary(const QString& soname) {
    // Local: the symbols are reached through the table alone, never by the loader's global lookup.
    void* handle = ::dlopen(QFile::encodeName(soname).constData(), RTLD_NOW | RTLD_LOCAL);
    // With RTLD_NOW a library whose own symbols or dependencies cannot be resolved fails here,
    // with a message, and not at some later call into it.
    if (!handle) {
        // dlerror() describes the latest failure and clears it, so it is read once, before any
        // other dl call, and may be null.
        const char* why = ::dlerror();
        return {nullptr, missing(soname, QString::fromLocal8Bit(why ? why : "not found"))};
    }
    return {handle, {}};
}

// Function is deduced from the table member, so the cast gives exactly the type FFmpeg's header
// declares. A name that is not found leaves the member null and returns false.
template <class Function> bool resolve(void* handle, const char* name, Function& out) {
    out = reinterpret_cast<Function>(::dlsym(handle, name));
    return out != nullptr;
}

// A library older than the headers may lack fields and functions the build relies on.
QString versionProblem(const QString& soname, unsigned found, unsigned built) {
    // The packed number holds major, minor and micro from high bits to low, so one comparison
    // orders versions. Built against 60.10.100, a 60.9.100 is refused as older and a 61.0.100 for
    // its different major, whose structures may be laid out differently.
    if (AV_VERSION_MAJOR(found) == AV_VERSION_MAJOR(built) && found >= built) {
        return {};
    }
    return missing(soname,
                   QStringLiteral("version %1.%2, but Velmora was built for %3.%4 or later of the same "
                                  "series")
                       .arg(AV_VERSION_MAJOR(found))
                       .arg(AV_VERSION_MINOR(found))
                       .arg(AV_VERSION_MAJOR(built))
                       .arg(AV_VERSION_MINOR(built)));
}

// The same token serves as the symbol to look up and the member to fill. The macro returns from
// the enclosing function at the first failure and expects `handle` and `table` in its scope.
#define VELMORA_FFMPEG_RESOLVE(name)                                                                         \
    if (!resolve(handle, #name, table.name))                                                                 \
        return #name;

// Each fills its library's share of the table and names the first function it lacks.
const char* resolveAvutil(void* handle, FfmpegLibrary::Functions& table) {
    VELMORA_AVUTIL_FUNCTIONS(VELMORA_FFMPEG_RESOLVE)
    return nullptr;
}
const char* resolveAvcodec(void* handle, FfmpegLibrary::Functions& table) {
    VELMORA_AVCODEC_FUNCTIONS(VELMORA_FFMPEG_RESOLVE)
    return nullptr;
}
const char* resolveAvformat(void* handle, FfmpegLibrary::Functions& table) {
    VELMORA_AVFORMAT_FUNCTIONS(VELMORA_FFMPEG_RESOLVE)
    return nullptr;
}
#undef VELMORA_FFMPEG_RESOLVE

struct LibraryPart {
    QString soname;
    const char* (*resolveAll)(void* handle, FfmpegLibrary::Functions& table);
    // A pointer to a member of the table, not a function: it can be set down before the table is
    // filled, and is followed once resolveAll has stored the address.
    unsigned (*FfmpegLibrary::Functions::*version)();
    unsigned built;
};

Status loadPart(const LibraryPart& part, FfmpegLibrary::Functions& table) {
    const Opened library = openLibrary(part.soname);
    if (!library.handle)
        return Status::failure(library.error);
    if (const char* lacking = part.resolveAll(library.handle, table))
        return Status::failure(
            missing(part.soname, QStringLiteral("it has no function %1").arg(QLatin1String(lacking))));
    // This has to come after resolveAll, because the version function is itself called through the
    // table.
    const QString problem = versionProblem(part.soname, (table.*part.version)(), part.built);
    return problem.isEmpty() ? Status::success() : Status::failure(problem);
}

std::mutex& seamMutex() {
    static std::mutex mutex;
    return mutex;
}

// Guarded by seamMutex(); read once, by the first use.
std::optional<FfmpegLibrary::Sonames>& replacement() {
    static std::optional<FfmpegLibrary::Sonames> sonames;
    return sonames;
}

// Guarded by seamMutex(), like the replacement; it goes from false to true once and is not reset.
bool& firstUseDone() {
    static bool done = false;
    return done;
}

} // namespace

FfmpegLibrary::Sonames FfmpegLibrary::builtSonames() {
    return {soname("libavutil", LIBAVUTIL_VERSION_MAJOR), soname("libavcodec", LIBAVCODEC_VERSION_MAJOR),
            soname("libavformat", LIBAVFORMAT_VERSION_MAJOR)};
}

// On failure the partly filled table is dropped and the caller gets the error alone.
Result<FfmpegLibrary::Functions> FfmpegLibrary::load(const Sonames& sonames) {
    Functions table;
    // In dependency order, so the first library missing is the one named.
    const LibraryPart parts[] = {
        {sonames.avutil, resolveAvutil, &Functions::avutil_version, LIBAVUTIL_VERSION_INT},
        {sonames.avcodec, resolveAvcodec, &Functions::avcodec_version, LIBAVCODEC_VERSION_INT},
        {sonames.avformat, resolveAvformat, &Functions::avformat_version, LIBAVFORMAT_VERSION_INT},
    };
    for (const LibraryPart& part : parts) {
        if (Status status = loadPart(part, table); !status)
            return status.error();
    }
    // The handles stay open: FFmpeg keeps global state, and the table points into the libraries.
    return table;
}

const Result<FfmpegLibrary::Functions>& FfmpegLibrary::functions() {
    // Initialising a local static runs once even when several threads arrive together; the others
    // wait for it. A failure is kept too, so a library installed later is not noticed until the
    // process restarts.
    static const Result<Functions> loaded = [] {
        std::optional<Sonames> sonames;
        {
            std::lock_guard lock(seamMutex());
            // Set under the same lock that reads the replacement: a test's call either comes first
            // and is used, or finds the flag set and returns false. The lock is released before
            // the libraries are opened.
            firstUseDone() = true;
            sonames = replacement();
        }
        return load(sonames ? *sonames : builtSonames());
    }();
    return loaded;
}

bool FfmpegLibrary::loadInsteadForTesting(const Sonames& sonames) {
    std::lock_guard lock(seamMutex());
    if (firstUseDone()) {
        return false;
    }
    replacement() = sonames;
    return true;
}
