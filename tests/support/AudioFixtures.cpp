#include "support/AudioFixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace AudioFixtures {

namespace {

const QMap<QString, QString> kId3Frames = {
    {"TITLE", "TIT2"},  {"ARTIST", "TPE1"},      {"ALBUM", "TALB"},   {"ALBUMARTIST", "TPE2"},
    {"DATE", "TYER"},   {"TRACKNUMBER", "TRCK"}, {"DISCNUMBER", "TPOS"}, {"GENRE", "TCON"},
    {"COMPOSER", "TCOM"}, {"GROUPING", "TIT1"}, {"BPM", "TBPM"},
};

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
    }
    args << "vol" << QString::number(spec.signal == Signal::Silence ? 0.0 : spec.amplitude);
    return args;
}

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
        if (it.key() == "COMMENT") {
            args << "--tc" << it.value();
            continue;
        }
        const QString frame = kId3Frames.value(it.key());
        args << "--tv" << (frame.isEmpty() ? "TXXX=" + it.key() + "=" + it.value() : frame + "=" + it.value());
    }
    return args;
}

QStringList ffmpegTagArguments(const Spec& spec) {
    QStringList args;
    for (auto it = spec.tags.begin(); it != spec.tags.end(); ++it) {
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
    const QString codec = QString(aiff ? "pcm_s%1be" : "pcm_s%1le").arg(spec.bitDepth);
    QStringList args{"-v", "error", "-y", "-i", wav};
    args << spec.encoderArguments << "-c:a" << codec << ffmpegTagArguments(spec);
    if (aiff) args << "-write_id3v2" << "1";
    return {"ffmpeg", args << out};
}

Command ffmpegCommand(const Spec& spec, const QString& wav, const QString& out, const QStringList& codec) {
    return {"ffmpeg", QStringList{"-v", "error", "-y", "-i", wav} + spec.encoderArguments + codec +
                          ffmpegTagArguments(spec) + QStringList{out}};
}

Command encoderCommand(const Spec& spec, const QString& wav, const QString& out) {
    const QStringList& extra = spec.encoderArguments;
    switch (spec.format) {
    case Format::Wav:
    case Format::Aiff:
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

int run(const QString& program, const QStringList& arguments, QString* output, int timeoutMs) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        if (output) *output = program + ": could not start";
        return -1;
    }
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        if (output) *output = program + ": timed out";
        return -1;
    }
    if (output) *output = QString::fromLocal8Bit(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool haveProgram(const QString& program) { return !QStandardPaths::findExecutable(program).isEmpty(); }

std::optional<QString> make(const Spec& spec, const QString& directory, const QString& baseName, QString* error) {
    QDir().mkpath(directory);
    const QString out = directory + "/" + baseName + "." + extension(spec.format);
    const QString wav = directory + "/." + baseName + ".source.wav";
    QString log;
    if (run("sox", sourceArguments(spec, wav), &log) != 0) {
        if (error) *error = "sox: " + log;
        return std::nullopt;
    }
    const Command cmd = encoderCommand(spec, wav, out);
    const int code = run(cmd.program, cmd.arguments, &log);
    QFile::remove(wav);
    if (code != 0 || !QFile::exists(out)) {
        if (error) *error = cmd.program + " " + cmd.arguments.join(' ') + ": " + log;
        return std::nullopt;
    }
    return out;
}

} // namespace AudioFixtures
