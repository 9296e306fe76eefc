/*
 * Checks how FFmpeg's shared libraries are loaded at run time and what users are told when that
 * fails. The first test covers the process-wide table behind functions(), which must stay fixed
 * once loaded. The second hands bad library names to load() and reads the errors. The third needs
 * that same table to fail, so it runs in a child process.
 */
#include "audio/decoders/FfmpegLibrary.h"

#include "audio/decoders/AudioDecoder.h"
#include "audio/tags/AudioFile.h"
#include "support/AudioFixtures.h"

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

namespace {

// No such library exists. The number after .so. matters too: the expected package name is built
// from it.
const QString kMissingAvformat = QStringLiteral("libavformat-velmora-missing.so.59");

TEST(FfmpegLibraryTest, TheBuiltLibrariesLoadOnceAndStay) {
    const Result<FfmpegLibrary::Functions>& first = FfmpegLibrary::functions();
    ASSERT_TRUE(first) << first.errorMessage().toStdString();
    // FFmpeg may change its structures between major versions, so the loaded library must have the
    // major version of the headers compiled in.
    EXPECT_EQ(AV_VERSION_MAJOR(first->avformat_version()), LIBAVFORMAT_VERSION_MAJOR);
    // Once FFmpeg is in use, the seam cannot swap the table under running decoders.
    EXPECT_FALSE(FfmpegLibrary::loadInsteadForTesting({"a", "b", kMissingAvformat}));
    // The same address after the refused swap shows that references to the table stay valid.
    EXPECT_EQ(&FfmpegLibrary::functions(), &first);
    EXPECT_TRUE(FfmpegLibrary::functions());
}

TEST(FfmpegLibraryTest, AMissingOrForeignLibraryIsNamedInTheError) {
    const FfmpegLibrary::Sonames built = FfmpegLibrary::builtSonames();
    struct Case {
        const char* name;
        FfmpegLibrary::Sonames sonames;
        QString expected;
    };
    // The third case has all three names missing, and the error must give the first. The last puts
    // libavutil in libavformat's place: the file loads, so the failure comes from looking up a
    // function in it.
    const Case cases[] = {
        {"libavformat missing",
         {built.avutil, built.avcodec, kMissingAvformat},
         kMissingAvformat + ", which could not be loaded"},
        {"the package to install",
         {built.avutil, built.avcodec, kMissingAvformat},
         "Install the package libavformat-velmora-missing59."},
        {"the first missing library is named",
         {"libavutil-velmora-missing.so.57", "libavcodec-velmora-missing.so.59", kMissingAvformat},
         "FFmpeg's libavutil-velmora-missing.so.57"},
        {"a library without FFmpeg's functions",
         {built.avutil, built.avcodec, built.avutil},
         "it has no function avformat_version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<FfmpegLibrary::Functions> loaded = FfmpegLibrary::load(c.sonames);
        ASSERT_FALSE(loaded);
        EXPECT_TRUE(loaded.errorMessage().contains(c.expected)) << loaded.errorMessage().toStdString();
    }
}

// In a process of its own: the process-wide table is loaded once, and here it must fail.
TEST(FfmpegLibraryDeathTest, WithoutFfmpegItsFormatsReportTheErrorAndOthersStillOpen) {
    // This style runs the test binary afresh for the child, whereas a plain fork would inherit a
    // table already loaded here.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit codes tell the failures apart: 2 if the table was already in use, 3 if the sample files
    // could not be made, 1 if a file opened or failed against expectation. CAF goes through FFmpeg
    // and FLAC does not; the ffmpeg program that writes the CAF is a separate process, untouched
    // by the missing library.
    EXPECT_EXIT(
        {
            const FfmpegLibrary::Sonames built = FfmpegLibrary::builtSonames();
            if (!FfmpegLibrary::loadInsteadForTesting({built.avutil, built.avcodec, kMissingAvformat}))
                std::exit(2);
            QTemporaryDir dir;
            AudioFixtures::Spec spec;
            spec.frames = 4410;
            const auto flac = AudioFixtures::make(spec, dir.path(), "tone");
            spec.format = AudioFixtures::Format::Wav;
            const auto wav = AudioFixtures::make(spec, dir.path(), "tone");
            const QString caf = dir.filePath("tone.caf");
            if (!flac || !wav || AudioFixtures::run("ffmpeg", {"-v", "error", "-i", *wav, caf}) != 0)
                std::exit(3);
            const auto decoder = AudioDecoder::open(caf);
            const auto file = AudioFile::open(caf);
            std::fprintf(stderr, "decoder: %s\nfile: %s\n", qPrintable(decoder.errorMessage()),
                         qPrintable(file.errorMessage()));
            const bool flacOpens = AudioDecoder::open(*flac) && AudioFile::open(*flac);
            std::exit(!decoder && !file && flacOpens ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "decoder: .*libavformat-velmora-missing\\.so\\.59.*\nfile: .*libavformat-velmora-missing\\.so\\.59");
}

} // namespace
