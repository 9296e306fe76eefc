/*
 * Gives web artwork tests a temporary home, a test database and a local HTTP server, and joins
 * them through a configuration written before the manager exists. SetUp starts the server first
 * because its address goes into that configuration, then builds the manager on the database and
 * the spacer. Tests register canned answers, start a request and get the asynchronous outcome back
 * as a plain value by polling.
 */
#pragma once

#include "metadata/ArtworkManager.h"
#include "metadata/MusicBrainzSpacer.h"
#include "support/LocalHttpServer.h"
#include "support/Polling.h"
#include "support/TempHome.h"
#include "support/TestLibrary.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

// One local server stands in for MusicBrainz, the Cover Art Archive, fanart, TheAudioDB and iTunes,
// each under a path of its own; services.conf in the test's own config folder points at them.
class ArtworkWebFixture : public ::testing::Test {
protected:
    // Declared first, so it is in place before the database and the server are made and is
    // destroyed after them.
    TempHome home;
    TestLibrary library;
    LocalHttpServer server;
    // Held by pointer, like the manager, so that TearDown can destroy the two in an order of its
    // own choosing.
    std::unique_ptr<MusicBrainzSpacer> spacer = std::make_unique<MusicBrainzSpacer>();
    std::unique_ptr<ArtworkManager> manager;

    static constexpr const char* kContact = "tests@velmora.invalid";
    static constexpr const char* kAudioDbKey = "audiodb-secret-4711";
    static constexpr const char* kFanartKey = "fanart-secret-0815";

    void SetUp() override {
        ASSERT_TRUE(server.start());
        writeConfig({});
        manager = std::make_unique<ArtworkManager>(library.db(), *spacer);
    }

    void TearDown() override {
        spacer.reset(); // nothing waiting may start into a manager that is gone
        manager.reset();
    }

    // The settings, with `drop` left out.
    void writeConfig(const QStringList& drop) {
        const QString base = server.baseUrl();
        const QList<QPair<QString, QString>> lines = {
            {"musicbrainz.baseUrl", base + "/mb/ws/2"}, {"musicbrainz.contact", kContact},
            {"coverartarchive.baseUrl", base + "/caa"}, {"fanart.baseUrl", base + "/fanart"},
            {"fanart.key", kFanartKey},                 {"theaudiodb.baseUrl", base + "/tadb"},
            {"theaudiodb.key", kAudioDbKey},            {"itunes.baseUrl", base + "/itunes"}};
        QDir().mkpath(home.configHome() + "/Velmora");
        QFile conf(home.configHome() + "/Velmora/services.conf");
        // Truncating means each call replaces the whole file, so a key named in `drop` is gone
        // even if an earlier call wrote it.
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (const auto& [key, value] : lines) {
            if (!drop.contains(key)) {
                conf.write((key + " = " + value + "\n").toUtf8());
            }
        }
    }

    static QByteArray png(int w, int h, QColor color = QColor(20, 120, 200)) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(color);
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return data;
    }

    void answer(const QString& path, const QByteArray& body, const QByteArray& type = "application/json",
                int delayMs = 0) {
        server.setResponse("GET", path, {200, body, type, {}, delayMs});
    }

    QStringList paths() const {
        QStringList out;
        for (const auto& request : server.requests()) {
            out << request.path();
        }
        return out;
    }

    // An image reads as its size, such as "300x200", and a failure as its own text, so one string
    // comparison covers both outcomes.
    static QString describe(const ArtworkManager::ArtworkResult& r) {
        if (const auto* image = std::get_if<QImage>(&r)) {
            return QString("%1x%2").arg(image->width()).arg(image->height());
        }
        return std::get<ArtworkError>(r).errorDescription();
    }

    // `request` is handed the completion and has to start the work with it. If nothing arrives
    // within `ms`, the check below records a failure and a default error is returned, which is why
    // the result of the polling itself can be ignored.
    ArtworkManager::ArtworkResult wait(const std::function<void(ArtworkManager::Completion)>& request,
                                       int ms = 20000) {
        std::optional<ArtworkManager::ArtworkResult> result;
        request([&](const ArtworkManager::ArtworkResult& r) { result = r; });
        (void)Polling::until([&] { return result.has_value(); }, ms);
        EXPECT_TRUE(result.has_value());
        return result.value_or(ArtworkError{});
    }
};
