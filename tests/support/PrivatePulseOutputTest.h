#pragma once

#include "audio/output/AudioOutput.h"
#include "support/PrivatePulseServer.h"
#include "support/SinkRecorder.h"

#include <gtest/gtest.h>

#include <memory>

// A test with a sound server of its own and the program's output open on it at `kRate`; skipped
// where no server can run. Derived tests call this SetUp first and go on only if it did not stop.
template <int kRate> class PrivatePulseOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!SinkRecorder::serverAvailable()) {
            GTEST_SKIP() << "no sound server";
        }
        ASSERT_TRUE(server.start());
        auto created = server.openOutput(kRate);
        ASSERT_TRUE(created.ok()) << created.errorMessage().toStdString();
        output = std::move(created).value();
    }
    // Whether SetUp left the test to go on.
    bool ready() const { return !IsSkipped() && !HasFatalFailure(); }

    PrivatePulseServer server;
    std::shared_ptr<AudioOutput> output;
};
