/*
 * Generates tracks and search texts from one shared word list. The list is loaded and shuffled
 * once, and a word's place in it is its popularity rank. Samplers turn random numbers into ranks,
 * so words that are common in the tracks are also common in the queries, even when the two use
 * different seeds.
 */
#include "support/ZipfLibrary.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kExponent = 1.0;

// The sampler must not have more ranks than words() has entries, since each rank is used as an
// index.
QString phrase(ZipfLibrary::Sampler& sampler, int count) {
    const QStringList& all = ZipfLibrary::words();
    QStringList parts;
    for (int i = 0; i < count; ++i) {
        QString w = all[sampler.next()];
        w[0] = w[0].toUpper();
        parts << w;
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

namespace ZipfLibrary {

const QStringList& words() {
    static const QStringList list = [] {
        QFile file(QStringLiteral("/usr/share/dict/american-english"));
        QStringList result;
        if (!file.open(QIODevice::ReadOnly)) {
            return result;
        }
        const QRegularExpression plain(QStringLiteral("^[a-z]{2,}$"));
        QSet<QString> seen;
        for (const QByteArray& line : file.readAll().split('\n')) {
            // Lower-casing comes before the test, so "March" and "march" become one word, while
            // "cat's" and single letters drop out.
            const QString w = QString::fromUtf8(line).trimmed().toLower();
            if (plain.match(w).hasMatch() && !seen.contains(w)) {
                seen.insert(w);
                result << w;
            }
        }
        // A fixed seed, separate from the callers' seeds, gives every library the same ranking.
        // Unshuffled, the first words in the file would be the most frequent.
        std::mt19937 rng(7);
        std::shuffle(result.begin(), result.end(), rng);
        return result;
    }();
    return list;
}

// Stores running sums of the weights: three ranks with exponent 1 give 1, 1.5 and about 1.83.
Sampler::Sampler(int ranks, double exponent, std::uint32_t seed) : rng_(seed) {
    cumulative_.reserve(static_cast<size_t>(ranks));
    double sum = 0;
    for (int r = 0; r < ranks; ++r) {
        sum += 1.0 / std::pow(r + 1.0, exponent);
        cumulative_.push_back(sum);
    }
}

// Picks a point below the total and finds the first sum that reaches it. With those three sums,
// 0.7 gives rank 0 and 1.2 gives rank 1. Needs at least one rank.
int Sampler::next() {
    const double u = std::uniform_real_distribution<double>(0, cumulative_.back())(rng_);
    return static_cast<int>(std::lower_bound(cumulative_.begin(), cumulative_.end(), u) -
                            cumulative_.begin());
}

QList<AudioMetadata> generateTracks(int count, std::uint32_t seed) {
    const int ranks = static_cast<int>(words().size());
    Sampler sampler(ranks, kExponent, seed);
    std::mt19937 rng(seed);
    QList<AudioMetadata> tracks;
    tracks.reserve(count);
    QList<QString> artists;
    // Names are drawn before any track, one and two words in turn, and may repeat. Albums later
    // pick among them evenly, so the skew lies in the words of the names.
    for (int a = 0; a < 4000; ++a) {
        artists << phrase(sampler, 1 + a % 2);
    }
    // Forty genres, a few of them on most albums, named by words from further down the list.
    Sampler genres(40, kExponent, seed + 1);
    QString album;
    QString albumArtist;
    QString genre;
    for (int i = 0; i < count; ++i) {
        // The first track of each ten sets the album, artist and genre that the next nine reuse.
        if (i % 10 == 0) {
            album = phrase(sampler, 1 + (i / 10) % 3);
            albumArtist = artists[std::uniform_int_distribution<int>(0, 3999)(rng)];
            // Reaches ranks 5000 to 5039, so the list must hold at least 5,040 words.
            genre = words()[5000 + genres.next()];
            genre[0] = genre[0].toUpper();
        }
        AudioMetadata m;
        m.filePath = QStringLiteral("/music/%1/%2.flac").arg(i / 10).arg(i);
        m.fileSize = 20'000'000 + i;
        m.duration = 120.0 + (i % 300);
        m.dateModified = QDateTime::fromSecsSinceEpoch(1'600'000'000 + i, Qt::UTC);
        m.title = phrase(sampler, 1 + i % 4);
        m.artist = albumArtist;
        m.album = album;
        m.genre = genre;
        m.year = 1960 + (i / 10) % 60;
        m.trackNumber = i % 10 + 1;
        m.formatName = QStringLiteral("FLAC");
        tracks.append(std::move(m));
    }
    return tracks;
}

QStringList queries(int count, std::uint32_t seed) {
    Sampler sampler(static_cast<int>(words().size()), kExponent, seed);
    std::mt19937 rng(seed);
    QStringList result;
    for (int i = 0; i < count; ++i) {
        const QString& w = words()[sampler.next()];
        const int cut = std::uniform_int_distribution<int>(1, 5)(rng); // 5: the whole word
        // "river" cut to 3 gives "riv"; a word shorter than the cut stays whole.
        result << (cut < 5 ? w.left(cut) : w);
    }
    return result;
}

} // namespace ZipfLibrary
