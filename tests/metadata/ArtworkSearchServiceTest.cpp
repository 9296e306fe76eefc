/*
 * Exercises the artwork picker's search from two sides: the parsers and the folder lookup are
 * called directly with prepared input, while whole searches run against the fixture's local HTTP
 * server. Tracks inserted into the test database tie an album title and artist to a folder, and
 * image files written into that folder become the local options. Options are flattened into one
 * string each, so a whole list can be compared at once. The last test sends album loads and a
 * picker search through one shared spacer and judges the spacing by the arrival times the server
 * recorded.
 */
#include "database/TrackDAO.h"
#include "metadata/ArtworkSearchService.h"
#include "support/Polling.h"
#include "support/QtPrinters.h"

#include "ArtworkWebFixture.h"

#include <QFileInfo>

#include <algorithm>

namespace {

class ArtworkSearchServiceTest : public ArtworkWebFixture {
protected:
    // Inserts a database row only. Nothing is created at `path`, so the album's folder exists on
    // disk only once a test writes a file into it.
    void addTrack(const QString& path, const QString& album, const QString& artist) {
        AudioMetadata m = TestLibrary::metadata(QFileInfo(path).completeBaseName(), "Song");
        m.filePath = path;
        m.album = album;
        m.artist = artist;
        ASSERT_TRUE(TrackDAO(library.db()).insertTrack(m));
    }

    static void writeFile(const QString& path, const QByteArray& data) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }

    struct Found {
        QList<ArtworkOption> options;
        bool failed = false;
    };

    // Turns the callback into a return value by polling for up to 20 seconds. On a timeout the
    // check fails and an empty, unflagged result comes back, so the caller can still run its own
    // checks.
    Found search(ArtworkSearchService& service, const QString& title, const std::optional<QString>& artist) {
        std::optional<Found> found;
        bool returned = false;
        service.search(title, artist, [&](const QList<ArtworkOption>& options, bool failed) {
            // `returned` stays false while service.search() is running, so a callback made from
            // inside that call fails here: results have to be delivered later.
            EXPECT_TRUE(returned);
            found = Found{options, failed};
        });
        returned = true;
        EXPECT_TRUE(Polling::until([&] { return found.has_value(); }, 20000));
        return found.value_or(Found{});
    }

    // One line per option: source, label, dimensions, thumbnail and full URL. Missing dimensions
    // show as "-" and a missing URL as nothing, so an option without URLs ends in "1000x1000||".
    static QStringList describe(const QList<ArtworkOption>& options) {
        QStringList out;
        for (const ArtworkOption& o : options) {
            out << rawValue(o.source) + "|" + o.label + "|" + o.dimensions.value_or("-") + "|" +
                       o.thumbnailURL.value_or(QUrl()).toString() + "|" + o.fullURL.value_or(QUrl()).toString();
        }
        return out;
    }
};

} // namespace

TEST_F(ArtworkSearchServiceTest, TheAlbumsOwnFolderLendsItsImageFiles) {
    const QString dir = home.workDir() + "/Greatest Hits";
    addTrack(dir + "/01.flac", "Greatest Hits", "Band");
    // Larger than the grid's thumbnail and twice as wide as high, so the size check below shows
    // both the reduction and the kept proportions. The upper-case extension has to be accepted
    // too.
    writeFile(dir + "/Front.JPG", [] {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        QImage(800, 400, QImage::Format_RGB32).save(&buffer, "JPG");
        return data;
    }());
    writeFile(dir + "/back.png", png(50, 60));
    writeFile(dir + "/notes.txt", "not a picture");
    // An image extension is not enough: these bytes cannot be decoded, and the file has no line in
    // the expected list.
    writeFile(dir + "/broken.jpg", "not a picture either");
    // "Hits" is an album of its own whose folder gets no images, so an image returned for that
    // title could only have come from "Greatest Hits".
    addTrack(home.workDir() + "/Hits/01.flac", "Hits", "Band");

    // The title matches without regard to case, but the artist must match exactly: "band" finds
    // nothing further down.
    const auto options = ArtworkSearchService::findLocalImages(library.db(), "greatest hits", QString("Band"));
    const QString url = QUrl::fromLocalFile(dir).toString();
    EXPECT_EQ(describe(options), QStringList({"Local|Front.JPG|800x400|" + url + "/Front.JPG|" + url + "/Front.JPG",
                                              "Local|back.png|50x60|" + url + "/back.png|" + url + "/back.png"}));
    // 800x400 times 0.45 is 360x180: the longer side ends at 360 and the ratio stays 2:1.
    EXPECT_EQ(options.value(0).thumbnail.size(), QSize(360, 180)) << "the grid's copy";
    EXPECT_NE(options.value(0).id, options.value(1).id);

    // A substring album lends nothing; nor does another artist's album of that title.
    EXPECT_TRUE(ArtworkSearchService::findLocalImages(library.db(), "Hits", QString("Band")).isEmpty());
    EXPECT_TRUE(ArtworkSearchService::findLocalImages(library.db(), "Greatest Hits", QString("band")).isEmpty());
    // Without an artist the title alone decides, so both images come back.
    EXPECT_EQ(ArtworkSearchService::findLocalImages(library.db(), "Greatest Hits", std::nullopt).size(), 2);
}

TEST_F(ArtworkSearchServiceTest, ArchiveListingsAndITunesResultsBecomeOptions) {
    // Each entry is a case of its own. The "small" thumbnail is preferred to "250", and with
    // neither the full image serves as its own thumbnail. The label is the first type, or
    // "Unknown" where there is none. An image address that is not http or https, is not a string
    // or is absent drops the whole entry.
    const QByteArray listing = R"({"images":[
        {"image":"http://caa.test/1.jpg","types":["Front","Booklet"],"thumbnails":{"small":"http://caa.test/1-s.jpg","250":"http://caa.test/1-250.jpg"}},
        {"image":"http://caa.test/2.jpg","types":[],"thumbnails":{"250":"http://caa.test/2-250.jpg"}},
        {"image":"https://caa.test/3.jpg"},
        {"image":"file:///etc/passwd","types":["Front"]},
        {"image":42},
        {}
    ]})";
    EXPECT_EQ(describe(ArtworkSearchService::parseCoverArtArchiveListing(listing)),
              QStringList({"Cover Art Archive|Front|-|http://caa.test/1-s.jpg|http://caa.test/1.jpg",
                           "Cover Art Archive|Unknown|-|http://caa.test/2-250.jpg|http://caa.test/2.jpg",
                           "Cover Art Archive|Unknown|-|https://caa.test/3.jpg|https://caa.test/3.jpg"}));
    EXPECT_TRUE(ArtworkSearchService::parseCoverArtArchiveListing("<html/>").isEmpty());

    HttpResponse response;
    // The size in the address is replaced wherever it occurs, in the folder as well as the file
    // name: 100x100 becomes 300x300 for the thumbnail and 1000x1000 for the full image. Unlike an
    // archive entry, a result with a file: address stays in the list, only without URLs, while one
    // with no artwork address is dropped.
    response.body = R"({"results":[
        {"artworkUrl100":"https://it.test/a/100x100/100x100bb.jpg","collectionName":"Album","artistName":"Band"},
        {"artworkUrl100":"https://it.test/b/100x100bb.jpg"},
        {"artworkUrl100":"file:///x/100x100.jpg","collectionName":"Local"},
        {"collectionName":"No artwork"}
    ]})";
    const auto [options, failed] = ArtworkSearchService::parseITunesResults(response);
    EXPECT_FALSE(failed);
    EXPECT_EQ(describe(options),
              QStringList({"iTunes|Album \u2014 Band|1000x1000|https://it.test/a/300x300/300x300bb.jpg|"
                           "https://it.test/a/1000x1000/1000x1000bb.jpg",
                           "iTunes|Unknown \u2014 |1000x1000|https://it.test/b/300x300bb.jpg|https://it.test/b/1000x1000bb.jpg",
                           "iTunes|Local \u2014 |1000x1000||"}));
    EXPECT_TRUE(ArtworkSearchService::parseITunesResults(Result<HttpResponse>::failure("offline")).second);
}

TEST_F(ArtworkSearchServiceTest, ASearchAsksAllThreeSourcesAndFlagsATransportFailure) {
    const QString dir = home.workDir() + "/Shelf";
    // The ampersand would end the query parameter early if it were sent unescaped, so reading the
    // term back whole from the request shows that it was encoded.
    addTrack(dir + "/01.flac", "Shelf", "Simon & Garfunkel");
    writeFile(dir + "/cover.png", png(40, 40));
    // The release id in this answer becomes part of the archive path, so that source costs two
    // requests, one after the other. With the iTunes request that makes the three counted below.
    answer("/mb/ws/2/release/", R"({"releases":[{"id":"rel-9"}]})");
    answer("/caa/release/rel-9", R"({"images":[{"image":")" + server.baseUrl().toUtf8() + R"(/img/9.jpg","types":["Front"]}]})");
    answer("/itunes/search", R"({"results":[{"artworkUrl100":"http://it.test/100x100.jpg","collectionName":"Shelf","artistName":"S&G"}]})");
    ArtworkSearchService service(library.db(), *spacer);

    Found found = search(service, "Shelf", QString("Simon & Garfunkel"));
    EXPECT_FALSE(found.failed);
    QStringList sources;
    for (const auto& o : found.options) {
        sources << rawValue(o.source);
    }
    // The order in which the sources contribute is not part of the check. Capitals sort before
    // small letters, which puts "iTunes" last.
    std::sort(sources.begin(), sources.end());
    EXPECT_EQ(sources, QStringList({"Cover Art Archive", "Local", "iTunes"}));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3);
    for (const auto& r : requests) {
        if (r.path() == "/itunes/search") {
            EXPECT_EQ(r.query("term"), "Simon & Garfunkel Shelf");
            EXPECT_EQ(r.query("entity"), "album");
            EXPECT_EQ(r.query("limit"), "10");
        } else if (r.path() == "/mb/ws/2/release/") {
            EXPECT_EQ(r.query("query"), R"(release:"Shelf" AND artist:"Simon & Garfunkel")");
        }
    }

    // Offline: the local options come back, flagged.
    server.stop();
    found = search(service, "Shelf", QString("Simon & Garfunkel"));
    EXPECT_TRUE(found.failed);
    EXPECT_EQ(describe(found.options).size(), 1);
    EXPECT_EQ(found.options.value(0).source, ArtworkSource::localFolder);
}

TEST_F(ArtworkSearchServiceTest, PickerSearchesKeepTheProgramsMusicBrainzSpacing) {
    answer("/mb/ws/2/release/", R"({"releases":[]})");
    answer("/itunes/search", R"({"results":[]})");
    int done = 0;
    for (const char* title : {"One", "Two", "Three"}) {
        // Three album loads and the picker search below use the same spacer. Only because that
        // instance is shared can the fourth release request be held back behind the other three.
        manager->loadAlbumArtwork(title, QString("A"), [&](const auto&) { ++done; });
    }
    ArtworkSearchService service(library.db(), *spacer);
    service.search("Four", QString("A"), [&](const auto&, bool) { ++done; });
    ASSERT_TRUE(Polling::until([&] { return done == 4; }, 15000));
    QList<qint64> times;
    for (const auto& r : server.requests()) {
        if (r.path() == "/mb/ws/2/release/") {
            times << r.arrivalMs;
        }
    }
    ASSERT_EQ(times.size(), 4);
    // Sorting makes each difference one between neighbours in time, so none can be negative.
    std::sort(times.begin(), times.end());
    for (int i = 1; i < times.size(); ++i) {
        // Starts are a second apart; what reaches the stand-in server carries the HTTP thread's and
        // its own event loop's delays, which a busy machine stretches to tens of milliseconds.
        EXPECT_GE(times[i] - times[i - 1], 900) << i;
        // The upper bound shows that no slot is wasted: a skipped turn would leave a gap of about
        // 2000 ms.
        EXPECT_LT(times[i] - times[i - 1], 1600) << i;
    }
}
