/*
 * Checks how an audio file's container is told from its bytes and from its name. The first two
 * tests take these apart: one hands over byte strings without a file, the other paths without
 * content. The last test writes small files to a temporary folder and runs the combined detection,
 * where the two sources disagree or one of them gives nothing.
 */
#include "audio/tags/AudioFileSniffer.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A byte literal with its embedded zero bytes, without the terminating one.
template <std::size_t N> QByteArray bytes(const char (&data)[N]) {
    // N counts the terminating zero, hence N - 1. The length has to be passed, because a
    // QByteArray made from a bare pointer would end at the first zero byte and cut an Ogg header
    // after its fifth character.
    return QByteArray(data, N - 1);
}

TEST(AudioFileSniffer, TellsContainersByTheirFirstBytes) {
    // Several entries share their opening bytes and differ only further in: the Ogg ones need the
    // codec's name behind the page header, RIFF needs WAVE and FORM needs AIFF or AIFC. Some
    // literals are split in two because a hex escape takes in every hex digit that follows: "\x7F"
    // joined to "FLAC" would read the F as part of the number.
    const struct {
        const char* name;
        QByteArray head;
        AudioContainer container;
    } cases[] = {
        {"FLAC", bytes("fLaC\0\0\0\x22"), AudioContainer::Flac},
        {"Ogg FLAC",
         bytes("OggS\0\2\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\1\x33\x7F"
               "FLAC\1\0"),
         AudioContainer::OggFlac},
        {"Opus", bytes("OggS\0\2\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\1\x13OpusHead"),
         AudioContainer::Opus},
        {"Vorbis", bytes("OggS\0\2\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\1\x1E\x01vorbis"),
         AudioContainer::OggVorbis},
        {"Speex", bytes("OggS\0\2\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\1\x50Speex   "),
         AudioContainer::Speex},
        {"Ogg of something else", bytes("OggS\0\2\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\1\x50theora"),
         AudioContainer::Unknown},
        {"MP4",
         bytes("\0\0\0\x20"
               "ftypM4A "),
         AudioContainer::Mp4},
        {"ASF", bytes("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9"), AudioContainer::Asf},
        {"WAV", bytes("RIFF\x24\x08\0\0WAVEfmt "), AudioContainer::Wav},
        {"RIFF of AVI", bytes("RIFF\x24\x08\0\0AVI LIST"), AudioContainer::Unknown},
        {"AIFF", bytes("FORM\0\0\x10\0AIFFCOMM"), AudioContainer::Aiff},
        {"AIFC", bytes("FORM\0\0\x10\0AIFCFVER"), AudioContainer::Aiff},
        {"WavPack", bytes("wvpk\x20\0\0\0"), AudioContainer::WavPack},
        {"Musepack SV8", bytes("MPCKSH"), AudioContainer::Musepack},
        {"Musepack SV7", bytes("MP+\x17"), AudioContainer::Musepack},
        {"TTA", bytes("TTA1\1\0"), AudioContainer::TrueAudio},
        {"Monkey's Audio", bytes("MAC \x96\x0F"), AudioContainer::MonkeysAudio},
        {"DSF", bytes("DSD \x1C\0\0\0"), AudioContainer::Dsf},
        {"DFF", bytes("FRM8\0\0\0\0"), AudioContainer::Dff},
        {"CAF", bytes("caff\0\1\0\0"), AudioContainer::Caf},
        {"MP3 frame", bytes("\xFF\xFB\x90\x64"), AudioContainer::Mpeg},
        {"ADTS frame", bytes("\xFF\xF1\x50\x80"), AudioContainer::Adts},
        {"text", bytes("hello world"), AudioContainer::Unknown},
        {"too short", bytes("fLa"), AudioContainer::Unknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AudioFileSniffer::fromContent(c.head), c.container) << c.name;
    }
}

TEST(AudioFileSniffer, MapsExtensionsWithoutCase) {
    // The last two paths have a dot that starts no extension: one begins a hidden file's name, the
    // other belongs to the folder.
    const struct {
        const char* path;
        AudioContainer container;
    } cases[] = {{"/m/a.FLAC", AudioContainer::Flac},   {"/m/a.alac", AudioContainer::Mp4},
                 {"/m/a.aac", AudioContainer::Adts},    {"/m/a.aif", AudioContainer::Aiff},
                 {"/m/a.dff", AudioContainer::Dff},     {"/m/a.jpg", AudioContainer::Unknown},
                 {"/m/.flac", AudioContainer::Unknown}, {"/m.flac/a", AudioContainer::Unknown}};
    for (const auto& c : cases) {
        EXPECT_EQ(AudioFileSniffer::fromExtension(c.path), c.container) << c.path;
    }
}

// The content wins over the extension, also behind an ID3v2 tag; unknown content leaves the extension.
TEST(AudioFileSniffer, DetectLooksBehindId3v2AndFallsBackToTheExtension) {
    QTemporaryDir dir;
    // The file is closed, and so flushed, when the lambda returns, before detect opens it by the
    // returned path.
    const auto write = [&](const QString& name, const QByteArray& data) {
        QFile file(dir.path() + "/" + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return file.fileName();
    };
    // The tag header is ten bytes and its last one gives the size of the body, 0x14 = 20, matching
    // the zeros appended. The audio's own first bytes therefore start at offset 30.
    const QByteArray id3 = bytes("ID3\3\0\0\0\0\0\x14") + QByteArray(20, '\0');
    EXPECT_EQ(AudioFileSniffer::detect(write("tagged.mp3", id3 + "fLaC\0\0\0\x22")), AudioContainer::Flac);
    EXPECT_EQ(AudioFileSniffer::detect(write("frame.flac", id3 + bytes("\xFF\xFB\x90\x64"))),
              AudioContainer::Mpeg);
    // Question marks match no signature, so .ogg decides.
    EXPECT_EQ(AudioFileSniffer::detect(write("odd.ogg", "????????")), AudioContainer::OggVorbis);
    // This file is never created: with nothing to read, the name alone must still give an answer.
    EXPECT_EQ(AudioFileSniffer::detect(dir.path() + "/absent.wv"), AudioContainer::WavPack);
}

} // namespace
