/*
 * Packs a Track into the small row that a long list holds, and rebuilds the Track from it. The
 * constructor keeps the drawn fields as members and passes the track to packRest, which writes a
 * presence mask and then the other values through Writer into rest_. track() goes the other way:
 * it sets the drawn fields first, then lets unpackRest read the bytes through Reader. The bytes
 * carry no field names or types, so both sides must handle the same fields, in the same order and
 * with the same encoding. list() packs many tracks, in blocks that can run on several threads.
 */
#include "models/CompactTrack.h"

#include "models/TrackQuality.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// One bit per packed field that may be absent, and the two flags; the mask leads the bytes.
enum Bit : std::uint32_t {
    // Set when titleSort differs from title; when clear, no text is stored and unpackRest takes
    // the title.
    ownTitleSort = 1u << 0,
    artistId = 1u << 1,
    albumId = 1u << 2,
    discNumber = 1u << 3,
    genreId = 1u << 4,
    genreName = 1u << 5,
    composerId = 1u << 6,
    composerName = 1u << 7,
    bitrate = 1u << 8,
    sampleRate = 1u << 9,
    channelCount = 1u << 10,
    formatName = 1u << 11,
    bitDepth = 1u << 12,
    lastPlayed = 1u << 13,
    lyrics = 1u << 14,
    replayGainTrack = 1u << 15,
    replayGainAlbum = 1u << 16,
    startTime = 1u << 17,
    endTime = 1u << 18,
    // These last two bits are the values themselves: no bytes follow for them. With bit 20 as the
    // highest, the mask needs at most three bytes of seven bits each.
    favorite = 1u << 19,
    artwork = 1u << 20,
};

// How a time was given; the instant always survives, the zone as far as a spec and offset say it.
enum class TimeKind : std::uint8_t { invalid, utc, local, offset };

// A text survives UTF-8 unless it holds a surrogate without its pair; such a text goes as UTF-16.
bool needsUtf16(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            // Steps over the low half of a proper pair, which would otherwise be taken for a lone
            // surrogate on the next turn.
            ++i;
        } else if (c.isSurrogate()) {
            return true;
        }
    }
    return false;
}

// Appends values to a byte array owned by the caller, which must outlive the Writer. Nothing marks
// a value's type, so each call needs the matching Reader call at the same place.
class Writer {
public:
    explicit Writer(QByteArray& out) : out_(out) {}

    void unsignedNumber(std::uint64_t value) {
        // Seven bits go into each byte, lowest first, and the top bit says that more follow. 300
        // becomes 0xAC (its low seven bits 0x2C, plus 0x80) and then 0x02.
        while (value >= 0x80) {
            out_.append(static_cast<char>((value & 0x7f) | 0x80));
            value >>= 7;
        }
        out_.append(static_cast<char>(value));
    }
    // Zigzag first, so small negative numbers stay short too.
    void number(std::int64_t value) {
        // The right shift gives all ones for a negative number and zero otherwise, so -3 becomes 5
        // and 3 becomes 6. The cast comes before the left shift to keep it unsigned.
        unsignedNumber((static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63));
    }
    void real(double value) {
        char bytes[sizeof value];
        // Copies the bit pattern in the machine's own byte order, so the value comes back exactly.
        std::memcpy(bytes, &value, sizeof value);
        out_.append(bytes, sizeof value);
    }
    // The length's lowest bit says which encoding follows.
    void text(const QString& value) {
        if (needsUtf16(value)) {
            // Here the length counts UTF-16 units, in the UTF-8 case bytes. One lone surrogate
            // gives the header 3 and two bytes; "abc" gives the header 6 and three bytes.
            unsignedNumber(static_cast<std::uint64_t>(value.size()) << 1 | 1u);
            out_.append(reinterpret_cast<const char*>(value.utf16()), value.size() * 2);
            return;
        }
        const QByteArray utf8 = value.toUtf8();
        unsignedNumber(static_cast<std::uint64_t>(utf8.size()) << 1);
        out_.append(utf8);
    }
    void time(const QDateTime& value) {
        if (!value.isValid()) {
            // An invalid time is this one byte; Reader::time stops after it too.
            out_.append(static_cast<char>(TimeKind::invalid));
            return;
        }
        switch (value.timeSpec()) {
        case Qt::UTC:
            out_.append(static_cast<char>(TimeKind::utc));
            break;
        case Qt::LocalTime:
            out_.append(static_cast<char>(TimeKind::local));
            break;
        default:
            out_.append(static_cast<char>(TimeKind::offset));
            // The offset, in seconds, goes before the instant, and Reader::time takes them in that
            // order. A time with a named zone also lands here and keeps just its offset.
            number(value.offsetFromUtc());
            break;
        }
        number(value.toMSecsSinceEpoch());
    }

private:
    QByteArray& out_;
};

// Reads front to back what Writer wrote, each call moving at_ past its value. It holds bare
// pointers into the array, which must stay alive and unchanged meanwhile. Once the bytes are used
// up, the calls give 0, an empty text or an invalid time.
class Reader {
public:
    explicit Reader(const QByteArray& in) : at_(in.constData()), end_(in.constData() + in.size()) {}

    std::uint64_t unsignedNumber() {
        std::uint64_t value = 0;
        // Ten bytes at most: nine carry 63 bits and the tenth, at shift 63, the last one.
        for (int shift = 0; at_ < end_ && shift < 64; shift += 7) {
            const auto byte = static_cast<std::uint8_t>(*at_++);
            value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
            if (!(byte & 0x80)) {
                break;
            }
        }
        return value;
    }
    std::int64_t number() {
        const std::uint64_t zigzag = unsignedNumber();
        // Undoes the zigzag: 5 is 2 with the low bit set, and 2 ^ -1 is -3.
        return static_cast<std::int64_t>(zigzag >> 1) ^ -static_cast<std::int64_t>(zigzag & 1);
    }
    double real() {
        double value = 0;
        // With fewer than eight bytes left, the result is 0 and the position stays.
        if (end_ - at_ >= static_cast<std::ptrdiff_t>(sizeof value)) {
            std::memcpy(&value, at_, sizeof value);
            at_ += sizeof value;
        }
        return value;
    }
    QString text() {
        const std::uint64_t header = unsignedNumber();
        const bool utf16 = header & 1u;
        const auto units = static_cast<qsizetype>(header >> 1);
        const qsizetype bytes = std::min<qsizetype>(utf16 ? units * 2 : units, end_ - at_);
        const char* from = at_;
        at_ += bytes;
        if (utf16) {
            return QString(reinterpret_cast<const QChar*>(from), bytes / 2);
        }
        return QString::fromUtf8(from, bytes);
    }
    QDateTime time() {
        const auto kind = at_ < end_ ? static_cast<TimeKind>(*at_++) : TimeKind::invalid;
        switch (kind) {
        case TimeKind::invalid:
            return {};
        case TimeKind::utc:
            return QDateTime::fromMSecsSinceEpoch(number(), Qt::UTC);
        case TimeKind::local:
            return QDateTime::fromMSecsSinceEpoch(number(), Qt::LocalTime);
        case TimeKind::offset: {
            // Read in a statement of its own: the order in which a call's arguments are evaluated
            // is not fixed, and the offset must be read before the instant.
            const auto offset = static_cast<int>(number());
            return QDateTime::fromMSecsSinceEpoch(number(), Qt::OffsetFromUTC, offset);
        }
        }
        // Reached for a kind byte that is none of the four.
        return {};
    }

private:
    const char* at_;
    const char* end_;
};

// Absence becomes a null text here; the constructor records it separately in flags_.
QString orNull(const std::optional<QString>& text) {
    return text.value_or(QString());
}

// The way back for the accessors' pointers: null becomes an absent value, while an empty text
// stays present.
std::optional<QString> copyOf(const QString* text) {
    return text ? std::optional(*text) : std::nullopt;
}

// The bit when the value is there, else nothing: for the packed fields' mask and the drawn ones' flags.
template <class T, class Mask> Mask flagIf(const std::optional<T>& value, Mask flag) {
    return value ? flag : Mask{0};
}

// Each bit must agree with what packRest writes: packRest tests the optionals, unpackRest only
// these bits. If they differed, every later value would be read from the wrong place. A new packed
// optional therefore needs a Bit, a line here, and a line at the same position in packRest and in
// unpackRest.
std::uint32_t restMask(const Track& track) {
    std::uint32_t mask = 0;
    if (track.titleSort != track.title) {
        mask |= ownTitleSort;
    }
    mask |= flagIf(track.artistId, std::uint32_t{artistId});
    mask |= flagIf(track.albumId, std::uint32_t{albumId});
    mask |= flagIf(track.discNumber, std::uint32_t{discNumber});
    mask |= flagIf(track.genreId, std::uint32_t{genreId});
    mask |= flagIf(track.genreName, std::uint32_t{genreName});
    mask |= flagIf(track.composerId, std::uint32_t{composerId});
    mask |= flagIf(track.composerName, std::uint32_t{composerName});
    mask |= flagIf(track.bitrate, std::uint32_t{bitrate});
    mask |= flagIf(track.sampleRate, std::uint32_t{sampleRate});
    mask |= flagIf(track.channelCount, std::uint32_t{channelCount});
    mask |= flagIf(track.formatName, std::uint32_t{formatName});
    mask |= flagIf(track.bitDepth, std::uint32_t{bitDepth});
    mask |= flagIf(track.lastPlayed, std::uint32_t{lastPlayed});
    mask |= flagIf(track.lyrics, std::uint32_t{lyrics});
    mask |= flagIf(track.replayGainTrackGain, std::uint32_t{replayGainTrack});
    mask |= flagIf(track.replayGainAlbumGain, std::uint32_t{replayGainAlbum});
    mask |= flagIf(track.startTime, std::uint32_t{startTime});
    mask |= flagIf(track.endTime, std::uint32_t{endTime});
    mask |= track.isFavorite ? favorite : 0u;
    mask |= track.hasArtwork ? artwork : 0u;
    return mask;
}

// Every field but the drawn ones: a mask of those present, then their values in a fixed order.
QByteArray packRest(const Track& track) {
    const std::uint32_t mask = restMask(track);
    QByteArray rest;
    Writer out(rest);
    // For a track whose only optional is artistId 5 and whose titleSort equals its title, the mask
    // is 2 and the bytes begin 0x02, 0x0A, the second being the zigzag of 5. The file path comes
    // next.
    out.unsignedNumber(mask);
    const auto put = [&](const std::optional<std::int64_t>& value) {
        if (value) {
            out.number(*value);
        }
    };
    const auto putText = [&](const std::optional<QString>& value) {
        if (value) {
            out.text(*value);
        }
    };
    const auto putReal = [&](const std::optional<double>& value) {
        if (value) {
            out.real(*value);
        }
    };
    if (mask & ownTitleSort) {
        out.text(track.titleSort);
    }
    put(track.artistId);
    put(track.albumId);
    put(track.discNumber);
    put(track.genreId);
    putText(track.genreName);
    put(track.composerId);
    putText(track.composerName);
    put(track.bitrate);
    put(track.sampleRate);
    put(track.channelCount);
    putText(track.formatName);
    put(track.bitDepth);
    if (track.lastPlayed) {
        out.time(*track.lastPlayed);
    }
    putText(track.lyrics);
    putReal(track.replayGainTrackGain);
    putReal(track.replayGainAlbumGain);
    putReal(track.startTime);
    putReal(track.endTime);
    // From here on the fields have no presence bit and are written for every track.
    out.text(track.filePath);
    out.number(track.fileSize);
    out.time(track.dateAdded);
    out.time(track.dateModified);
    out.number(track.playCount);
    // Appending can leave spare capacity, which each row would otherwise hold on to for as long as
    // it lives.
    rest.squeeze();
    return rest;
}

// The fields packRest wrote, into a track whose title is already set.
void unpackRest(const QByteArray& rest, Track& t) {
    Reader in(rest);
    const auto mask = static_cast<std::uint32_t>(in.unsignedNumber());
    // A clear bit must not move the reader, so in.number() runs only when the bit is set.
    const auto get = [&](Bit bit) { return mask & bit ? std::optional(in.number()) : std::nullopt; };
    const auto getText = [&](Bit bit) { return mask & bit ? std::optional(in.text()) : std::nullopt; };
    const auto getReal = [&](Bit bit) { return mask & bit ? std::optional(in.real()) : std::nullopt; };
    // Needs t.title, which track() has set before the call.
    t.titleSort = mask & ownTitleSort ? in.text() : t.title;
    t.artistId = get(artistId);
    t.albumId = get(albumId);
    t.discNumber = get(discNumber);
    t.genreId = get(genreId);
    t.genreName = getText(genreName);
    t.composerId = get(composerId);
    t.composerName = getText(composerName);
    t.bitrate = get(bitrate);
    t.sampleRate = get(sampleRate);
    t.channelCount = get(channelCount);
    t.formatName = getText(formatName);
    t.bitDepth = get(bitDepth);
    if (mask & lastPlayed) {
        t.lastPlayed = in.time();
    }
    t.lyrics = getText(lyrics);
    t.replayGainTrackGain = getReal(replayGainTrack);
    t.replayGainAlbumGain = getReal(replayGainAlbum);
    t.startTime = getReal(startTime);
    t.endTime = getReal(endTime);
    // Read without asking the mask, just as packRest wrote them.
    t.filePath = in.text();
    t.fileSize = in.number();
    t.dateAdded = in.time();
    t.dateModified = in.time();
    t.playCount = in.number();
    t.isFavorite = mask & favorite;
    t.hasArtwork = mask & artwork;
}

} // namespace

// Absent numbers are stored as 0 and told apart by flags_: a year of 0 and a missing year both
// leave year_ at 0, but only the first sets hasYear.
CompactTrack::CompactTrack(const Track& track)
    : id(track.id), title(track.title), duration(track.duration), artistName_(orNull(track.artistName)),
      albumArtistName_(orNull(track.albumArtistName)), albumTitle_(orNull(track.albumTitle)),
      rest_(packRest(track)), trackNumber_(track.trackNumber.value_or(0)), year_(track.year.value_or(0)),
      rating_(track.rating.value_or(0)) {
    // A track with just an artist name and a year gets 1 | 16 = 17. Hi-res is decided once, while
    // the whole Track is at hand, so hiRes() needs no unpacking.
    flags_ = static_cast<std::uint8_t>(
        flagIf(track.artistName, hasArtistName) | flagIf(track.albumArtistName, hasAlbumArtistName) |
        flagIf(track.albumTitle, hasAlbumTitle) | flagIf(track.trackNumber, hasTrackNumber) |
        flagIf(track.year, hasYear) | flagIf(track.rating, hasRating) |
        (TrackQuality::isHiRes(track) ? isHiRes : 0));
}

Track CompactTrack::track() const {
    Track t;
    t.id = id;
    t.title = title;
    t.artistName = copyOf(artistName());
    t.albumArtistName = copyOf(albumArtistName());
    t.albumTitle = copyOf(albumTitle());
    t.trackNumber = trackNumber();
    t.year = year();
    t.rating = rating();
    t.duration = duration;
    // Comes after the title, which stands in for a titleSort that was not stored.
    unpackRest(rest_, t);
    return t;
}

QList<CompactTrack> CompactTrack::list(const QList<Track>& tracks) {
    // Made at full length first, so that every index has a row to assign to, whichever block
    // finishes first.
    QList<CompactTrack> rows(tracks.size());
    // Written through the pointer: the list is not touched (nor detached) from several threads.
    CompactTrack* const out = rows.data();
    std::vector<qsizetype> blocks;
    // 5000 tracks give the starts 0, 2048 and 4096, the last block ending at 5000. The blocks do
    // not overlap, so no row is written by two threads. An empty list gives no block.
    for (qsizetype start = 0; start < tracks.size(); start += kParallelBlock) {
        blocks.push_back(start);
    }
    const auto packBlock = [&](const qsizetype& start) {
        const qsizetype end = std::min(tracks.size(), start + kParallelBlock);
        for (qsizetype i = start; i < end; ++i) {
            out[i] = CompactTrack(tracks[i]);
        }
    };
    // Packing is most of the time a long list takes to show: a block on each free thread.
    if (blocks.size() > 1) {
        // Returns only when all blocks are done, so the rows are complete and the lambda's
        // references stay valid throughout.
        QtConcurrent::blockingMap(blocks, packBlock);
    } else {
        std::for_each(blocks.begin(), blocks.end(), packBlock);
    }
    return rows;
}
