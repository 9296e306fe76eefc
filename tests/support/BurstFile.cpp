/*
 * Builds a WAV in memory, silent except for the tone bursts, then writes the header and the
 * samples. Burst times are seconds from the start and must not be negative; a burst running past
 * the end is cut there.
 */
#include "support/BurstFile.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

bool BurstFile::write(const QString& path, double seconds, const std::vector<double>& bursts,
                      int sampleRate) {
    const auto frames = static_cast<std::int64_t>(seconds * sampleRate);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * 2, 0);
    for (const double at : bursts) {
        const std::int64_t first = std::llround(at * sampleRate);
        // A burst lasts a twentieth of a second: 2205 frames at 44100 Hz.
        for (std::int64_t f = first; f < std::min(frames, first + sampleRate / 20); ++f) {
            // Time counts from the burst's own start, so every burst has the same waveform.
            const double t = static_cast<double>(f - first) / sampleRate;
            const auto v =
                static_cast<std::int16_t>(std::lround(16000 * std::sin(2 * std::numbers::pi * 1000 * t)));
            samples[static_cast<std::size_t>(f) * 2] = samples[static_cast<std::size_t>(f) * 2 + 1] = v;
        }
    }
    const auto bytes = static_cast<std::uint32_t>(samples.size() * sizeof(std::int16_t));
    QByteArray header;
    // Copies bytes in host order; WAV fields are little-endian.
    auto put32 = [&](std::uint32_t v) { header.append(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](std::uint16_t v) { header.append(reinterpret_cast<const char*>(&v), 2); };
    header.append("RIFF");
    // 4 bytes of "WAVE", 24 of format chunk and 8 of data chunk header.
    put32(36 + bytes);
    header.append("WAVEfmt ");
    put32(16);
    put16(1); // PCM
    put16(2);
    put32(static_cast<std::uint32_t>(sampleRate));
    put32(static_cast<std::uint32_t>(sampleRate) * 4);
    put16(4);
    put16(16);
    header.append("data");
    put32(bytes);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(header) == header.size() &&
           file.write(reinterpret_cast<const char*>(samples.data()), bytes) == static_cast<qint64>(bytes);
}
