// The remote-control page in headless Chromium against the built program, which plays three files
// into a private null sink with remote control on; what the player does is watched through MPRIS
// with playerctl, never through the page's own API.
#include "platform/Keychain.h"
#include "remote/RemoteAuthToken.h"
#include "support/AudioFixtures.h"
#include "support/LocalHttpServer.h"
#include "support/Playerctl.h"
#include "support/Polling.h"
#include "support/PrivateNullSink.h"
#include "support/SandboxEnvironment.h"
#include "support/SinkRecorder.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointF>
#include <QProcess>
#include <QRectF>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Written to the preferences in SetUp and given to the page by the tests, so both sides must use
// this one value.
const QString kToken = QStringLiteral("7d1f0c2b9a8e4f6d5c3b2a1908f7e6d5");
// Markup as a track title: if the page inserted it as HTML, there would be one more img element,
// and its failed load would open a dialog. The phone test checks for both.
const QString kHostileTitle = QStringLiteral("<img src=x onerror=alert(1)>");

// The player and the browser run in other processes, so their effects are polled for, up to ms
// milliseconds.
bool waitForProgram(const std::function<bool()>& done, int ms) {
    return Polling::until(done, ms, 50);
}

// Port 0 lets the system choose a free port. The probe closes on return, which leaves the number
// for the program to listen on.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The Python driver of the browser: one JSON command a line, one JSON answer a line.
class Browser {
public:
    bool start(const QString& profile) {
        // Only stderr is passed through to the test's output; stdout carries the answers that
        // run() reads.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start("python3", {QStringLiteral(VELMORA_PAGE_DRIVER), "chromium", profile});
        return process_.waitForStarted(10000);
    }
    // Asks the driver to quit first, so it can close the browser itself, and kills it only after
    // 15 seconds. The last wait lets the process end before its QProcess is destroyed.
    ~Browser() {
        if (process_.state() != QProcess::NotRunning) {
            process_.write("{\"cmd\":\"quit\"}\n");
            if (!process_.waitForFinished(15000)) {
                process_.kill();
                process_.waitForFinished();
            }
        }
    }
    // Sends one command and blocks until its answer, so commands never overlap. An answer marked
    // as failed is recorded as a test failure, but its value is still returned; a driver that
    // stays silent for 60 seconds gives a null value, which callers read as "", 0 or false.
    QJsonValue run(const QJsonObject& command) {
        // Compact JSON has no line breaks of its own, so the added one marks the end of the
        // command.
        process_.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + "\n");
        // Output can arrive in pieces, so readyRead alone does not mean that a whole answer is
        // there.
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(60000)) {
                ADD_FAILURE() << "the browser driver did not answer";
                return {};
            }
        }
        const QJsonObject answer = QJsonDocument::fromJson(process_.readLine()).object();
        EXPECT_TRUE(answer.value("ok").toBool()) << answer.value("error").toString().toStdString();
        return answer.value("value");
    }
    QJsonValue eval(const QString& expression) { return run({{"cmd", "eval"}, {"expr", expression}}); }
    void open(const QString& url) { run({{"cmd", "open"}, {"url", url}, {"width", 390}, {"height", 844}}); }
    // The element's box in viewport coordinates, measured at the time of the call; a box taken
    // before the layout changes is stale. The selector goes between single quotes in the script,
    // so it must not contain one.
    QRectF rect(const QString& selector) {
        const QJsonObject r =
            eval("(() => { const r = document.querySelector('" + selector +
                 "').getBoundingClientRect(); return {x: r.x, y: r.y, w: r.width, h: r.height}; })()")
                .toObject();
        return {r.value("x").toDouble(), r.value("y").toDouble(), r.value("w").toDouble(), r.value("h").toDouble()};
    }
    struct MouseEvent {
        const char* kind;
        double x, y;
    };
    void mouse(const QList<MouseEvent>& events) {
        QJsonArray list;
        for (const MouseEvent& e : events) {
            list.append(QJsonArray{e.kind, e.x, e.y});
        }
        run({{"cmd", "mouse"}, {"events", list}});
    }
    // Presses and releases at the middle of the element instead of calling its click() in script,
    // so an element that is hidden or covered does not pass for one a finger could reach.
    void click(const QString& selector) {
        const QPointF c = rect(selector).center();
        mouse({{"mousePressed", c.x(), c.y()}, {"mouseReleased", c.x(), c.y()}});
    }
    // Compares the whole textContent, spaces included, and asks the page again on each poll.
    bool textBecomes(const QString& selector, const QString& text, int ms = 10000) {
        return waitForProgram(
            [&] { return eval("document.querySelector('" + selector + "').textContent").toString() == text; }, ms);
    }

private:
    QProcess process_;
};

class RemoteControlPageIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here leaves out the test body, but TearDown still runs, so it has to cope with a
        // program that was never started.
        if (!QDBusConnection::sessionBus().isConnected() || !havePlayerctl() || !SinkRecorder::serverAvailable() ||
            !AudioFixtures::haveProgram("chromium")) {
            GTEST_SKIP() << "needs the session bus, playerctl, the sound server and chromium";
        }
        ASSERT_TRUE(sink.load());
        for (const char* sub : {"home", "config/Velmora", "data", "cache", "runtime", "music", "browser"}) {
            ASSERT_TRUE(QDir().mkpath(sandbox.filePath(sub)));
        }
        // The XDG base directory rules ask for a runtime directory that only its owner can enter.
        QFile::setPermissions(sandbox.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        tone("1-First", 440, "Open Road");
        tone("2-Second", 550, "Second Wind");
        tone("3-Third", 660, kHostileTitle);
        // Chosen before the preferences are written, because the program learns its port from
        // them.
        port = freePort();
        // The program's own keychain item (another run may have left one) goes, so that the token
        // an earlier version kept in the preferences is the one taken.
        Keychain().remove(RemoteAuthToken::keychainService, RemoteAuthToken::keychainAccount);
        // The token an earlier version kept in the preferences: the program moves it into the keychain.
        QFile preferences(sandbox.filePath("config/Velmora/preferences.json"));
        ASSERT_TRUE(preferences.open(QIODevice::WriteOnly));
        // The write is buffered; the file is flushed and closed when it goes out of scope at the
        // end of SetUp, before launch() starts the program.
        preferences.write(QJsonDocument(QJsonObject{{"remoteControlEnabled", true},
                                                    {"remoteControlPort", port},
                                                    {"remoteControlToken", kToken}})
                              .toJson());
    }

    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            // Asks the program to end and kills it after 10 seconds. It must be gone before the
            // members are destroyed, since it still uses the sandbox folder and the sink.
            program.terminate();
            if (!program.waitForFinished(10000)) {
                program.kill();
                program.waitForFinished();
            }
        }
    }

    void tone(const QString& name, double frequency, const QString& title) {
        AudioFixtures::Spec spec;
        // Sixty seconds at 44100 frames a second. The seek step relies on this length, and a track
        // does not run out during the short waits of a test.
        spec.frames = 60 * 44100;
        spec.frequency = frequency;
        spec.tags = {{"TITLE", title}, {"ARTIST", "Night Owls"}, {"ALBUM", "Highways"}};
        QString error;
        ASSERT_TRUE(AudioFixtures::make(spec, sandbox.filePath("music"), name, &error)) << error.toStdString();
    }

    // Starts the program and returns once the first track is playing, so a test begins from a
    // known state: "Open Road", playing, with two more entries after it.
    void launch() {
        QProcessEnvironment env = sandboxEnvironment(sandbox.path());
        // Lets the program's windows exist without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // PulseAudio clients take their default sink from this variable, so the tones go to the
        // private sink and not to the speakers.
        env.insert("PULSE_SINK", sink.name());
        program.setProcessEnvironment(env);
        // The files are passed by bare name, so they are found only from this folder.
        program.setWorkingDirectory(sandbox.filePath("music"));
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        // The order of the arguments is the order the tests expect in the queue: next leads to the
        // second file, and the third row is the third file.
        program.start(QStringLiteral(VELMORA_BINARY), {"1-First.flac", "2-Second.flac", "3-Third.flac"});
        ASSERT_TRUE(program.waitForStarted(10000));
        ASSERT_TRUE(waitForProgram([] { return playerctl({"status"}) == "Playing"; }, 60000));
        ASSERT_TRUE(titleBecomes("Open Road"));
    }

    bool titleBecomes(const QString& title, int ms = 20000) {
        return waitForProgram([&] { return playerctl({"metadata", "title"}) == title; }, ms);
    }
    bool statusBecomes(const QString& status, int ms = 10000) {
        return waitForProgram([&] { return playerctl({"status"}) == status; }, ms);
    }
    QString pageURL() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port); }

    PrivateNullSink sink;
    QTemporaryDir sandbox;
    // Declared after the sink and the sandbox, so it is destroyed before them.
    QProcess program;
    quint16 port = 0;
};

TEST_F(RemoteControlPageIntegrationTest, APhoneDrivesThePlayer) {
    launch();
    Browser browser;
    ASSERT_TRUE(browser.start(sandbox.filePath("browser")));
    // A browser does not send the fragment with the request, so the page's own script has to read
    // the token from it.
    browser.open(pageURL() + "#token=" + kToken);
    ASSERT_TRUE(browser.textBecomes("#title", "Open Road")) << browser.eval("document.body.innerText").toString().toStdString();
    EXPECT_TRUE(browser.textBecomes("#artist", "Night Owls"));
    EXPECT_EQ(browser.eval("location.hash").toString(), ""); // the token left the address bar
    EXPECT_TRUE(browser.eval("document.getElementById('login').classList.contains('hidden')").toBool());

    browser.click("#play");
    EXPECT_TRUE(statusBecomes("Paused"));
    // The label names what a press would do, so it reads "Play" once paused. The page hears of the
    // change after the player does, hence the wait.
    EXPECT_TRUE(waitForProgram([&] { return browser.eval("document.getElementById('play').getAttribute('aria-label')").toString() == "Play"; },
                               10000));
    EXPECT_TRUE(browser.eval("document.getElementById('pause-icon').classList.contains('hidden')").toBool());
    browser.click("#play");
    EXPECT_TRUE(statusBecomes("Playing"));
    // The transport and volume symbols are drawn, so they show whatever fonts the phone has.
    const QString drawn =
        "[...document.querySelectorAll('.transport button, .volume')].map((b) => "
        "[...b.querySelectorAll('svg:not(.hidden)')].filter((s) => s.getBBox().width > 5).length).join(',')";
    // One number for each matched element in document order: how many of its unhidden svgs are
    // drawn wider than 5 units. An empty svg has a box of width 0 and would not count. Five
    // elements show one symbol and the last shows two.
    EXPECT_EQ(browser.eval(drawn).toString(), "1,1,1,1,1,2");
    // A match would mean that a symbol is written as a character, which depends on a font. The u
    // flag makes the class accept code points above FFFF, such as 1F508.
    EXPECT_EQ(
        browser.eval("/[\\u21BA\\u21C5\\u23ED-\\u23F8\\u{1F508}-\\u{1F50A}]/u.test(document.body.innerText)")
            .toBool(),
        false);
    // Repeat one: the drawn symbol with a 1 beside it, said as such.
    const QString repeatOne =
        "document.getElementById('repeat').getAttribute('aria-label') === 'Repeat one' && "
        "!document.getElementById('repeat-one').classList.contains('hidden')";
    EXPECT_FALSE(browser.eval(repeatOne).toBool());
    // Three clicks go round the modes, None to Playlist to Track and back to None. Each one is
    // awaited, because the next click builds on the mode the last one set.
    browser.click("#repeat");
    EXPECT_TRUE(waitForProgram([] { return playerctl({"loop"}) == "Playlist"; }, 10000))
        << playerctl({"loop"}).toStdString();
    browser.click("#repeat");
    EXPECT_TRUE(waitForProgram([] { return playerctl({"loop"}) == "Track"; }, 10000))
        << playerctl({"loop"}).toStdString();
    EXPECT_TRUE(waitForProgram([&] { return browser.eval(repeatOne).toBool(); }, 10000));
    // The counts are the same as before, so the 1 for repeat one is not a second wide svg.
    EXPECT_EQ(browser.eval(drawn).toString(), "1,1,1,1,1,2");
    browser.click("#repeat");
    EXPECT_TRUE(waitForProgram([] { return playerctl({"loop"}) == "None"; }, 10000))
        << playerctl({"loop"}).toStdString();

    browser.click("#next");
    EXPECT_TRUE(titleBecomes("Second Wind"));
    EXPECT_TRUE(browser.textBecomes("#title", "Second Wind"));

    // A drag of the seek slider, released once: one seek, to where it was let go.
    browser.eval("window.seeks = 0; const send = window.fetch; window.fetch = (url, options) => "
                 "{ if (String(url).includes('/seek')) window.seeks++; return send(url, options); }; true");
    // The slider counts in seconds, and its maximum passes 50 once the page knows the 60-second
    // track. Before that, a place on the slider would mean another time.
    ASSERT_TRUE(waitForProgram([&] { return browser.eval("Number(document.getElementById('seek').max)").toDouble() > 50; },
                               10000));
    const QRectF seek = browser.rect("#seek");
    const double y = seek.center().y();
    // The button stays down after the last move, so the drag is still going on during the pause
    // that follows.
    browser.mouse({{"mousePressed", seek.left() + seek.width() * 0.2, y},
                   {"mouseMoved", seek.left() + seek.width() * 0.4, y},
                   {"mouseMoved", seek.left() + seek.width() * 0.6, y},
                   {"mouseMoved", seek.left() + seek.width() * 0.75, y}});
    QThread::msleep(1500); // status answers come in while the thumb is held
    browser.mouse({{"mouseReleased", seek.left() + seek.width() * 0.75, y}});
    const double target = browser.eval("Number(document.getElementById('seek').value)").toDouble();
    // Three quarters of 60 seconds is 45. The margin allows for the thumb's width, which keeps the
    // value from being exactly proportional to the pointer's place in the box.
    EXPECT_NEAR(target, 45, 3);
    // Gives a second request time to show up in the count, and the player time to carry out the
    // first.
    QThread::msleep(500);
    // The fetch wrapper installed above counts requests with /seek in their address; one for each
    // move would make this larger than 1.
    EXPECT_EQ(browser.eval("window.seeks").toInt(), 1);
    const double position = playerctl({"position"}).toDouble();
    // The track plays on after the release, so the position is already a little past the target.
    EXPECT_NEAR(position, target, 1.0);

    // The volume slider: every move is sent.
    const QRectF volume = browser.rect("#volume");
    browser.mouse({{"mousePressed", volume.left() + volume.width() * 0.5, volume.center().y()},
                   {"mouseMoved", volume.left() + volume.width() * 0.35, volume.center().y()},
                   {"mouseMoved", volume.left() + volume.width() * 0.2, volume.center().y()},
                   {"mouseReleased", volume.left() + volume.width() * 0.2, volume.center().y()}});
    // The pointer stops at a fifth of the slider, and MPRIS gives the volume from 0 to 1, so about
    // 0.2 is expected. Only the final level is checked here, not the steps between.
    EXPECT_TRUE(waitForProgram([] { return std::abs(playerctl({"volume"}).toDouble() - 0.2) < 0.05; }, 10000))
        << playerctl({"volume"}).toStdString();

    // The queue: a row's click plays that entry; its title is shown as the text it is.
    browser.click("nav button[data-tab=queue]");
    ASSERT_TRUE(waitForProgram([&] { return browser.eval("document.querySelectorAll('#queue-list button').length").toInt() == 3; },
                               10000));
    // The script's index starts at 0, so [1] is the second row, "Second Wind"; nth-child in the
    // click below starts at 1, so 3 is the third.
    EXPECT_TRUE(browser.eval("document.querySelectorAll('#queue-list button')[1].classList.contains('current')").toBool());
    browser.click("#queue-list li:nth-child(3) button");
    EXPECT_TRUE(titleBecomes(kHostileTitle));
    EXPECT_TRUE(waitForProgram([&] { return browser.eval("document.querySelectorAll('#queue-list button')[2].classList.contains('current')").toBool(); }, 10000));
    browser.click("nav button[data-tab=now-playing]");
    // textContent leaves tags out, so it equals the title only if the markup was put in as text.
    EXPECT_TRUE(browser.textBecomes("#title", kHostileTitle));
    EXPECT_EQ(browser.eval("document.querySelectorAll('main img').length").toInt(), 1); // only the cover's
    // A failed image load reports its error later, so a dialog would need a moment to appear.
    QThread::msleep(500);
    EXPECT_EQ(browser.run({{"cmd", "dialogs"}}).toInt(), 0);

    // Kept beside the test program and not in the sandbox, which is deleted when the test ends.
    const QString shots = QCoreApplication::applicationDirPath() + "/screenshots";
    QDir().mkpath(shots);
    browser.run({{"cmd", "shot"}, {"path", shots + "/remote-page-phone.png"}});
    std::printf("screenshot: %s/remote-page-phone.png\n", qPrintable(shots));

    // Without the fragment the page asks for the token, and works once it is typed.
    browser.open(pageURL());
    // A fresh load without a token shows the login again, although the same browser was logged in
    // just before; the error stays hidden because nothing has been refused yet.
    EXPECT_FALSE(browser.eval("document.getElementById('login').classList.contains('hidden')").toBool());
    EXPECT_TRUE(browser.eval("document.getElementById('token-error').classList.contains('hidden')").toBool());
    browser.run({{"cmd", "shot"}, {"path", shots + "/remote-page-token.png"}});
    // requestSubmit() fires the form's submit event as a button would, so the page's handler runs;
    // submit() would skip it. The closing true gives the script a plain value to return.
    browser.eval("document.getElementById('token-field').value = '" + kToken +
                 "'; document.getElementById('login').requestSubmit(); true");
    EXPECT_TRUE(browser.textBecomes("#title", kHostileTitle));
    // A wrong token brings the field back, saying why.
    browser.eval("document.getElementById('token-field').value = 'wrong'; "
                 "document.getElementById('login').requestSubmit(); true");
    // The field comes back only after the server has answered, so this is polled; the checks after
    // it then read a page that has settled.
    EXPECT_TRUE(waitForProgram([&] { return !browser.eval("document.getElementById('login').classList.contains('hidden')").toBool(); }, 10000));
    EXPECT_FALSE(browser.eval("document.getElementById('token-error').classList.contains('hidden')").toBool());
    EXPECT_EQ(browser.eval("document.getElementById('token-error').textContent").toString(), "Token not accepted");
    browser.run({{"cmd", "shot"}, {"path", shots + "/remote-page-refused.png"}});
    // So does a token from the address that is not (or no longer) the one.
    browser.open(pageURL() + "#token=0123456789abcdef0123456789abcdef");
    EXPECT_TRUE(waitForProgram([&] { return !browser.eval("document.getElementById('token-error').classList.contains('hidden')").toBool(); }, 10000));
}

// The other page comes from another port, which makes it another origin to the browser. Its
// requests ask for the next track, so one that got through would show as a changed title.
TEST_F(RemoteControlPageIntegrationTest, AnotherSitesPageCannotDriveThePlayer) {
    launch();
    LocalHttpServer site;
    const QByteArray api = QStringLiteral("http://127.0.0.1:%1/api/playback/next").arg(port).toUtf8();
    // Four tries: a plain POST, one with only the first 8 characters of the token, one in no-cors
    // mode with credentials, and a form. The no-cors request and the form go out without the
    // browser asking the server first, so the server has to refuse them itself. The form comes
    // last, after 500 ms, because submitting it leaves the page.
    site.setResponse("GET", "/", {200,
                                  "<!DOCTYPE html><html><body><form id=f method=POST action='" + api +
                                      "'></form><script>"
                                      "fetch('" + api + "', {method: 'POST'}).catch(() => {});"
                                      "fetch('" + api + "', {method: 'POST', headers: {Authorization: 'Bearer " +
                                      kToken.left(8).toUtf8() + "'}}).catch(() => {});"
                                      "fetch('" + api + "', {method: 'POST', mode: 'no-cors', credentials: 'include'}).catch(() => {});"
                                      "setTimeout(() => document.getElementById('f').submit(), 500);"
                                      "</script></body></html>",
                                  "text/html", {}, 0});
    ASSERT_TRUE(site.start());
    Browser browser;
    ASSERT_TRUE(browser.start(sandbox.filePath("browser")));
    // The user has the real page open in the same browser.
    browser.open(pageURL() + "#token=" + kToken);
    // Waits until the real page has logged in, so whatever it leaves in the browser is there when
    // the other page sends its requests.
    ASSERT_TRUE(browser.textBecomes("#title", "Open Road"));
    browser.open(site.baseUrl() + "/");
    // That nothing happens cannot be polled for, so the test waits well past the form's 500 ms.
    QThread::msleep(3000);
    // The track lasts 60 seconds, so it does not move on by itself during the wait.
    EXPECT_EQ(playerctl({"metadata", "title"}), "Open Road");
    EXPECT_EQ(playerctl({"status"}), "Playing");
}

} // namespace
