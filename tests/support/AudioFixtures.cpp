/*
 * Turns a Spec into an encoded audio file by running external programs. sox first synthesizes a
 * WAV of the wanted length, rate and depth; encoderCommand picks the command line that turns it
 * into the target format, with tags spelled as that encoder expects; make runs both and deletes
 * the WAV in between. cached puts a folder in front of make, named by a hash of the Spec, so a
 * file built earlier is served from disk. makeTrackerModule stands apart: it assembles its module
 * byte by byte and needs no program.
 */
#include "support/AudioFixtures.h"

#include "shared/ThreadCheck.h"
#include "support/SpawnedProgram.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cmath>

namespace AudioFixtures {

namespace {

// A key not listed here looks up as an empty string, which lameTagArguments takes as the sign to
// write a TXXX frame.
const QMap<QString, QString> kId3Frames = {
    {"TITLE", "TIT2"},  {"ARTIST", "TPE1"},      {"ALBUM", "TALB"},   {"ALBUMARTIST", "TPE2"},
    {"DATE", "TYER"},   {"TRACKNUMBER", "TRCK"}, {"DISCNUMBER", "TPOS"}, {"GENRE", "TCON"},
    {"COMPOSER", "TCOM"}, {"GROUPING", "TIT1"}, {"BPM", "TBPM"},
};

// sox reads its options by position: those before -n describe the null input, those before wavPath
// the output file, and what follows are effects. The "s" after the length makes it a count of
// samples per channel, so 4410 at 44100 Hz is exactly 0.1 s.
QStringList sourceArguments(const Spec& spec, const QString& wavPath) {
    // No dither and fixed random numbers: two files made from one Spec hold the same samples. The rate
    // and channels go on the null input too: otherwise it runs at 48 kHz, sox resamples, and a length
    // in samples comes out wrong.
    const QString rate = QString::number(spec.sampleRate);
    const QString channels = QString::number(spec.channels);
    QStringList args{"-D", "-R", "-r", rate, "-c", channels, "-n", "-r", rate, "-c", channels,
                     "-b", QString::number(spec.bitDepth), wavPath, "synth",
                     QString::number(spec.frames) + "s"};
    switch (spec.signal) {
    case Signal::Sine:
        args << "sine" << QString::number(spec.frequency);
        break;
    case Signal::Noise:
        args << "whitenoise";
        break;
    case Signal::Silence:
        args << "sine" << "0";
        break;
    case Signal::Sweep:
        args << "sine" << "200-6000";
        break;
    }
    // Runs after synth and scales its output, so 0.5 gives half of full scale. Silence gets 0 here
    // whatever amplitude the Spec holds.
    args << "vol" << QString::number(spec.signal == Signal::Silence ? 0.0 : spec.amplitude);
    return args;
}

// Each pair stays one argument and no shell is involved, so spaces need no quoting: TITLE with "My
// Song" under -T gives "-T" and "TITLE=My Song". QMap iterates in key order, so equal tags give
// equal command lines.
QStringList tagArguments(const Spec& spec, const QString& flag, bool joined) {
    QStringList args;
    for (auto it = spec.tags.begin(); it != spec.tags.end(); ++it) {
        const QString pair = it.key() + "=" + it.value();
        if (joined) {
            args << flag + pair;
        } else {
            args << flag << pair;
        }
    }
    return args;
}

QStringList lameTagArguments(const Spec& spec) {
    QStringList args{"--id3v2-only"};
    for (auto it = spec.tags.begin(); it != spec.tags.end(); ++it) {
        // Comments have an option of their own in lame, so they skip the frame table.
        if (it.key() == "COMMENT") {
            args << "--tc" << it.value();
            continue;
        }
        const QString frame = kId3Frames.value(it.key());
        // TITLE "A" becomes TIT2=A, while an unlisted key such as MOOD "B" becomes TXXX=MOOD=B.
        args << "--tv" << (frame.isEmpty() ? "TXXX=" + it.key() + "=" + it.value() : frame + "=" + it.value());
    }
    return args;
}

QStringList ffmpegTagArguments(const Spec& spec) {
    QStringList args;
    for (auto it = spec.tags.begin(); it != spec.tags.end(); ++it) {
        // Lowercased first, because the three comparisons below are against lowercase names:
        // ALBUMARTIST turns into albumartist and then album_artist. Other keys pass through in
        // lowercase.
        QString key = it.key().toLower();
        if (key == "albumartist") key = "album_artist";
        if (key == "tracknumber") key = "track";
        if (key == "discnumber") key = "disc";
        args << "-metadata" << key + "=" + it.value();
    }
    return args;
}

struct Command {
    QString program;
    QStringList arguments;
};

// PCM with tags goes through ffmpeg, which writes RIFF INFO to WAV and ID3v2 to AIFF (sox writes none).
Command taggedPcmCommand(const Spec& spec, const QString& wav, const QString& out) {
    const bool aiff = spec.format == Format::Aiff;
    // AIFF stores big-endian samples and WAV little-endian: a depth of 16 gives pcm_s16be or
    // pcm_s16le.
    const QString codec = QString(aiff ? "pcm_s%1be" : "pcm_s%1le").arg(spec.bitDepth);
    QStringList args{"-v", "error", "-y", "-i", wav};
    args << spec.encoderArguments << "-c:a" << codec << ffmpegTagArguments(spec);
    // ffmpeg's AIFF writer leaves ID3v2 out unless told to write it.
    if (aiff) args << "-write_id3v2" << "1";
    return {"ffmpeg", args << out};
}

Command ffmpegCommand(const Spec& spec, const QString& wav, const QString& out, const QStringList& codec) {
    return {"ffmpeg", QStringList{"-v", "error", "-y", "-i", wav} + spec.encoderArguments + codec +
                          ffmpegTagArguments(spec) + QStringList{out}};
}

// Maps a format to its program and argument order, which differs between encoders: some take the
// output after -o, others as the last argument. The quiet flags keep progress text out of the log
// that make reports on failure.
Command encoderCommand(const Spec& spec, const QString& wav, const QString& out) {
    const QStringList& extra = spec.encoderArguments;
    switch (spec.format) {
    case Format::Wav:
    case Format::Aiff:
        // Extra options alone also lead to ffmpeg, since the plain sox call below passes neither
        // tags nor options.
        if (!spec.tags.isEmpty() || !extra.isEmpty()) return taggedPcmCommand(spec, wav, out);
        return {"sox", {wav, out}};
    case Format::Flac:
        return {"flac", QStringList{"-s", "-f", "-o", out} + tagArguments(spec, "-T", false) + extra + QStringList{wav}};
    case Format::OggFlac:
        return {"flac", QStringList{"-s", "-f", "--ogg", "-o", out} + tagArguments(spec, "-T", false) + extra + QStringList{wav}};
    case Format::Mp3:
        return {"lame", QStringList{"--quiet", "-b", "192"} + lameTagArguments(spec) + extra + QStringList{wav, out}};
    case Format::Vorbis:
        return {"oggenc", QStringList{"-Q", "-q", "5", "-o", out} + tagArguments(spec, "-c", false) + extra + QStringList{wav}};
    case Format::Opus:
        return {"opusenc", QStringList{"--quiet"} + tagArguments(spec, "--comment", false) + extra + QStringList{wav, out}};
    case Format::WavPack:
        return {"wavpack", QStringList{"-q", "-y"} + tagArguments(spec, "-w", false) + extra + QStringList{wav, "-o", out}};
    case Format::Musepack:
        return {"mpcenc", QStringList{"--silent", "--overwrite"} + tagArguments(spec, "--tag", false) + extra + QStringList{wav, out}};
    case Format::Speex:
        return {"speexenc", tagArguments(spec, "--comment", false) + extra + QStringList{wav, out}};
    case Format::Tta:
        // No codec is named, so ffmpeg chooses the one that goes with the .tta extension.
        return ffmpegCommand(spec, wav, out, {});
    case Format::Alac:
        return ffmpegCommand(spec, wav, out, {"-c:a", "alac"});
    case Format::Aac:
        return ffmpegCommand(spec, wav, out, {"-c:a", "aac", "-b:a", "192k"});
    case Format::Wma:
        return ffmpegCommand(spec, wav, out, {"-c:a", "wmav2", "-b:a", "192k"});
    }
    return {};
}

} // namespace

// More than a label: sox and ffmpeg pick the container from the output name, so a wrong extension
// here changes what is written. ALAC and AAC share m4a, so making both in one directory needs
// different base names.
QString extension(Format format) {
    switch (format) {
    case Format::Wav: return "wav";
    case Format::Aiff: return "aiff";
    case Format::Flac: return "flac";
    case Format::OggFlac: return "oga";
    case Format::Mp3: return "mp3";
    case Format::Vorbis: return "ogg";
    case Format::Opus: return "opus";
    case Format::WavPack: return "wv";
    case Format::Musepack: return "mpc";
    case Format::Speex: return "spx";
    case Format::Tta: return "tta";
    case Format::Alac: return "m4a";
    case Format::Aac: return "m4a";
    case Format::Wma: return "wma";
    }
    return {};
}

QString formatName(Format format) {
    switch (format) {
    case Format::Wav: return "WAV";
    case Format::Aiff: return "AIFF";
    case Format::Flac: return "FLAC";
    case Format::OggFlac: return "Ogg FLAC";
    case Format::Mp3: return "MP3";
    case Format::Vorbis: return "Vorbis";
    case Format::Opus: return "Opus";
    case Format::WavPack: return "WavPack";
    case Format::Musepack: return "Musepack";
    case Format::Speex: return "Speex";
    case Format::Tta: return "TTA";
    case Format::Alac: return "ALAC";
    case Format::Aac: return "AAC";
    case Format::Wma: return "WMA";
    }
    return {};
}

// Besides a failed start, a timeout and a crash also give -1, so callers need only compare with 0.
// In those first two cases `output` holds a short message in place of what the program printed.
int run(const QString& program, const QStringList& arguments, QString* output, int timeoutMs) {
#if defined(VELMORA_THREAD_CHECK)
    const SpawnedProgram spawned = spawnProgram(program, arguments, true, timeoutMs);
    if (output) *output = spawned.failure.isEmpty() ? QString::fromLocal8Bit(spawned.output) : spawned.failure;
    return spawned.exitCode;
#else
    QProcess process;
    // Encoders report errors on stderr; merging it puts them into `output`.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        if (output) *output = program + ": could not start";
        return -1;
    }
    // A program that reads its standard input now meets the end of it instead of waiting until the
    // timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // Lets the killed child finish before the QProcess is destroyed.
        process.waitForFinished();
        if (output) *output = program + ": timed out";
        return -1;
    }
    if (output) *output = QString::fromLocal8Bit(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
#endif
}

bool haveProgram(const QString& program) { return !QStandardPaths::findExecutable(program).isEmpty(); }

// The directory is created when missing. `error` may be null and is written only on failure.
std::optional<QString> make(const Spec& spec, const QString& directory, const QString& baseName, QString* error) {
    QDir().mkpath(directory);
    const QString out = directory + "/" + baseName + "." + extension(spec.format);
    // The dot and the ".source" part keep this apart from the result even for WAV: base name "a"
    // gives ".a.source.wav" beside "a.wav".
    const QString wav = directory + "/." + baseName + ".source.wav";
    QString log;
    if (run("sox", sourceArguments(spec, wav), &log) != 0) {
        if (error) *error = "sox: " + log;
        return std::nullopt;
    }
    const Command cmd = encoderCommand(spec, wav, out);
    const int code = run(cmd.program, cmd.arguments, &log);
    // Comes before the check of the exit code, so a failed encoder leaves no source WAV behind
    // either.
    QFile::remove(wav);
    // An exit code of 0 without an output file counts as a failure too.
    if (code != 0 || !QFile::exists(out)) {
        if (error) *error = cmd.program + " " + cmd.arguments.join(' ') + ": " + log;
        return std::nullopt;
    }
    return out;
}

// The key is built from every field of the Spec, so a new field must be added here, or specs that
// differ only in it would share one file. A default Spec starts from
// "2|44100|44100|2|16|0|440|0.5". The encoder command lines are not part of the key: after
// changing them, empty the folder to get new files.
std::optional<QString> cached(const Spec& spec, QString* error) {
    QStringList parts{QString::number(int(spec.format)), QString::number(spec.frames), QString::number(spec.sampleRate),
                      QString::number(spec.channels), QString::number(spec.bitDepth), QString::number(int(spec.signal)),
                      QString::number(spec.frequency), QString::number(spec.amplitude)};
    for (auto it = spec.tags.begin(); it != spec.tags.end(); ++it) parts << it.key() + "=" + it.value();
    parts << spec.encoderArguments;
    const QString key = QString::fromLatin1(
        QCryptographicHash::hash(parts.join('|').toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
    const QString folder = QCoreApplication::applicationDirPath() + "/fixture-cache";
    const QString path = folder + "/" + key + "." + extension(spec.format);
    // The size is 0 for a missing file as well, so one test covers both a missing and an empty
    // file.
    if (QFileInfo(path).size() > 0) return path;
    // Made aside and renamed into place, so a process running alongside never sees half a file.
    QDir().mkpath(folder);
    // Lies inside the cache folder so that the rename stays on one file system. Its destructor
    // removes whatever a failed make left there.
    QTemporaryDir scratch(folder + "/.make-XXXXXX");
    if (!scratch.isValid()) {
        if (error) *error = "could not write into " + folder;
        return std::nullopt;
    }
    const auto made = make(spec, scratch.path(), key, error);
    if (!made) return std::nullopt;
    // QFile::rename does not replace an existing file, so it fails when another process has put
    // the same fixture there first. That file is just as good, hence an error only when nothing
    // usable is at `path`.
    if (!QFile::rename(*made, path) && QFileInfo(path).size() == 0) {
        if (error) *error = "could not move the fixture into " + folder;
        return std::nullopt;
    }
    return path;
}

// The parts follow the MOD layout and must stay in this order: 20 bytes of title, 31 sample
// headers of 30 bytes, 2 + 128 bytes of song order and a 4-byte mark, 1084 in all. Then come one
// pattern of 1024 bytes and 64 bytes of sample data.
std::optional<QString> makeTrackerModule(const QString& directory, const QString& baseName) {
    constexpr int kSampleBytes = 64; // two cycles, looped
    QByteArray mod(20, '\0');       // song title
    mod.replace(0, 4, "test");
    for (int i = 0; i < 31; ++i) {
        QByteArray sample(30, '\0');
        if (i == 0) {
            sample[23] = char(kSampleBytes / 2); // length in words, big-endian
            sample[25] = 64;                      // volume
            sample[29] = char(kSampleBytes / 2);  // loop length in words, from the start
        }
        mod += sample;
    }
    mod += char(1);   // song length: one order
    mod += char(127); // restart byte
    // All entries are zero, so the single order plays pattern 0.
    mod += QByteArray(128, '\0');
    // This mark tells players to expect 31 samples and 4 channels, which fixes the header count
    // above and the pattern size below.
    mod += "M.K.";
    // 64 rows of 4 channels with 4 bytes per cell.
    QByteArray pattern(64 * 4 * 4, '\0');
    // Row 0, channel 1: sample 1 at period 428 (0x1AC).
    pattern[0] = char(0x01);
    pattern[1] = char(0xAC);
    // The upper half of this byte is the low digit of the sample number; the lower half, the
    // effect, stays 0.
    pattern[2] = char(0x10);
    // Row 15, channel 2: pattern break (Dxx), so the song is 16 rows long.
    pattern[15 * 16 + 4 + 2] = char(0x0D);
    // The break sits at byte 15 * 16 + 4 + 2 = 246, the effect byte of its cell.
    mod += pattern;
    // One cycle takes 32 signed bytes, so the 64 bytes loop without a jump. The peak of 100 stays
    // inside the signed 8-bit range.
    for (int i = 0; i < kSampleBytes; ++i) mod += char(qRound(100.0 * std::sin(2.0 * M_PI * i / 32.0)));
    QDir().mkpath(directory);
    const QString path = directory + "/" + baseName + ".mod";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(mod) != mod.size()) return std::nullopt;
    return path;
}

} // namespace AudioFixtures
