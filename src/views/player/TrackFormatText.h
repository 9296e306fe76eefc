#pragma once

#include "models/Track.h"

#include <QString>

#include <optional>

// The short texts that describe a track's file: the control bar's quality badge ("FLAC 24/96"), the
// now-playing panel's format line ("FLAC · 24-bit / 96 kHz · Stereo · 2,304 kbps") and file size.
namespace TrackFormatText {

std::optional<QString> qualityBadge(const std::optional<Track>& track);
std::optional<QString> formatLine(const Track& track);
// Binary units: "%.1f MB" from one MiB on, else "%.0f KB"; nothing below one byte.
std::optional<QString> fileSize(std::int64_t bytes);

// A rate in kHz: one decimal when it has a fraction ("44.1", "11.0"), else whole ("48").
QString kilohertz(std::int64_t sampleRate);

} // namespace TrackFormatText
