/*
 * Loads libraries at run time into tables of function pointers and checks the message a user gets
 * when that fails. SharedLibrary::table opens the library and hands it to a resolver, which fills
 * the table and reports the first symbol it could not find.
 */
#include "platform/SharedLibrary.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

struct MathTable {
    double (*cos)(double) = nullptr;
    double (*sqrt)(double) = nullptr;
};

// Returns null when every pointer is set, otherwise the name of the missing symbol, which ends up
// in the error message. It stops at the first failure, so the table may be half filled.
const char* resolveMath(const SharedLibrary& library, MathTable& table) {
    if (!library.resolve("cos", table.cos))
        return "cos";
    if (!library.resolve("sqrt", table.sqrt))
        return "sqrt";
    return nullptr;
}

struct LackingTable {
    double (*cos)(double) = nullptr;
};

const char* resolveLacking(const SharedLibrary& library, LackingTable& table) {
    if (!library.resolve("velmora_no_such_function", table.cos))
        return "velmora_no_such_function";
    return nullptr;
}

TEST(SharedLibraryTest, ATableOfAnInstalledLibraryCallsIntoIt) {
    const Result<MathTable> math = SharedLibrary::table<MathTable>("libm.so.6", "Arithmetic", resolveMath);
    ASSERT_TRUE(math) << math.error().message.toStdString();
    EXPECT_DOUBLE_EQ(math->cos(0.0), 1.0);
    EXPECT_DOUBLE_EQ(math->sqrt(81.0), 9.0);
}

TEST(SharedLibraryTest, AMissingLibraryOrSymbolIsNamedWithThePackageToInstall) {
    const Result<MathTable> missing =
        SharedLibrary::table<MathTable>("libvelmora-missing.so.7", "Tracker modules", resolveMath);
    ASSERT_FALSE(missing);
    const QString why = missing.error().message;
    EXPECT_TRUE(why.startsWith("Tracker modules need libvelmora-missing.so.7, which could not be loaded ("))
        << why.toStdString();
    // The package name is derived from the soname: libvelmora-missing.so.7 gives
    // libvelmora-missing7.
    EXPECT_TRUE(why.endsWith("Install the package libvelmora-missing7.")) << why.toStdString();

    const Result<LackingTable> lacking =
        SharedLibrary::table<LackingTable>("libm.so.6", "Arithmetic", resolveLacking);
    ASSERT_FALSE(lacking);
    EXPECT_TRUE(lacking.error().message.contains("it has no symbol velmora_no_such_function"))
        << lacking.error().message.toStdString();
}

TEST(SharedLibraryTest, ThePackageIsNamedAfterTheSoname) {
    // The name is lower-cased and the version appended, with a hyphen between when the name itself
    // ends in a digit: libmpg123 and 0 give libmpg123-0, not libmpg1230.
    const std::pair<const char*, const char*> cases[] = {
        {"libFLAC.so.12", "libflac12"},     {"libmpg123.so.0", "libmpg123-0"},
        {"libsndfile.so.1", "libsndfile1"}, {"libavformat.so.59", "libavformat59"},
        {"libpulse.so.0", "libpulse0"},     {"libvorbisfile.so.3", "libvorbisfile3"},
    };
    for (const auto& [soname, package] : cases) {
        EXPECT_EQ(SharedLibrary::packageFor(soname), package) << soname;
    }
}

} // namespace
