/*
 * Decides which container a file holds by matching its first bytes against known signatures, with
 * the ending of its name as the fallback. detect() reads a short head, asks id3v2TagLength()
 * whether a tag stands in front and, if so, reads the head again from behind it. resolve() then
 * tries the content and turns to the extension only when that gives Unknown. Ogg needs a further
 * search inside the page, since one signature covers several codecs. No state is kept between
 * calls except a constant extension table.
 */
#include "audio/tags/AudioFileSniffer.h"

#include <QFile>
#include <QHash>

namespace {

// A head too short for the offset yields a shorter or empty piece, which compares unequal, so
// callers need no length check. The magic ends at its first zero byte and so cannot contain one.
bool at(const QByteArray& head, int offset, const char* magic) {
    return head.mid(offset, static_cast<qsizetype>(qstrlen(magic))) == magic;
}

} // namespace

// A syncsafe ID3v2 size: four bytes of seven bits each.
qint64 AudioFileSniffer::id3v2TagLength(const QByteArray& head) {
    if (head.size() < 10 || !head.startsWith("ID3")) {
        return -1;
    }
    // The stored size leaves out header and footer. Size bytes 00 00 02 01 give 2 * 128 + 1 = 257,
    // so the result is 267, or 277 with a footer.
    qint64 size = 0;
    for (int i = 6; i < 10; ++i) {
        const auto byte = static_cast<unsigned char>(head.at(i));
        // A set high bit breaks the syncsafe form, so the head counts as having no tag.
        if (byte & 0x80) {
            return -1;
        }
        size = (size << 7) | byte;
    }
    const bool footer = static_cast<unsigned char>(head.at(5)) & 0x10;
    return 10 + size + (footer ? 10 : 0);
}

AudioContainer AudioFileSniffer::fromExtension(const QString& path) {
    // Keys must be lower case, because the lookup lowers the extension first.
    static const QHash<QString, AudioContainer> kByExtension = {
        {"flac", AudioContainer::Flac},         {"oga", AudioContainer::OggFlac},
        {"ogg", AudioContainer::OggVorbis},     {"opus", AudioContainer::Opus},
        {"spx", AudioContainer::Speex},         {"mp3", AudioContainer::Mpeg},
        {"mp2", AudioContainer::Mpeg},          {"aac", AudioContainer::Adts},
        {"m4a", AudioContainer::Mp4},           {"m4b", AudioContainer::Mp4},
        {"mp4", AudioContainer::Mp4},           {"alac", AudioContainer::Mp4},
        {"wma", AudioContainer::Asf},           {"asf", AudioContainer::Asf},
        {"wav", AudioContainer::Wav},           {"aif", AudioContainer::Aiff},
        {"aiff", AudioContainer::Aiff},         {"aifc", AudioContainer::Aiff},
        {"wv", AudioContainer::WavPack},        {"mpc", AudioContainer::Musepack},
        {"tta", AudioContainer::TrueAudio},     {"ape", AudioContainer::MonkeysAudio},
        {"dsf", AudioContainer::Dsf},           {"dff", AudioContainer::Dff},
        {"caf", AudioContainer::Caf},           {"tak", AudioContainer::Tak},
        {"mod", AudioContainer::TrackerModule}, {"s3m", AudioContainer::TrackerModule},
        {"it", AudioContainer::TrackerModule},  {"xm", AudioContainer::TrackerModule},
        {"3g2", AudioContainer::Mp4},
    };
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // Covers a name without a dot, a dot that belongs to a directory, and a name that only starts
    // with one: in "/music/.flac" the slash is at 6 and the dot at 7, so the result is Unknown.
    if (dot <= slash + 1) {
        return AudioContainer::Unknown;
    }
    return kByExtension.value(path.mid(dot + 1).toLower(), AudioContainer::Unknown);
}

// Searches the whole head, because the page header before the codec's signature varies in length.
AudioContainer AudioFileSniffer::fromOggPage(const QByteArray& head) {
    // The literal is split because F is a hex digit and would otherwise be read as part of the
    // \x7F escape.
    if (head.contains("\x7F"
                      "FLAC"))
        return AudioContainer::OggFlac;
    if (head.contains("OpusHead"))
        return AudioContainer::Opus;
    if (head.contains("\x01vorbis"))
        return AudioContainer::OggVorbis;
    if (head.contains("Speex   "))
        return AudioContainer::Speex;
    return AudioContainer::Unknown;
}

AudioContainer AudioFileSniffer::fromContent(const QByteArray& head) {
    if (head.size() < 4)
        return AudioContainer::Unknown;
    if (at(head, 0, "fLaC"))
        return AudioContainer::Flac;
    if (at(head, 0, "OggS"))
        return fromOggPage(head);
    if (at(head, 4, "ftyp"))
        return AudioContainer::Mp4;
    if (at(head, 0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11"))
        return AudioContainer::Asf;
    // RIFF and FORM are shared by other kinds of file, so the type after the four size bytes must
    // match too.
    if ((at(head, 0, "RIFF") || at(head, 0, "RF64")) && at(head, 8, "WAVE"))
        return AudioContainer::Wav;
    if (at(head, 0, "FORM") && (at(head, 8, "AIFF") || at(head, 8, "AIFC")))
        return AudioContainer::Aiff;
    if (at(head, 0, "wvpk"))
        return AudioContainer::WavPack;
    if (at(head, 0, "MPCK") || at(head, 0, "MP+"))
        return AudioContainer::Musepack;
    if (at(head, 0, "TTA1"))
        return AudioContainer::TrueAudio;
    if (at(head, 0, "MAC "))
        return AudioContainer::MonkeysAudio;
    if (at(head, 0, "DSD "))
        return AudioContainer::Dsf;
    if (at(head, 0, "FRM8"))
        return AudioContainer::Dff;
    if (at(head, 0, "caff"))
        return AudioContainer::Caf;
    if (at(head, 0, "tBaK"))
        return AudioContainer::Tak;
    // A ProTracker module's signature lies at byte 1080, beyond the head: its extension tells it.
    if (at(head, 0, "IMPM") || at(head, 0, "Extended Module: ") || at(head, 44, "SCRM"))
        return AudioContainer::TrackerModule;
    // The size check at the top makes both reads valid.
    const auto b0 = static_cast<unsigned char>(head.at(0));
    const auto b1 = static_cast<unsigned char>(head.at(1));
    // Eleven set bits are a weak sign compared with the signatures above, so this test comes last.
    // FF F1 gives F1 & F6 = F0, hence ADTS; FF FB gives F2 there and passes the MPEG test with
    // layer bits 02.
    if (b0 == 0xFF && (b1 & 0xE0) == 0xE0) {
        // The layer bits are 00 in an ADTS header and never in an MPEG audio frame.
        if ((b1 & 0xF6) == 0xF0)
            return AudioContainer::Adts;
        if ((b1 & 0x06) != 0)
            return AudioContainer::Mpeg;
    }
    return AudioContainer::Unknown;
}

AudioContainer AudioFileSniffer::detect(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return fromExtension(path);
    }
    QByteArray head = file.read(kHeadSize);
    const qint64 skip = id3v2TagLength(head);
    // The seek counts from the start of the file, not from the end of the first read. If the tag
    // claims to reach past the end of the file, the new head is empty and the extension decides.
    if (skip > 0 && file.seek(skip)) {
        head = file.read(kHeadSize);
    }
    return resolve(path, head);
}

AudioContainer AudioFileSniffer::resolve(const QString& path, const QByteArray& head) {
    const AudioContainer byContent = fromContent(head);
    return byContent == AudioContainer::Unknown ? fromExtension(path) : byContent;
}

QString AudioFileSniffer::name(AudioContainer container) {
    // There is no default case, so a compiler can warn when a new container has no name here.
    // AvFormatReader puts these names into its error messages and into formatName.
    switch (container) {
    case AudioContainer::Unknown:
        return {};
    case AudioContainer::Flac:
        return QStringLiteral("FLAC");
    case AudioContainer::OggFlac:
        return QStringLiteral("Ogg FLAC");
    case AudioContainer::OggVorbis:
        return QStringLiteral("Vorbis");
    case AudioContainer::Opus:
        return QStringLiteral("Opus");
    case AudioContainer::Speex:
        return QStringLiteral("Speex");
    case AudioContainer::Mpeg:
        return QStringLiteral("MP3");
    case AudioContainer::Adts:
        return QStringLiteral("AAC");
    case AudioContainer::Mp4:
        return QStringLiteral("MP4");
    case AudioContainer::Asf:
        return QStringLiteral("WMA");
    case AudioContainer::Wav:
        return QStringLiteral("WAV");
    case AudioContainer::Aiff:
        return QStringLiteral("AIFF");
    case AudioContainer::WavPack:
        return QStringLiteral("WavPack");
    case AudioContainer::Musepack:
        return QStringLiteral("Musepack");
    case AudioContainer::TrueAudio:
        return QStringLiteral("TTA");
    case AudioContainer::MonkeysAudio:
        return QStringLiteral("Monkey's Audio");
    case AudioContainer::Dsf:
        return QStringLiteral("DSF");
    case AudioContainer::Dff:
        return QStringLiteral("DFF");
    case AudioContainer::Caf:
        return QStringLiteral("CAF");
    case AudioContainer::Tak:
        return QStringLiteral("TAK");
    case AudioContainer::TrackerModule:
        return QStringLiteral("Module");
    }
    return {};
}
