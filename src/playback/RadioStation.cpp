/*
 * Holds the fixed table of radio stations and works out which genre words belong to stations that
 * rank above a given one. The number in each entry is the priority that excludedKeywords compares,
 * from 1 to 3. RadioManager passes the resulting words along with the station's own keywords when
 * it picks tracks, so a change to a priority or a keyword here can affect other stations too.
 */
#include "playback/RadioStation.h"

// The list is built on the first call and the same one is returned by reference afterwards. A word
// may stand under several stations, as indie rock does under rock and indie.
const QList<RadioStation>& RadioStation::builtInStations() {
    // clang-format off
    static const QList<RadioStation> stations = {
        {"rock", "Rock Radio", "guitars.fill", 1, {"rock", "hard rock", "classic rock", "progressive rock", "indie rock", "alternative rock", "soft rock", "southern rock", "psychedelic rock", "garage rock", "grunge", "post-punk", "new wave", "stoner rock", "art rock", "glam rock", "krautrock"}},
        {"pop", "Pop Radio", "star.fill", 1, {"pop", "synth-pop", "synthpop", "dance pop", "electropop", "dream pop", "chamber pop", "art pop", "power pop", "teen pop", "k-pop", "j-pop", "europop", "bubblegum pop"}},
        {"indie", "Indie Radio", "sparkle", 1, {"indie", "indie rock", "indie pop", "indie folk", "indie electronic", "lo-fi", "lofi", "bedroom pop", "shoegaze", "post-rock", "math rock", "noise pop"}},
        {"electronic", "Electronic Radio", "waveform", 2, {"electronic", "electronica", "edm", "techno", "house", "trance", "ambient", "drum and bass", "dnb", "dubstep", "idm", "downtempo", "trip-hop", "trip hop", "chillout", "deep house", "progressive house", "electro", "synthwave", "retrowave"}},
        {"hiphop", "Hip-Hop Radio", "mic.fill", 2, {"hip-hop", "hip hop", "hiphop", "rap", "trap", "grime", "boom bap", "conscious rap", "gangsta rap", "old school hip hop", "underground hip hop", "southern hip hop"}},
        {"country", "Country Radio", "leaf.fill", 2, {"country", "country rock", "alt-country", "alternative country", "americana", "bluegrass", "country pop", "outlaw country", "country folk", "honky tonk", "nashville"}},
        {"folk", "Folk Radio", "tree.fill", 2, {"folk", "indie folk", "folk rock", "contemporary folk", "traditional folk", "acoustic", "singer-songwriter", "celtic", "world folk"}},
        {"rnb", "R&B Radio", "sparkles", 2, {"r&b", "rnb", "rhythm and blues", "soul", "neo-soul", "neo soul", "motown", "funk", "contemporary r&b", "new jack swing"}},
        {"metal", "Metal Radio", "bolt.fill", 3, {"metal", "heavy metal", "thrash metal", "death metal", "black metal", "doom metal", "power metal", "progressive metal", "nu metal", "metalcore", "symphonic metal", "speed metal", "industrial metal", "sludge metal", "stoner metal", "folk metal", "gothic metal", "deathcore", "grindcore", "djent"}},
        {"punk", "Punk Radio", "exclamationmark.triangle.fill", 3, {"punk", "punk rock", "hardcore", "hardcore punk", "post-hardcore", "pop punk", "ska punk", "emo", "screamo", "crust punk", "anarcho-punk", "street punk"}},
        {"blues", "Blues Radio", "flame.fill", 3, {"blues", "electric blues", "delta blues", "chicago blues", "country blues", "blues rock", "soul blues"}},
        {"jazz", "Jazz Radio", "pianokeys", 3, {"jazz", "smooth jazz", "bebop", "cool jazz", "free jazz", "fusion", "jazz fusion", "swing", "big band", "bossa nova", "latin jazz", "acid jazz", "nu jazz", "vocal jazz"}},
        {"classical", "Classical Radio", "music.quarternote.3", 3, {"classical", "baroque", "romantic", "orchestra", "orchestral", "chamber music", "symphony", "opera", "choral", "contemporary classical", "minimalism", "neoclassical"}},
        {"reggae", "Reggae Radio", "sun.max.fill", 3, {"reggae", "dancehall", "dub", "ska", "rocksteady", "roots reggae", "ragga", "lovers rock"}},
        {"latin", "Latin Radio", "music.mic", 3, {"latin", "salsa", "reggaeton", "bachata", "merengue", "cumbia", "latin pop", "latin rock", "bossa nova", "samba", "tango", "flamenco", "mariachi", "tejano"}},
    };
    // clang-format on
    return stations;
}

// For rock, at priority 1, this gives the words of the stations at 2 and 3, such as rap and bebop,
// but none from the pop entry. For metal, at 3, the list is empty because nothing ranks higher.
QStringList RadioStation::excludedKeywords(const RadioStation& station) {
    QStringList out;
    for (const RadioStation& other : builtInStations()) {
        // The comparison is strict, so equal priorities do not exclude each other: jazz and latin
        // both keep bossa nova. The id check matters only for a station passed in with a built-in
        // id but a lower priority than its table entry.
        if (other.priority > station.priority && other.id != station.id) {
            // Repeats are kept, so a station at priority 1 or 2 gets bossa nova twice.
            out += other.keywords;
        }
    }
    return out;
}
