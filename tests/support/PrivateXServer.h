#pragma once

#include <QString>

#include <memory>

class BackgroundProgram;

// An X server of the test's own (Xvfb on a free display), for windows that need a real X11 screen
// and for screenshots of it.
class PrivateXServer {
public:
    PrivateXServer();
    ~PrivateXServer();

    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    static bool available();
    // The server a test program of X11 windows runs on (its main starts it); null elsewhere.
    static PrivateXServer* current();
    static void setCurrent(PrivateXServer* server);
    bool start(int width = 1280, int height = 900);
    void stop();
    // ":N", for DISPLAY.
    QString display() const { return display_; }

    // The names of the top-level windows on the screen (their titles), one per line.
    QString windowNames() const;
    // Saves the whole screen as <test program folder>/screenshots/<name>.png and prints where; empty
    // when it could not be taken.
    QString screenshot(const QString& name) const;

private:
    std::unique_ptr<BackgroundProgram> server_;
    QString display_;
};
