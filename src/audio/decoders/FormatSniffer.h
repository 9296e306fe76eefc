#pragma once

#include "audio/decoders/DecoderKind.h"

#include <QByteArray>
#include <QString>

// Tells which decoder family a file belongs to, from its extension and from its first bytes.
// Content wins over the extension: a mislabelled file still goes to the decoder that can read it.
class FormatSniffer {
public:
    // Enough to see past a small ID3v2 tag and reach a MOD signature at offset 1080.
    static constexpr int kHeaderBytes = 4096;

    static DecoderKind fromExtension(const QString& path);
    // `header` is the start of the file; Unknown when nothing we know is recognised.
    static DecoderKind fromContent(const QByteArray& header);
    // Reads the start of the file (past an ID3v2 tag when there is one) and sniffs it.
    static DecoderKind fromFile(const QString& path);

private:
    static DecoderKind fromOggPage(const QByteArray& header);
    // The codec whose first packet starts at `packet`.
    static DecoderKind oggCodec(const QByteArray& header, int packet);
    static bool isMpegAudioSync(const QByteArray& header, int offset);
    static bool isTrackerModule(const QByteArray& header);
};
