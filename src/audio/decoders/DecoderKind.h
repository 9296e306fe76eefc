#pragma once

// The decoder families we have, one per library.
enum class DecoderKind {
    Unknown,
    Flac,
    Vorbis,
    Opus,
    Mpg123,
    WavPack,
    Musepack,
    Speex,
    Dumb,
    Sndfile,
    Ffmpeg
};
