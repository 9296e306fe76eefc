#pragma once

#include "models/Track.h"

// Whether a track's stream is lossless, and whether it is high-resolution audio. A lossy codec's
// sample rate says nothing of the source (Opus always decodes at 48 kHz), so only lossless tracks
// carry a resolution worth showing.
namespace TrackQuality {

// The format name (the file's extension as scanned, or a codec name) names a lossless format, or a
// container that can hold either kind and a bit depth was found (the tag reader keeps one only for
// lossless streams: ALAC in M4A, FLAC in Ogg, lossless WavPack or WMA).
bool isLossless(const Track& track);

// Lossless, and deeper than 16 bits or faster than 44,100 Hz.
bool isHiRes(const Track& track);

} // namespace TrackQuality
