/*
 * Chooses a decoder family from a file's suffix or from signatures in its first bytes. fromFile()
 * reads one block, steps over a leading ID3v2 tag and passes the bytes to fromContent(), which
 * compares fixed signatures and leaves Ogg pages, tracker modules and MPEG frame headers to
 * helpers of their own. Signature comparisons check the length first, so a short or empty header
 * simply fails to match. The functions keep no state between calls apart from constant tables.
 */
#include "audio/decoders/FormatSniffer.h"

#include "shared/FilePathCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <array>

namespace {

// Keys are lower case and carry no dot, which is the form fromExtension() looks up.
const QHash<QString, DecoderKind>& extensionTable() {
    static const QHash<QString, DecoderKind> table = {
        {"flac", DecoderKind::Flac},    {"oga", DecoderKind::Flac},     {"ogg", DecoderKind::Vorbis},
        {"opus", DecoderKind::Opus},    {"mp3", DecoderKind::Mpg123},   {"mp2", DecoderKind::Mpg123},
        {"mp1", DecoderKind::Mpg123},   {"wv", DecoderKind::WavPack},   {"mpc", DecoderKind::Musepack},
        {"mp+", DecoderKind::Musepack}, {"mpp", DecoderKind::Musepack}, {"spx", DecoderKind::Speex},
        {"mod", DecoderKind::Dumb},     {"s3m", DecoderKind::Dumb},     {"it", DecoderKind::Dumb},
        {"xm", DecoderKind::Dumb},      {"wav", DecoderKind::Sndfile},  {"wave", DecoderKind::Sndfile},
        {"aif", DecoderKind::Sndfile},  {"aiff", DecoderKind::Sndfile}, {"aifc", DecoderKind::Sndfile},
        {"au", DecoderKind::Sndfile},   {"snd", DecoderKind::Sndfile},  {"w64", DecoderKind::Sndfile},
        {"rf64", DecoderKind::Sndfile}, {"voc", DecoderKind::Sndfile},  {"ircam", DecoderKind::Sndfile},
    };
    return table;
}

// False when the data ends before the signature would. The length comes from qstrlen(), so a
// signature cannot contain a zero byte.
bool startsWith(const QByteArray& data, int offset, const char* magic) {
    return data.size() >= offset + int(qstrlen(magic)) && data.mid(offset, int(qstrlen(magic))) == magic;
}

// ID3v2 size: four bytes of seven bits each, plus the ten-byte header and an optional footer.
qint64 id3v2Length(const QByteArray& header) {
    if (!startsWith(header, 0, "ID3") || header.size() < 10)
        return 0;
    qint64 size = 0;
    for (int i = 6; i < 10; ++i) {
        const auto byte = static_cast<unsigned char>(header[i]);
        // Size bytes never have their top bit set in a valid tag, so this is not one, and 0 makes
        // fromFile() sniff from the start.
        if (byte & 0x80)
            return 0;
        // Size bytes 00 00 02 01 give 2 * 128 + 1 = 257, so the audio starts at 267, or at 277
        // with a footer.
        size = (size << 7) | byte;
    }
    const bool footer = static_cast<unsigned char>(header[5]) & 0x10;
    return 10 + size + (footer ? 10 : 0);
}

} // namespace

DecoderKind FormatSniffer::fromExtension(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    // An unlisted suffix is left to FFmpeg, which knows many more formats; only a name without a
    // suffix gives Unknown.
    return extensionTable().value(suffix, suffix.isEmpty() ? DecoderKind::Unknown : DecoderKind::Ffmpeg);
}

DecoderKind FormatSniffer::fromContent(const QByteArray& header) {
    if (startsWith(header, 0, "fLaC"))
        return DecoderKind::Flac;
    if (startsWith(header, 0, "OggS"))
        return fromOggPage(header);
    // RIFF is a general container that AVI uses as well, so the form type at offset 8 has to match
    // too. FORM is treated the same way below.
    if (startsWith(header, 0, "RIFF") && startsWith(header, 8, "WAVE"))
        return DecoderKind::Sndfile;
    if (startsWith(header, 0, "RF64") || startsWith(header, 0, ".snd"))
        return DecoderKind::Sndfile;
    if (startsWith(header, 0, "FORM") && (startsWith(header, 8, "AIFF") || startsWith(header, 8, "AIFC")))
        return DecoderKind::Sndfile;
    if (startsWith(header, 0, "wvpk"))
        return DecoderKind::WavPack;
    if (startsWith(header, 0, "MPCK") || startsWith(header, 0, "MP+"))
        return DecoderKind::Musepack;
    if (startsWith(header, 0, "Extended Module: ") || startsWith(header, 0, "IMPM") ||
        startsWith(header, 44, "SCRM") || isTrackerModule(header))
        return DecoderKind::Dumb;
    if (startsWith(header, 0, "MAC ") || startsWith(header, 0, "TTA1") || startsWith(header, 4, "ftyp") ||
        startsWith(header, 0, "\x30\x26\xb2\x75\x8e\x66\xcf\x11") || startsWith(header, 0, "DSD ") ||
        startsWith(header, 0, "FRM8") || startsWith(header, 0, "caff"))
        return DecoderKind::Ffmpeg;
    // Eleven set bits and a few field values are much weaker evidence than a signature, so this
    // test comes last.
    if (isMpegAudioSync(header, 0))
        return DecoderKind::Mpg123;
    return DecoderKind::Unknown;
}

DecoderKind FormatSniffer::fromFile(const QString& path) {
    QFile file;
    if (!FilePathCodec::openForReading(file, path))
        return DecoderKind::Unknown;
    QByteArray header = file.read(kHeaderBytes);
    const qint64 tagLength = id3v2Length(header);
    if (tagLength > 0) {
        // A tag in front says nothing about the codec: look behind it.
        if (!file.seek(tagLength))
            return DecoderKind::Unknown;
        // Replaces the first block, so offsets such as 1080 count from the end of the tag. If the
        // tag reaches the end of the file the block is empty and the answer is Unknown.
        header = file.read(kHeaderBytes);
        const DecoderKind kind = fromContent(header);
        return kind == DecoderKind::Unknown && header.isEmpty() ? DecoderKind::Unknown : kind;
    }
    return fromContent(header);
}

DecoderKind FormatSniffer::fromOggPage(const QByteArray& header) {
    // Every stream of an Ogg file opens with a page of its own before any other page. A file that
    // carries video (Theora first) goes to vorbisfile or opusfile when one of them has a stream
    // there: both pick their stream out of the others and seek by its own granule positions.
    DecoderKind first = DecoderKind::Unknown;
    // A page has 27 fixed bytes, the last of them the segment count, then one length byte per
    // segment, then the body. With one segment of 30 bytes the packet starts at 28 and the next
    // page at 58. The loop ends where the next page header is not fully inside the block.
    for (int page = 0; startsWith(header, page, "OggS") && header.size() >= page + 27;) {
        const bool beginsStream = static_cast<unsigned char>(header[page + 5]) & 0x02;
        // A page without the first-page flag means that every stream has been introduced. The page
        // at offset 0 is examined whatever its flag says.
        if (page > 0 && !beginsStream)
            break;
        const int segments = static_cast<unsigned char>(header[page + 26]);
        const int packet = page + 27 + segments;
        const DecoderKind kind = oggCodec(header, packet);
        if (kind == DecoderKind::Vorbis || kind == DecoderKind::Opus)
            return kind;
        // Used if no Vorbis or Opus stream turns up: with Theora first and FLAC second the answer
        // is Ffmpeg, not Flac.
        if (page == 0)
            first = kind;
        // The table of segment lengths is cut off by the end of the block, and summing it would
        // read beyond the data.
        if (header.size() < packet)
            break;
        int body = 0;
        for (int i = 0; i < segments; ++i)
            body += static_cast<unsigned char>(header[page + 27 + i]);
        page = packet + body;
    }
    // FLAC's and our Speex reader take the first stream only.
    return first;
}

// An unrecognised packet, or one that lies beyond the block, goes to Ffmpeg and not Unknown, since
// the Ogg container itself was recognised.
DecoderKind FormatSniffer::oggCodec(const QByteArray& header, int packet) {
    // The literal is split because F is a hex digit and would otherwise be read as part of the \x
    // escape.
    if (startsWith(header, packet,
                   "\x7f"
                   "FLAC"))
        return DecoderKind::Flac;
    if (startsWith(header, packet, "\x01vorbis"))
        return DecoderKind::Vorbis;
    if (startsWith(header, packet, "OpusHead"))
        return DecoderKind::Opus;
    if (startsWith(header, packet, "Speex   "))
        return DecoderKind::Speex;
    return DecoderKind::Ffmpeg;
}

bool FormatSniffer::isMpegAudioSync(const QByteArray& header, int offset) {
    if (header.size() < offset + 4)
        return false;
    const auto b1 = static_cast<unsigned char>(header[offset + 1]);
    const auto b2 = static_cast<unsigned char>(header[offset + 2]);
    // The sync word is eleven set bits: the whole first byte and the top three bits of the second.
    if (static_cast<unsigned char>(header[offset]) != 0xff || (b1 & 0xe0) != 0xe0)
        return false;
    const int version = (b1 >> 3) & 3;
    const int layer = (b1 >> 1) & 3;
    // Version 1, bitrate 15 and rate 3 are values that no valid header uses. FF FB 90 gives
    // version 3, layer 1, bitrate 9 and rate 0 and is accepted; FF F1 has layer 0 and is refused.
    const int bitrate = b2 >> 4;
    const int rate = (b2 >> 2) & 3;
    // Layer bits 00 is ADTS AAC, not MPEG audio.
    return version != 1 && layer != 0 && bitrate != 15 && rate != 3;
}

bool FormatSniffer::isTrackerModule(const QByteArray& header) {
    static const std::array<const char*, 8> kTags = {"M.K.", "M!K!", "FLT4", "FLT8",
                                                     "4CHN", "6CHN", "8CHN", "CD81"};
    // These modules have no signature at their start, only a tag at offset 1080, so the header
    // must hold at least 1084 bytes for a match.
    for (const char* tag : kTags) {
        if (startsWith(header, 1080, tag))
            return true;
    }
    return false;
}
