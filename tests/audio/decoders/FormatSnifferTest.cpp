/*
 * Checks which decoder is chosen for a file, by its first bytes, by its extension, and by opening
 * the file itself. Most headers are built in memory by small helpers that imitate just enough of a
 * container for its signature to be found. Tables of cases then pair the input with the expected
 * decoder kind. The file tests add what needs a real path: a leading ID3v2 tag, a missing file and
 * a corpus file with video.
 */
#include "audio/decoders/FormatSniffer.h"

#include "support/CorpusFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A literal with its embedded NULs kept.
template <std::size_t N> QByteArray raw(const char (&text)[N]) {
    // The array length counts the closing NUL, which is dropped: "OggS\0" gives 5 bytes. A literal
    // turned straight into a QByteArray would end at its first NUL, here after 4.
    return QByteArray(text, N - 1);
}

// A page holding one packet; `flags` 2 marks the first page of a stream.
QByteArray oggPage(const QByteArray& packet, char flags = 0) {
    // The flags land at offset 5 and the packet at offset 28, after the segment table. The 20 zero
    // bytes stand where position, serial, sequence number and checksum go, so these pages serve
    // for sniffing and not for decoding.
    QByteArray page("OggS");
    page += char(0);
    page += flags;
    page += QByteArray(20, '\0');
    page += char(1); // one segment
    // One segment length byte holds the packet size, so a packet must stay below 255 bytes; 255
    // would mean that it continues in another segment.
    page += char(packet.size());
    return page + packet;
}

// The first pages of an Ogg file that carries Theora video before a stream whose first packet
// is `audio`.
QByteArray behindVideo(const QByteArray& audio, char flags = 2) {
    // With the default flags the second page opens a stream as well; with 0 it is an ordinary
    // later page, whose content must not be taken for a codec header.
    return oggPage("\x80theora", 2) + oggPage(audio, flags);
}

// For formats whose signature is not at the start. at(1080, "M.K.") gives 1100 bytes, with zeros
// after the signature so that it is not the very end of the data.
QByteArray at(int offset, const QByteArray& magic) {
    return QByteArray(offset, '\0') + magic + QByteArray(16, '\0');
}

struct ContentCase {
    const char* name;
    QByteArray header;
    DecoderKind kind;
};

// GoogleTest finds this by its name and argument type and prints the case name instead of a dump
// of the object's bytes.
void PrintTo(const ContentCase& c, std::ostream* os) {
    *os << c.name;
}

class SniffContentTest : public ::testing::TestWithParam<ContentCase> {};

TEST_P(SniffContentTest, NamesTheDecoder) {
    EXPECT_EQ(FormatSniffer::fromContent(GetParam().header), GetParam().kind) << GetParam().name;
}

// Some literals are split because a hex escape takes every hex digit after it: in "\x7f" "FLAC"
// the F would otherwise join the escape. In the MPEG cases the second byte carries the layer in
// bits 2 and 1: 0xfb has 01 for Layer III, 0xfd has 10 for Layer II, 0xf1 has 00. The "bad
// bitrate" case has the index 1111, which MPEG audio forbids.
INSTANTIATE_TEST_SUITE_P(
    Magic, SniffContentTest,
    ::testing::Values(ContentCase{"flac", raw("fLaC\0\0\0\x22"), DecoderKind::Flac},
                      ContentCase{"ogg flac",
                                  oggPage(raw("\x7f"
                                              "FLAC\x01\x00")),
                                  DecoderKind::Flac},
                      ContentCase{"vorbis", oggPage("\x01vorbis\0\0\0\0"), DecoderKind::Vorbis},
                      ContentCase{"opus", oggPage("OpusHead\x01\x02"), DecoderKind::Opus},
                      ContentCase{"speex", oggPage("Speex   1.2"), DecoderKind::Speex},
                      ContentCase{"other ogg", oggPage("\x80theora"), DecoderKind::Ffmpeg},
                      // The audio libraries that find their own stream among the others.
                      ContentCase{"vorbis behind video", behindVideo("\x01vorbis"), DecoderKind::Vorbis},
                      ContentCase{"opus behind video", behindVideo("OpusHead\x01"), DecoderKind::Opus},
                      ContentCase{"flac behind video",
                                  behindVideo("\x7f"
                                              "FLAC"),
                                  DecoderKind::Ffmpeg},
                      // Only the pages that open streams name codecs; a later page is data.
                      ContentCase{"video, then data", behindVideo("\x01vorbis", 0), DecoderKind::Ffmpeg},
                      ContentCase{"short ogg", raw("OggS\0"), DecoderKind::Unknown},
                      ContentCase{"wav", raw("RIFF\x24\0\0\0WAVEfmt "), DecoderKind::Sndfile},
                      ContentCase{"riff, not wave", raw("RIFF\x24\0\0\0AVI LIST"), DecoderKind::Unknown},
                      ContentCase{"aiff",
                                  raw("FORM\0\0\0\x20"
                                      "AIFFCOMM"),
                                  DecoderKind::Sndfile},
                      ContentCase{"aifc",
                                  raw("FORM\0\0\0\x20"
                                      "AIFCFVER"),
                                  DecoderKind::Sndfile},
                      ContentCase{"wavpack", raw("wvpk\x20\0\0\0"), DecoderKind::WavPack},
                      ContentCase{"musepack sv8", raw("MPCKSH"), DecoderKind::Musepack},
                      ContentCase{"musepack sv7", raw("MP+\x17"), DecoderKind::Musepack},
                      ContentCase{"xm", raw("Extended Module: song"), DecoderKind::Dumb},
                      ContentCase{"it", raw("IMPMsong"), DecoderKind::Dumb},
                      ContentCase{"s3m", at(44, "SCRM"), DecoderKind::Dumb},
                      ContentCase{"mod", at(1080, "M.K."), DecoderKind::Dumb},
                      ContentCase{"ape", raw("MAC \x96\x0f"), DecoderKind::Ffmpeg},
                      ContentCase{"tta", raw("TTA1\x01\0"), DecoderKind::Ffmpeg},
                      ContentCase{"mp4",
                                  raw("\0\0\0\x20"
                                      "ftypM4A "),
                                  DecoderKind::Ffmpeg},
                      ContentCase{"asf", raw("\x30\x26\xb2\x75\x8e\x66\xcf\x11\xa6\xd9"),
                                  DecoderKind::Ffmpeg},
                      ContentCase{"dsf", raw("DSD \x1c\0\0\0"), DecoderKind::Ffmpeg},
                      ContentCase{"dff", raw("FRM8\0\0\0\0"), DecoderKind::Ffmpeg},
                      ContentCase{"caf", raw("caff\0\x01"), DecoderKind::Ffmpeg},
                      ContentCase{"mp3 frame", raw("\xff\xfb\x90\x64\0\0"), DecoderKind::Mpg123},
                      ContentCase{"mp2 frame", raw("\xff\xfd\x90\x64\0\0"), DecoderKind::Mpg123},
                      // ADTS AAC shares the sync word but has layer bits 00.
                      ContentCase{"adts aac", raw("\xff\xf1\x50\x80\0\0"), DecoderKind::Unknown},
                      ContentCase{"bad bitrate", raw("\xff\xfb\xf0\x64\0\0"), DecoderKind::Unknown},
                      ContentCase{"text", raw("hello, world"), DecoderKind::Unknown},
                      ContentCase{"empty", raw(""), DecoderKind::Unknown}),
    [](const ::testing::TestParamInfo<ContentCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name) {
            // The cast matters because isalnum is undefined for negative values, which a plain
            // char can hold. Names that differ only in punctuation would become equal, and
            // GoogleTest needs them unique.
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        }
        return name;
    });

TEST(SniffExtensionTest, MapsEachExtensionCaseInsensitively) {
    // Two rows mark the edges: a dot in a directory name is not an extension, so "/dir.flac/noext"
    // is Unknown, while an extension without a decoder of its own, such as "gz", goes to FFmpeg.
    const struct {
        const char* path;
        DecoderKind kind;
    } cases[] = {
        {"a.flac", DecoderKind::Flac},     {"a.FLAC", DecoderKind::Flac},
        {"a.ogg", DecoderKind::Vorbis},    {"a.Opus", DecoderKind::Opus},
        {"a.mp3", DecoderKind::Mpg123},    {"a.wv", DecoderKind::WavPack},
        {"a.mpc", DecoderKind::Musepack},  {"a.spx", DecoderKind::Speex},
        {"a.xm", DecoderKind::Dumb},       {"a.it", DecoderKind::Dumb},
        {"a.aiff", DecoderKind::Sndfile},  {"a.wav", DecoderKind::Sndfile},
        {"a.m4a", DecoderKind::Ffmpeg},    {"a.ape", DecoderKind::Ffmpeg},
        {"a.dsf", DecoderKind::Ffmpeg},    {"/dir.flac/noext", DecoderKind::Unknown},
        {"a.tar.gz", DecoderKind::Ffmpeg},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatSniffer::fromExtension(c.path), c.kind) << c.path;
}

TEST(SniffFileTest, LooksBehindAnId3v2Tag) {
    QTemporaryDir dir;
    // A 300-byte tag (syncsafe size 0x00 0x00 0x02 0x2c) in front of a FLAC stream and of an MP3 frame.
    const QByteArray tag = QByteArray("ID3\x04\0\0\0\0\x02\x2c", 10) + QByteArray(300, '\0');
    // Syncsafe bytes carry 7 bits each, so the size is 2 * 128 + 44 = 300, and the body starts at
    // offset 310 after the 10-byte tag header. The body literals end at their first NUL, which
    // leaves the four signature bytes.
    const struct {
        const char* name;
        QByteArray body;
        DecoderKind kind;
    } cases[] = {
        {"tagged.flac", "fLaC\0\0\0\x22", DecoderKind::Flac},
        {"tagged.mp3", "\xff\xfb\x90\x64\0\0\0\0", DecoderKind::Mpg123},
        {"tag-only.mp3", "", DecoderKind::Unknown},
    };
    for (const auto& c : cases) {
        QFile file(dir.filePath(c.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(tag + c.body);
        // Closing flushes the buffered bytes, so the sniffer sees the whole file when it opens the
        // path.
        file.close();
        // The tag-only file is Unknown despite its .mp3 name, so content decides here and the
        // extension does not step in.
        EXPECT_EQ(FormatSniffer::fromFile(file.fileName()), c.kind) << c.name;
    }
    // A file that cannot be opened gives Unknown too, even with a known extension.
    EXPECT_EQ(FormatSniffer::fromFile(dir.filePath("missing.flac")), DecoderKind::Unknown);
}

// A real file that carries Theora video first goes to vorbisfile, which seeks by the granule
// positions of the audio stream alone.
TEST(SniffFileTest, FindsTheVorbisStreamBehindVideo) {
    VELMORA_REQUIRE_CORPUS();
    EXPECT_EQ(FormatSniffer::fromFile(CorpusFiles::path("taglib/multiplex.ogg")), DecoderKind::Vorbis);
}

} // namespace
