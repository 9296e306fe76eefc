/*
 * Checks the fingerprint service in layers: ranking recording objects, unpacking a lookup reply,
 * and the whole way from an audio file to a POST request. The lookup fixture points the
 * configuration at a local server and waits for the callback, so a test can compare both the
 * results and the bytes that were sent. Each test there writes its configuration with `configure`
 * before a lookup, since SetUp only makes the folder. The last two tests take the external fpcalc
 * program as the reference for the fingerprint and are skipped where it is not installed.
 */
#include "metadata/AudioFingerprintService.h"

#include "platform/HttpClient.h"
#include "support/AudioFixtures.h"
#include "support/LocalHttpServer.h"
#include "support/Polling.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using AudioFixtures::Format;

namespace {

// Text that does not parse gives an empty object, not an error, so a slip in a literal shows up as
// missing fields.
QJsonObject json(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

LocalHttpServer::Response answer(int status, const QByteArray& body) {
    LocalHttpServer::Response response;
    response.status = status;
    response.body = body;
    return response;
}

QStringList titles(const QList<IdentifyResult>& results) {
    QStringList list;
    for (const IdentifyResult& r : results)
        list << QString("%1|%2|%3|%4").arg(r.title, r.artist, r.album, QString::number(r.confidence, 'g', 3));
    return list;
}

TEST(AudioFingerprintServiceTest, ParseRecordingsRanksCollapsesAndCuts) {
    // A recording gives one result per release group, so "Song" appears with both "Hits" and
    // "Own", under the first of its artists. The lower-case "song" by "a" on "OWN" collapses into
    // the better-scored "Own". A recording without groups stays, with an empty album and a
    // substitute artist, while one without a title is dropped although its 99 is the highest
    // score.
    const auto results = AudioFingerprintService::parseRecordings({
        json(R"({"title":"Song","score":80,"artists":[{"name":"A"},{"name":"B"}],
                 "releasegroups":[{"title":"Hits","secondarytypes":["Compilation"],"artists":[{"name":"VA"}]},
                                  {"title":"Own","releases":[
                                      {"date":{"year":2003},"mediums":[{"position":1,"tracks":[{"title":"x"}]}]},
                                      {"date":{"year":1999},"mediums":[{"position":2,"tracks":[{"position":5}]}]}]}]})"),
        json(R"({"title":"song","score":60,"artists":[{"name":"a"}],"releasegroups":[{"title":"OWN"}]})"),
        json(R"({"title":"Loose","score":90})"),
        json(R"({"score":99,"artists":[{"name":"No title"}]})"),
    });
    // Scores out of 100 become fractions, and the compilation gets nine tenths of its recording's:
    // 0.8 * 0.9 = 0.72. That ranks it below the artist's own album although it comes first in the
    // input.
    EXPECT_EQ(titles(results),
              (QStringList{"Loose|Unknown Artist||0.9", "Song|A|Own|0.8", "Song|A|Hits|0.72"}));
    ASSERT_EQ(results.size(), 3);
    const IdentifyResult& own = results[1];
    // The earlier release supplies the year, although it is listed second. Track 5 on disc 2
    // belongs to that release as well; the one from 2003 has disc 1 and no track position.
    EXPECT_EQ(own.year, "1999");
    EXPECT_EQ(own.trackNumber, 5);
    EXPECT_EQ(own.discNumber, 2);
    // Taken from the release group's own artist, not from the recording's.
    EXPECT_EQ(results[2].albumArtist, "VA");
    EXPECT_FALSE(results[0].trackNumber);
    EXPECT_TRUE(results[0].album.isEmpty());

    // Scores rise from 50 to 64 in input order, so the sort must come before the cut: the ten kept
    // are 64 down to 55, which are T14 to T5.
    QList<QJsonObject> fifteen;
    for (int n = 0; n < 15; ++n)
        fifteen << QJsonObject{{"title", QString("T%1").arg(n)}, {"score", 50 + n}};
    const auto cut = AudioFingerprintService::parseRecordings(fifteen);
    ASSERT_EQ(cut.size(), 10);
    EXPECT_EQ(cut.first().title, "T14");
    EXPECT_EQ(cut.last().title, "T5");
}

TEST(AudioFingerprintServiceTest, OnlyAnOkAnswerWithRecordingsGivesRecordings) {
    // Each recording takes on the score of the result that holds it, scaled from 0.5 to the 50
    // that parseRecordings works with. The second result has no recordings and adds nothing, but
    // does not spoil the reply.
    const auto ok = AudioFingerprintService::recordingsFrom(
        R"({"status":"ok","results":[{"score":0.5,"recordings":[{"title":"A"},{"title":"B"}]},{"score":0.9}]})");
    ASSERT_TRUE(ok);
    ASSERT_EQ(ok->size(), 2);
    EXPECT_EQ(ok->at(1).value("score").toDouble(), 50.0);
    EXPECT_FALSE(
        AudioFingerprintService::recordingsFrom(R"({"status":"error","results":[{"recordings":[{}]}]})"));
    // An ok reply without a single recording gives no value at all, not an empty list.
    EXPECT_FALSE(AudioFingerprintService::recordingsFrom(R"({"status":"ok","results":[{"score":1}]})"));
    EXPECT_FALSE(AudioFingerprintService::recordingsFrom("not json"));
}

class AudioFingerprintLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.start());
        ASSERT_TRUE(QDir().mkpath(home_.configHome() + "/Velmora"));
    }
    // An empty key leaves its line out altogether. Opening with WriteOnly truncates the file, so a
    // second call replaces the first one's settings. The service is constructed before either
    // call, so it has to pick the settings up when it is used.
    void configure(const QString& key) {
        QFile conf(home_.configHome() + "/Velmora/services.conf");
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write(QString("acoustid.baseUrl = %1\n").arg(server_.baseUrl()).toUtf8());
        if (!key.isEmpty())
            conf.write(QString("acoustid.key = %1\n").arg(key).toUtf8());
    }
    std::optional<QList<IdentifyResult>> identify(const QString& path) {
        // The outer optional says whether the callback has run, the inner one is its answer, where
        // no value means failure. After a timeout the two cases look the same to the caller, but
        // the check below has already failed.
        std::optional<std::optional<QList<IdentifyResult>>> got;
        // The callback may arrive on another thread, so `got` is touched only under this lock, in
        // the polling condition as well.
        std::mutex lock;
        service_.identify(path, [&](std::optional<QList<IdentifyResult>> r) {
            std::lock_guard guard(lock);
            got = std::move(r);
        });
        EXPECT_TRUE(Polling::until(
            [&] {
                std::lock_guard guard(lock);
                return got.has_value();
            },
            60000));
        std::lock_guard guard(lock);
        return got.value_or(std::nullopt);
    }
    // The length is set through the frame count: 20 seconds at 44100 Hz are 882000 frames.
    QString tone(double seconds, int rate = 44100) {
        AudioFixtures::Spec spec;
        spec.format = Format::Flac;
        spec.sampleRate = rate;
        spec.frames = static_cast<std::int64_t>(seconds * rate);
        spec.signal = AudioFixtures::Signal::Sweep;
        QString error;
        const auto path = AudioFixtures::cached(spec, &error);
        EXPECT_TRUE(path) << error.toStdString();
        return path.value_or(QString());
    }

    // Members are destroyed from the last to the first, so the service goes before the server and
    // the home folder it works with.
    TempHome home_;
    LocalHttpServer server_;
    AudioFingerprintService service_{HttpClient::shared()};
};

TEST_F(AudioFingerprintLookupTest, SendsTheExactBodyAndKeepsTheKeyOutOfTheResults) {
    configure("Ab3dE6gH9j");
    server_.setResponse("POST", "/v2/lookup",
                        answer(200, R"({"status":"ok","results":[{"score":0.95,"recordings":[{"title":"Found",
                                 "artists":[{"name":"Someone"}]}]}]})"));
    // A length with a fraction shows that the duration is cut, not rounded: 243.9 is sent as 243.
    const QString file = tone(243.9);
    EXPECT_FALSE(service_.unavailableReason());
    const auto results = identify(file);
    ASSERT_TRUE(results);
    EXPECT_EQ(titles(*results), QStringList{"Found|Someone||0.95"});
    ASSERT_EQ(server_.requests().size(), 1);
    const LocalHttpServer::Request sent = server_.requests().first();
    // The fingerprint is worked out a second time from the same file, so the body can be compared
    // byte for byte, the order of its fields included.
    const auto print = AudioFingerprintService::fingerprint(file);
    ASSERT_TRUE(print) << print.errorMessage().toStdString();
    EXPECT_EQ(sent.body,
              "client=Ab3dE6gH9j&duration=243&meta=recordings+releasegroups+releases+tracks+compress"
              "&fingerprint=" +
                  print->text.toUtf8());
    EXPECT_EQ(sent.headers.value("content-type"), "application/x-www-form-urlencoded");
}

TEST_F(AudioFingerprintLookupTest, FailuresGiveNothingAndAMissingKeySendsNothing) {
    const QString file = tone(20);
    configure({});
    ASSERT_TRUE(service_.unavailableReason());
    // The user is told which key, in which file (from the home folder on), and where to get one.
    const QString reason = *service_.unavailableReason();
    EXPECT_TRUE(reason.contains("\"acoustid.key = "));
    // Cutting as many characters as the home path has leaves the rest from its slash on, and "~"
    // takes the place of the part removed.
    const QString shown = "~" + home_.configHome().mid(home_.path().size()) + "/Velmora/services.conf";
    EXPECT_TRUE(reason.contains(" " + shown + " ")) << reason.toStdString();
    EXPECT_TRUE(reason.contains("https://acoustid.org/new-application"));
    EXPECT_FALSE(identify(file));
    EXPECT_TRUE(server_.requests().isEmpty());

    configure("Ab3dE6gH9j");
    QFile junk(home_.workDir() + "/junk.flac");
    ASSERT_TRUE(QDir().mkpath(home_.workDir()));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    EXPECT_FALSE(identify(junk.fileName()));
    EXPECT_TRUE(server_.requests().isEmpty()) << "an undecodable file sends no request";

    // The body is a complete ok reply with a recording, so the status 401 alone must be what turns
    // it down.
    server_.setResponse(
        "POST", "/v2/lookup",
        answer(401, R"({"status":"ok","results":[{"score":1,"recordings":[{"title":"X"}]}]})"));
    EXPECT_FALSE(identify(file)) << "a refusal is no answer, whatever its body";
    server_.setResponse("POST", "/v2/lookup",
                        answer(200, R"({"status":"error","error":{"message":"invalid key"}})"));
    EXPECT_FALSE(identify(file));
    // The server's count covers the whole test: the attempts without a key and with the
    // undecodable file added nothing, and the two replies above account for both.
    EXPECT_EQ(server_.requests().size(), 2);
}

// fpcalc feeds Chromaprint the file's own channels and rate for the first 120 s; so must we.
TEST_F(AudioFingerprintLookupTest, TheFingerprintIsFpcalcsForTheSameExcerpt) {
    if (!AudioFixtures::haveProgram("fpcalc"))
        GTEST_SKIP() << "fpcalc is not installed";
    AudioFixtures::Spec spec;
    spec.format = Format::Flac;
    // At 150 seconds the file is longer than the 120 second excerpt, so reading too much of it
    // would change the fingerprint.
    spec.frames = 150 * 44100;
    spec.signal = AudioFixtures::Signal::Sweep;
    spec.channels = 2;
    QString error;
    const auto stereo = AudioFixtures::cached(spec, &error);
    ASSERT_TRUE(stereo) << error.toStdString();
    // The sweep is the same on both channels: a noise second channel makes them differ.
    const QString mixed = home_.workDir() + "/mixed.flac";
    ASSERT_TRUE(QDir().mkpath(home_.workDir()));
    // The merge puts the sweep on channels 1 and 2 and the noise on channel 3. Keeping 1 and 3
    // gives a stereo file with the sweep on one side and the noise on the other.
    ASSERT_EQ(AudioFixtures::run("sox", {"-M", *stereo, *AudioFixtures::cached([] {
                                             AudioFixtures::Spec noise;
                                             noise.format = Format::Flac;
                                             noise.frames = 150 * 44100;
                                             noise.channels = 1;
                                             noise.signal = AudioFixtures::Signal::Noise;
                                             return noise;
                                         }()),
                                         "-b", "16", mixed, "remix", "1", "3"}),
              0);
    QString out;
    ASSERT_EQ(AudioFixtures::run("fpcalc", {"-length", "120", mixed}, &out), 0) << out.toStdString();
    QString expected;
    // The program prints one KEY=value pair per line, and "FINGERPRINT=" is 12 characters long.
    for (const QString& line : out.split('\n'))
        if (line.startsWith("FINGERPRINT="))
            expected = line.mid(12).trimmed();
    const auto print = AudioFingerprintService::fingerprint(mixed);
    ASSERT_TRUE(print) << print.errorMessage().toStdString();
    // The duration is that of the whole file, not of the 120 seconds that were fingerprinted.
    EXPECT_EQ(print->duration, 150);
    EXPECT_EQ(print->text, expected);
}

// With -raw the fingerprint comes as comma-separated numbers instead of compressed text, so two
// excerpts can be compared item by item and by length.
std::vector<std::uint32_t> fpcalcRaw(const QString& file, int seconds) {
    QString out;
    EXPECT_EQ(AudioFixtures::run("fpcalc", {"-raw", "-length", QString::number(seconds), file}, &out), 0)
        << out.toStdString();
    std::vector<std::uint32_t> items;
    for (const QString& line : out.split('\n'))
        if (line.startsWith("FINGERPRINT="))
            for (const QString& item : line.mid(12).trimmed().split(',', Qt::SkipEmptyParts))
                items.push_back(item.toUInt());
    return items;
}

// The excerpt is counted in source frames as if at 44.1 kHz: at 48 kHz it ends at 110.25 s, a quarter
// second past what fpcalc -length 110 takes and short of 111 s.
TEST_F(AudioFingerprintLookupTest, At48kHzTheExcerptStopsAt110AndAQuarterSeconds) {
    if (!AudioFixtures::haveProgram("fpcalc"))
        GTEST_SKIP() << "fpcalc is not installed";
    // 120 seconds at 44.1 kHz are 5292000 frames, and 5292000 / 48000 = 110.25 seconds at this
    // rate.
    const QString file = tone(150, 48000);
    const auto print = AudioFingerprintService::fingerprint(file);
    ASSERT_TRUE(print) << print.errorMessage().toStdString();
    const std::vector<std::uint32_t> upTo110 = fpcalcRaw(file, 110), upTo111 = fpcalcRaw(file, 111);
    // Stops the test if the program gave no usable output. It also keeps the subtraction of 2
    // below from wrapping round, since sizes are unsigned.
    ASSERT_GT(upTo110.size(), 100u);
    EXPECT_GT(print->raw.size(), upTo110.size());
    EXPECT_LT(print->raw.size(), upTo111.size());
    // The last items of a shorter excerpt are made from its cut-off end; all before them agree.
    const size_t common = upTo110.size() - 2;
    EXPECT_TRUE(std::equal(upTo110.begin(), upTo110.begin() + common, print->raw.begin()));
    EXPECT_EQ(print->duration, 150);
}

} // namespace
