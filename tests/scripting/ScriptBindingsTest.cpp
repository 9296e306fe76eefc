/*
 * Runs small JavaScript files in the scripting engine and compares what they log, as
 * "name|level|text", with the state of the library, the player, the playlists and the effects. The
 * scripts are written before start(), and a posted notification then sets off the handler that
 * does the work. Reads are answered inside the handler, but commands to the player land later on
 * the main queue, so the tests poll for their effect before they go on.
 */
#include "ScriptingEngineFixture.h"

#include "database/PlaylistDAO.h"

#include <QElapsedTimer>

#include <thread>

using ScriptBindingsTest = ScriptingEngineFixture;

namespace {

// A script that logs the value of each expression whenever the queue changes.
QByteArray probe(const QStringList& expressions) {
    // The @name line gives the "Probe" that starts the logged lines. Each expression has its own
    // console.log, so in a single delivery got[i] belongs to expressions[i].
    QByteArray text = "// @name Probe\nvelmora.on('queueChanged', function() {\n";
    for (const QString& e : expressions)
        text += "    console.log(" + e.toUtf8() + ");\n";
    return text + "});\n";
}

} // namespace

TEST_F(ScriptBindingsTest, TrackAndAlbumObjectsCarryOnlyWhatIsKnown) {
    // This track has no artist, album, genre, track number or year, and those keys must be missing
    // from its object altogether, not present with an empty value.
    const std::int64_t bare = library.addTrack("bare", "Bare");
    AudioMetadata full = TestLibrary::metadata("full", "Full");
    full.artist = "Ann";
    full.album = "Debut";
    full.genre = "Jazz";
    full.trackNumber = 3;
    full.year = 1999;
    const std::int64_t known = library.addTrack(full);
    // The inner arg() puts the id into the call before the call goes into this text, so id 7 gives
    // Object.keys(velmora.library.getTrack(7)).sort().join(). Sorting makes the check independent
    // of the order in which the binding adds keys.
    const QString keys = "Object.keys(%1).sort().join()";
    writeScript("probe.js", probe({keys.arg(QString("velmora.library.getTrack(%1)").arg(bare)),
                                   keys.arg(QString("velmora.library.getTrack(%1)").arg(known)),
                                   QString("JSON.stringify(velmora.library.getTrack(%1))").arg(known),
                                   "velmora.library.getTrack(999999) === undefined",
                                   "velmora.library.getTrack(1.5) === undefined",
                                   "velmora.library.getAlbum(999999) === undefined",
                                   "keys(velmora.library.searchAlbums('Deb')[0])",
                                   "JSON.stringify(velmora.library.searchArtists('An'))"}));
    // `keys` for the album line: defined at top level of the same script.
    QFile file(scriptsFolder() + "/probe.js");
    // Append keeps the probe already written. The function may stand after the handler that calls
    // it, because the handler runs only once the whole script has been evaluated.
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("function keys(o) { return Object.keys(o).sort().join(); }\n");
    file.close();
    start();
    post(Notifications::queueDidChange);
    const QStringList got = lines();
    // Fatal, because the indexing below needs all eight lines.
    ASSERT_EQ(got.size(), 8) << got.join("\n").toStdString();
    EXPECT_EQ(got[0], "Probe|log|duration,filePath,id,isFavorite,playCount,title");
    EXPECT_EQ(
        got[1],
        "Probe|log|album,artist,duration,filePath,genre,id,isFavorite,playCount,title,trackNumber,year");
    // JSON.stringify keeps the object's own key order, so this also fixes that order. A false
    // isFavorite and a playCount of 0 are known values and are written out.
    EXPECT_EQ(
        got[2],
        QString("Probe|log|{\"album\":\"Debut\",\"artist\":\"Ann\",\"duration\":180.5,\"filePath\":"
                "\"/music/full.flac\",\"genre\":\"Jazz\",\"id\":%1,\"isFavorite\":false,\"playCount\":0,"
                "\"title\":\"Full\",\"trackNumber\":3,\"year\":1999}")
            .arg(known));
    EXPECT_EQ(got[3], "Probe|log|true");
    EXPECT_EQ(got[4], "Probe|log|true");
    EXPECT_EQ(got[5], "Probe|log|true");
    EXPECT_EQ(got[6], "Probe|log|artist,id,title,trackCount,year");
    // The counts are the library statistics', refreshed by a scan.
    EXPECT_TRUE(got[7].startsWith("Probe|log|[{\"albumCount\":")) << got[7].toStdString();
    EXPECT_TRUE(got[7].contains("\"name\":\"Ann\",\"trackCount\":")) << got[7].toStdString();
}

TEST_F(ScriptBindingsTest, ABlankTrackSearchIsTheWholeLibraryInAlbumOrder) {
    for (int i = 0; i < 130; ++i) {
        AudioMetadata m = TestLibrary::metadata(QString("t%1").arg(i), QString("Song %1").arg(i));
        // Album names run against the order of insertion: t0 is in "Album 129" and t129 in "Album
        // 000", so a result in id order would fail. Padding to three digits makes text order agree
        // with number order.
        m.album = QString("Album %1").arg(129 - i, 3, 10, QChar('0'));
        library.addTrack(m);
    }
    // All 130 titles match "Song", yet that search returns 100, while a blank one, empty or only
    // spaces, returns the full 130.
    writeScript(
        "probe.js",
        probe({"velmora.library.searchTracks('  ').map(function(t) { return t.id; }).join()",
               "velmora.library.searchTracks('').length", "velmora.library.searchTracks('Song').length",
               "velmora.library.searchTracks(' Song 12 ').length"}));
    start();
    post(Notifications::queueDidChange);
    QStringList ids;
    for (const Track& t : TrackDAO(library.db()).getAllTracks(std::nullopt, 0, TrackSortOrder::album)) {
        ids << QString::number(t.id);
    }
    ASSERT_EQ(ids.size(), 130);
    // The last count comes from the DAO, given the same untrimmed text and a limit of 100, so the
    // binding is held to the DAO's own answer and not to a fixed number.
    EXPECT_EQ(
        lines(),
        QStringList(
            {"Probe|log|" + ids.join(","), "Probe|log|130", "Probe|log|100",
             "Probe|log|" + QString::number(TrackDAO(library.db()).searchTracks(" Song 12 ", 100).size())}));
}

TEST_F(ScriptBindingsTest, ThePlayerReadsItsStateAndTakesCommandsThroughTheMainQueue) {
    // The handlers set each other off: playback starting makes the script pause, and the pause
    // makes it set the volume to -1. The two volumes out of range show the clamping, as 2 arrives
    // as 1.0 and -1 as 0.0.
    writeScript("probe.js", R"(// @name Player
velmora.on('queueChanged', function() {
    var p = velmora.player;
    console.log(typeof p.currentTrack, p.position, p.isPlaying, p.getIsPlaying());
    p.volume = 2;
});
velmora.on('trackChanged', function(t) {
    console.log('track', t && t.title, velmora.player.currentTrack && velmora.player.currentTrack.title);
});
velmora.on('playbackStarted', function() { console.log('started'); velmora.player.pause(); });
velmora.on('playbackPaused', function() { console.log('paused', velmora.player.isPlaying); velmora.player.volume = -1; });
)");
    start();
    post(Notifications::queueDidChange);
    EXPECT_EQ(lines(), QStringList({"Player|log|undefined 0 false false"}));
    // Waiting here lets the volume from the first delivery land before the track starts.
    ASSERT_TRUE(Polling::until([&] { return player().volume() == 1.0f; }));

    console.clear();
    const Track track = addTrack("Tune");
    player().playTrack(track);
    ASSERT_TRUE(Polling::until([&] { return player().playbackState() == PlaybackState::paused; }));
    // The script sets -1 in its paused handler, after that handler's log call, so a volume of 0
    // shows that the handler got that far.
    ASSERT_TRUE(Polling::until([&] { return player().volume() == 0.0f; }));
    drain();
    const QStringList got = lines();
    // Looked up one by one, since other deliveries may log lines in between.
    EXPECT_TRUE(got.contains("Player|log|track Tune Tune")) << got.join("\n").toStdString();
    EXPECT_TRUE(got.contains("Player|log|started"));
    EXPECT_TRUE(got.contains("Player|log|paused false"));
}

TEST_F(ScriptBindingsTest, AVolumeReadRightAfterItIsSetIsTheNewOne) {
    // Rounding to two decimals hides float error: 0.4 kept as a float reads back as about
    // 0.400000006.
    writeScript("probe.js", R"(// @name Volume
velmora.on('queueChanged', function() {
    var p = velmora.player, seen = [];
    function read(v) { seen.push(Math.round(v * 100) / 100); }
    p.setVolume(0.4); read(p.volume);
    p.volume = 2; read(p.volume);
    p.volume = -1; read(p.getVolume());
    p.setVolume(0.25); read(p.volume); read(p.volume);
    console.log(seen.join());
});
velmora.on('libraryUpdated', function() { console.log(Math.round(velmora.player.volume * 100) / 100); });
)");
    start();
    post(Notifications::queueDidChange);
    // All of these reads happen within one handler. They already show the clamped values, 2 as 1
    // and -1 as 0, and the doubled last read shows that reading does not use the value up.
    EXPECT_EQ(lines(), QStringList({"Volume|log|0.4,1,0,0.25,0.25"}));
    // 0.25 is the last of the four volumes set. Without this wait, one of them could land after
    // the 0.5 below and overwrite it.
    ASSERT_TRUE(Polling::until([&] { return player().volume() == 0.25f; }));
    settle();
    player().setVolume(0.5f); // a change from elsewhere, once the script's have landed
    settle();
    console.clear();
    post(Notifications::libraryDidUpdate);
    // The script's own 0.25 must not hide the newer value.
    EXPECT_EQ(lines(), QStringList({"Volume|log|0.5"}));
}

TEST_F(ScriptBindingsTest, ReadersStaySafeWhilePlayersComeAndGo) {
    // The readers copy the player under its lock; players retired meanwhile must not be touched.
    writeScript("probe.js", R"(// @name Reader
velmora.on('queueChanged', function() {
    var sum = 0;
    for (var i = 0; i < 3000; i++) {
        sum += velmora.player.position;
        var t = velmora.player.currentTrack;
        if (t) sum += t.duration * 0;
    }
    console.log(sum >= 0);
});
)");
    start();
    const Track a = addTrack("A");
    const Track b = addTrack("B");
    // Playing and stopping go on while the script makes its 3000 reads per delivery. The tracks
    // alternate, b first, so the current track keeps changing under the reader.
    for (int i = 0; i < 6; ++i) {
        NotificationCenter::defaultCenter().post(Notifications::queueDidChange);
        player().playTrack(i % 2 ? a : b);
        Polling::runFor(40);
        player().stop();
        Polling::runFor(40);
    }
    // The player's own queue changes add deliveries of their own.
    ASSERT_TRUE(Polling::until([&] { return lines().size() >= 6; }, 20000))
        << lines().join("\n").toStdString();
    player().stop();
    settle();
    drain();
    // Every line has to be true. If a position were NaN, or a track had no duration, the sum would
    // become NaN, and NaN >= 0 is false.
    EXPECT_EQ(lines().count("Reader|log|true"), lines().size());
}

TEST_F(ScriptBindingsTest, PlaylistEditsGoThroughTheServiceAndAnnounceTheirChanges) {
    const std::int64_t track = library.addTrack("one", "One");
    // TRACK stands for the id and is filled in below. The first handler creates two lists whose
    // names differ only in case; the second adds the same track twice, then 0.5, which is no track
    // id, before it removes the track and deletes the list.
    writeScript("probe.js", R"(// @name Lists
velmora.on('queueChanged', function() { velmora.playlists.create('Mix'); velmora.playlists.create('mix'); });
velmora.on('libraryUpdated', function() {
    var mix = velmora.playlists.list()[0];
    velmora.playlists.addTrack(mix.id, TRACK);
    velmora.playlists.addTrack(mix.id, TRACK);
    velmora.playlists.addTrack(mix.id, 0.5);
    console.log(JSON.stringify(velmora.playlists.list()), velmora.playlists.getTracks(mix.id).length);
    velmora.playlists.removeTrack(mix.id, TRACK);
    console.log(velmora.playlists.getTracks(mix.id).length);
    velmora.playlists['delete'](mix.id);
});
)"_qba.replace("TRACK", QByteArray::number(track)));
    start();
    QObject owner;
    QList<QVariantMap> notices;
    NotificationCenter::defaultCenter().addObserver(&owner, Notifications::playlistContentChanged,
                                                    [&](const Notification& n) { notices << n.userInfo; });
    post(Notifications::queueDidChange);
    PlaylistDAO dao(library.db());
    ASSERT_TRUE(Polling::until([&] { return dao.getAllPlaylists().size() == 1; }));
    // The poll above can succeed after the first create alone. The empty job returns once the jobs
    // queued before it have run, so a second list would show up in the count below.
    playlists.playlistQueue().sync([] {});
    drain();
    ASSERT_EQ(dao.getAllPlaylists().size(), 1); // the second name differs only in case
    const std::int64_t id = dao.getAllPlaylists()[0].id;
    post(Notifications::libraryDidUpdate);
    // The handler sees its own edits at once: one track after the three adds, none after the
    // removal.
    EXPECT_EQ(lines(),
              QStringList({QString("Lists|log|[{\"id\":%1,\"name\":\"Mix\",\"trackCount\":1}] 1").arg(id),
                           "Lists|log|0"}));
    ASSERT_TRUE(Polling::until([&] { return dao.getAllPlaylists().isEmpty(); }));
    const QVariantMap expected{{"playlistId", QVariant::fromValue(id)}};
    // Five calls were made on the list, but the repeated add and the 0.5 left its contents as they
    // were.
    ASSERT_EQ(notices.size(), 3);
    for (const QVariantMap& notice : notices) {
        EXPECT_EQ(notice.value("playlistId").toLongLong(), id);
        EXPECT_EQ(notice.keys(), QStringList({"playlistId"}));
    }
}

TEST_F(ScriptBindingsTest, TheEffectsObjectAnswersWithoutThrowing) {
    // No plug-in is loaded, so the chain is eight nulls and a parameter reads 0. The last call
    // passes an object and a number where a label and a type belong. An exception would end the
    // handler there, and the lines after it would be missing.
    writeScript(
        "probe.js",
        probe({"JSON.stringify(velmora.effects.chain())", "velmora.effects.bypass(0, true) === undefined",
               "velmora.effects.setParameter(0, 1, 0.5) === undefined", "velmora.effects.getParameter(0, 1)",
               "velmora.effects.getParameter(-1, NaN)",
               "velmora.effects.loadPreset(0, 'Fast', 'factory') === undefined",
               "velmora.effects.loadPreset(0, {}, 42) === undefined"}));
    start();
    post(Notifications::queueDidChange);
    EXPECT_EQ(lines(), QStringList({"Probe|log|[null,null,null,null,null,null,null,null]", "Probe|log|true",
                                    "Probe|log|true", "Probe|log|0", "Probe|log|0", "Probe|log|true",
                                    "Probe|log|true"}));
    EXPECT_EQ(script("Probe")->status, ScriptStatus::idle());
}
