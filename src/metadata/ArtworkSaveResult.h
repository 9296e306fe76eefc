#pragma once

#include <QStringList>

// What saving a chosen album picture achieved: every target written, some of them, or none.
struct ArtworkSaveResult {
    enum class Outcome { written, partlyWritten, failed };
    Outcome outcome = Outcome::failed;
    QStringList failedFiles; // the audio files the picture could not be embedded in

    bool wroteAnything() const { return outcome != Outcome::failed; }
};
