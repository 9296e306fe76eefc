/*
 * Runs an external decoder into a temporary WAV file and parses that file into interleaved floats.
 * decode() picks the command line for the tool, and readWav() walks the RIFF chunks, takes the
 * sample layout from "fmt " and converts "data" sample by sample. Failures come back as text in
 * Pcm::error with no samples, so callers check that first.
 */
#include "support/ReferenceDecoding.h"

#include "support/AudioFixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstring>

namespace ReferenceDecoding {

namespace {

// Format tags of the WAV header: integer samples, float samples, and the extended header that
// keeps the real tag further on.
constexpr quint16 kPcm = 1;
constexpr quint16 kFloat = 3;
constexpr quint16 kExtensible = 0xFFFE;

struct WavFormat {
    quint16 tag = 0;
    int channels = 0;
    int sampleRate = 0;
    int bits = 0;
};

// Scales by the full negative range, so the lowest integer becomes exactly -1 and the highest
// stays just below 1. The caller has already made sure that the tag is integer or float.
float sampleAt(const char* p, const WavFormat& format) {
    if (format.tag == kFloat) {
        float value = 0;
        // Copied, as a sample in the byte buffer need not be aligned for a float.
        std::memcpy(&value, p, sizeof(value));
        return value;
    }
    const auto* u = reinterpret_cast<const uchar*>(p);
    switch (format.bits) {
    case 8:
        // 8-bit WAV samples are unsigned with silence at 128: 0 gives -1 and 255 gives 127/128.
        return (float(u[0]) - 128.0f) / 128.0f;
    case 16:
        return float(qFromLittleEndian<qint16>(u)) / 32768.0f;
    case 24: {
        // The three bytes go into the top of the word and are shifted back down, which extends the
        // sign: FF FF FF becomes 0xFFFFFF00 and then -1, not 16777215.
        const qint32 value = qint32(quint32(u[0]) << 8 | quint32(u[1]) << 16 | quint32(u[2]) << 24) >> 8;
        return float(value) / 8388608.0f;
    }
    default:
        return float(double(qFromLittleEndian<qint32>(u)) / 2147483648.0);
    }
}

QStringList arguments(Tool tool, const QString& in, const QString& out) {
    switch (tool) {
    case Tool::Flac:
        return {"-d", "-s", "-f", "-o", out, in};
    case Tool::Oggdec:
        return {"-Q", "-o", out, in};
    case Tool::Ffmpeg:
        // Maps the first audio stream only, so cover art or further tracks stay out, and writes
        // 32-bit floats so that the decoder's output is not rounded to integers.
        return {"-v", "error", "-y", "-i", in, "-map", "0:a:0", "-c:a", "pcm_f32le", out};
    case Tool::Mpcdec:
        return {in, out};
    case Tool::Wvunpack:
        return {"-q", "-y", in, "-o", out};
    case Tool::Opusdec:
        return {"--quiet", "--float", in, out};
    case Tool::Speexdec:
        return {in, out};
    case Tool::Mpg123:
        return {"-q", "-e", "f32", "-w", out, in};
    }
    return {};
}

} // namespace

QString toolName(Tool tool) {
    // Indexed by the enum's value, so the names must stay in the order of Tool.
    static const char* const kNames[] = {"flac",     "oggdec",  "ffmpeg",   "mpcdec",
                                         "wvunpack", "opusdec", "speexdec", "mpg123"};
    return QString::fromLatin1(kNames[int(tool)]);
}

Pcm decode(Tool tool, const QString& path) {
    // The folder goes when this function returns, so readWav() has to load the samples before
    // that, which it does.
    QTemporaryDir dir;
    const QString out = dir.filePath("reference.wav");
    QString log;
    const int code = AudioFixtures::run(toolName(tool), arguments(tool, path, out), &log);
    if (code != 0) {
        Pcm failed;
        failed.error = toolName(tool) + " failed: " + log;
        return failed;
    }
    return readWav(out);
}

Pcm readWav(const QString& path) {
    Pcm pcm;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        pcm.error = "cannot read " + path;
        return pcm;
    }
    const QByteArray bytes = file.readAll();
    // The 12 bytes are "RIFF", a total size that is not used here, and "WAVE"; the chunks start
    // right after them.
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") {
        pcm.error = "not a WAV file";
        return pcm;
    }
    WavFormat format;
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const auto* header = reinterpret_cast<const uchar*>(bytes.constData() + at + 4);
        // Held in 64 bits so that adding a size near 4 GB to an offset cannot overflow.
        qint64 size = qFromLittleEndian<quint32>(header);
        const qsizetype body = at + 8;
        // Shorter chunks are skipped as unknown, since the fields read below reach up to byte 16.
        if (id == "fmt " && size >= 16) {
            const auto* f = reinterpret_cast<const uchar*>(bytes.constData() + body);
            format.tag = qFromLittleEndian<quint16>(f);
            format.channels = qFromLittleEndian<quint16>(f + 2);
            format.sampleRate = int(qFromLittleEndian<quint32>(f + 4));
            format.bits = qFromLittleEndian<quint16>(f + 14);
            // The extended header's sub-format starts at byte 24, and its first two bytes are the
            // actual tag; 26 bytes are enough to read them.
            if (format.tag == kExtensible && size >= 26)
                format.tag = qFromLittleEndian<quint16>(f + 24);
        } else if (id == "data") {
            // A writer that could not go back to fill in the size leaves it open-ended.
            if (size == 0xFFFFFFFF || size == 0 || body + size > bytes.size())
                size = bytes.size() - body;
            // Also catches a "data" chunk that comes before any "fmt ", as the tag is then still
            // 0.
            if ((format.tag != kPcm && format.tag != kFloat) || format.channels < 1 || format.bits < 8) {
                pcm.error = "unexpected WAV sample format";
                return pcm;
            }
            const int width = format.bits / 8;
            const qint64 count = size / width;
            pcm.samples.reserve(std::size_t(count));
            // Goes by whole frames and drops an incomplete last one: 7 samples in 2 channels give
            // 3 frames, 6 samples.
            for (qint64 i = 0; i + format.channels <= count; i += format.channels) {
                for (int c = 0; c < format.channels; ++c)
                    pcm.samples.push_back(sampleAt(bytes.constData() + body + (i + c) * width, format));
            }
            pcm.sampleRate = format.sampleRate;
            pcm.channels = format.channels;
            return pcm;
        }
        // Chunks are padded to an even length and the padding is not part of the size: a 5-byte
        // chunk at 12 is followed by one at 12 + 8 + 5 + 1 = 26.
        at = body + size + (size & 1);
    }
    pcm.error = "no audio data in the WAV file";
    return pcm;
}

} // namespace ReferenceDecoding
