#pragma once

#include <QByteArray>
#include <QString>

// The kinds of audio file the tag layer tells apart.
enum class AudioContainer {
    Unknown,
    Flac,
    OggFlac,
    OggVorbis,
    Opus,
    Speex,
    Mpeg,
    Adts, // raw AAC
    Mp4,
    Asf,
    Wav,
    Aiff,
    WavPack,
    Musepack,
    TrueAudio,
    MonkeysAudio,
    Dsf,
    Dff,
    Caf,
    Tak,
    TrackerModule, // MOD, S3M, IT, XM
};

// Tells a file's container from its extension and from its first bytes. The content wins over the
// extension, so a file named .flac that holds MP3 is read as MP3.
class AudioFileSniffer {
public:
    static AudioContainer fromExtension(const QString& path);
    // Looks at the bytes after a leading ID3v2 tag, if there is one; Unknown when nothing matches.
    static AudioContainer fromContent(const QByteArray& head);
    // The container to read `path` as: its content when recognised, else its extension.
    static AudioContainer detect(const QString& path);
    // The same choice for a caller that read the head itself (the bytes after any ID3v2 tag).
    static AudioContainer resolve(const QString& path, const QByteArray& head);
    // The length of the ID3v2 tag a file starts with (header, body and footer), or -1 when none.
    static qint64 id3v2TagLength(const QByteArray& head);

    static QString name(AudioContainer container);

    // How many bytes of the file's start fromContent needs, once any ID3v2 tag is skipped.
    static constexpr int kHeadSize = 160;

private:
    static AudioContainer fromOggPage(const QByteArray& head);
};
