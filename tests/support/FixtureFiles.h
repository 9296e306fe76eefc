#pragma once

#include "support/AudioFixtures.h"

#include <gtest/gtest.h>

// Short fixtures keep format tables fast; 0.1 s still gives every encoder a real frame or two.
inline AudioFixtures::Spec shortSpec(AudioFixtures::Format format) {
    AudioFixtures::Spec spec;
    spec.format = format;
    spec.frames = 4410;
    return spec;
}

// Makes the file or fails the test with the encoder's message; empty on failure.
inline QString makeFile(const AudioFixtures::Spec& spec, const QString& dir, const QString& name) {
    QString error;
    const auto path = AudioFixtures::make(spec, dir, name, &error);
    EXPECT_TRUE(path.has_value()) << error.toStdString();
    return path.value_or(QString());
}
