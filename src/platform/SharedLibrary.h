#pragma once

#include "shared/Result.h"

#include <QString>

// A library opened by its exact soname the first time a feature needs it, rather than linked and
// mapped at every start. Its symbols stay local to it: they are reached only through the tables the
// layers resolve with resolve(), never by the loader's global lookup. A library, once open, stays
// loaded for the life of the process (the tables point into it).
class SharedLibrary {
public:
    // The error says what needs the library, why it could not be loaded, and the package that brings it.
    static Result<SharedLibrary> open(const QString& soname, const QString& neededFor);

    // Opens the library and fills a table of its functions with `resolveAll`, which names the
    // first symbol the library lacks (or gives null when it has them all).
    template <class Table>
    static Result<Table> table(const QString& soname, const QString& neededFor,
                               const char* (*resolveAll)(const SharedLibrary&, Table&)) {
        Result<SharedLibrary> library = open(soname, neededFor);
        if (!library) {
            return library.error();
        }
        Table functions;
        if (const char* lacking = resolveAll(*library, functions)) {
            return Error{missing(soname, QStringLiteral("it has no symbol %1").arg(QLatin1String(lacking)),
                                 neededFor)};
        }
        return functions;
    }

    // A function or object of the library; false (and `out` null) when it has none of that name.
    template <class Pointer> bool resolve(const char* name, Pointer& out) const {
        out = reinterpret_cast<Pointer>(symbol(name));
        return out != nullptr;
    }
    void* symbol(const char* name) const;

    const QString& soname() const { return soname_; }

    // Debian names a library's package after its soname: libFLAC.so.12 comes in libflac12,
    // libmpg123.so.0 in libmpg123-0.
    static QString packageFor(const QString& soname);
    static QString missing(const QString& soname, const QString& why, const QString& neededFor);

private:
    SharedLibrary(void* handle, QString soname) : handle_(handle), soname_(std::move(soname)) {}

    void* handle_;
    QString soname_;
};

// For the tables: a member named and typed after each function the layer calls, and the lookup of
// each by its name (the first one missing ends the lookup).
#define VELMORA_LIBRARY_MEMBER(name) decltype(&::name) name = nullptr;
#define VELMORA_LIBRARY_RESOLVE(name)                                                                        \
    if (!library.resolve(#name, table.name))                                                                 \
        return #name;

// The body of a function giving the table of SYMBOLS from the library `soname`: opened on the first
// call (from any thread), kept with its error or its table for the life of the process.
#define VELMORA_LIBRARY_LOAD(Table, SYMBOLS, soname, neededFor)                                              \
    static const auto* loaded = new Result<Table>(SharedLibrary::table<Table>(                               \
        QStringLiteral(soname), neededFor, [](const SharedLibrary& library, Table& table) -> const char* {   \
            SYMBOLS(VELMORA_LIBRARY_RESOLVE)                                                                 \
            return nullptr;                                                                                  \
        }));                                                                                                 \
    return *loaded
