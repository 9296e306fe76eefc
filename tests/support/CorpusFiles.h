#pragma once

#include <QString>

#include <gtest/gtest.h>

// Real-world files written by other programs, read in place: CorpusFiles::path("mutagen/bad-xing.mp3").
namespace CorpusFiles {

QString root();
bool available();
QString path(const QString& relative);

} // namespace CorpusFiles

// Skips the test when the corpus folder is not beside the checkout.
#define VELMORA_REQUIRE_CORPUS()                                                                        \
    do {                                                                                                \
        if (!CorpusFiles::available())                                                                  \
            GTEST_SKIP() << "no corpus of real-world files beside the checkout (VELMORA_CORPUS_DIR)";  \
    } while (0)
