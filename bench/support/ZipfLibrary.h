#pragma once

#include "models/AudioMetadata.h"

#include <QList>
#include <QStringList>

#include <cstdint>
#include <random>
#include <vector>

// A library that reads like a real one for search: titles, artists and albums drawn with a Zipf
// distribution from the system word list (/usr/share/dict/american-english, package wamerican), so
// a few words are everywhere and most are rare.
namespace ZipfLibrary {

// The list's plain lower-case words in a fixed shuffled order (rank 0 is the most frequent); empty
// when the word list is not installed.
const QStringList& words();

// Ranks drawn with probability proportional to 1 / (rank + 1)^exponent.
class Sampler {
public:
    Sampler(int ranks, double exponent, std::uint32_t seed);
    int next();

private:
    std::vector<double> cumulative_;
    std::mt19937 rng_;
};

QList<AudioMetadata> generateTracks(int count, std::uint32_t seed = 1);
// Search texts the way users type them: a word drawn like the library's, cut to 1-4 letters or whole.
QStringList queries(int count, std::uint32_t seed = 2);

} // namespace ZipfLibrary
