#pragma once

#include <QMap>
#include <QStringList>
#include <QString>

#include <cstdint>
#include <optional>

// Real audio files for tests, made by the real encoders at test time.
namespace AudioFixtures {

enum class Format { Wav, Aiff, Flac, OggFlac, Mp3, Vorbis, Opus, WavPack, Musepack, Speex, Tta, Alac, Aac, Wma };
enum class Signal { Sine, Noise, Silence };

struct Spec {
    Format format = Format::Flac;
    std::int64_t frames = 44100; // exact length of the source signal
    int sampleRate = 44100;
    int channels = 2;
    int bitDepth = 16;           // PCM source depth (lossless formats keep it)
    Signal signal = Signal::Sine;
    double frequency = 440.0;
    double amplitude = 0.5;      // linear, of full scale
    // Vorbis-comment style keys: TITLE, ARTIST, ALBUM, ALBUMARTIST, DATE, TRACKNUMBER, DISCNUMBER,
    // GENRE, COMPOSER; any other key goes in as a custom field (TXXX for MP3).
    QMap<QString, QString> tags;
    // Extra options for the encoder, such as a picture to embed. Command-line encoders get them before
    // the input file; ffmpeg gets them after its input, so they may add a second input and map it.
    QStringList encoderArguments;
};

QString extension(Format format);
QString formatName(Format format);

// Writes the file into `directory` under `baseName` + the format's extension. Returns the path,
// or nothing when the encoder failed (the reason goes to `error`).
std::optional<QString> make(const Spec& spec, const QString& directory, const QString& baseName,
                            QString* error = nullptr);

// Runs a program and returns its exit code (-1 when it could not start); output goes to `output`.
int run(const QString& program, const QStringList& arguments, QString* output = nullptr, int timeoutMs = 120000);

bool haveProgram(const QString& program);

} // namespace AudioFixtures
