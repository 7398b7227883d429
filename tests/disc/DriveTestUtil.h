#pragma once
// What the tests of optical recorders share: a progress that shows nothing, and the questions
// the backup asks a recorder about its medium.

#include <gtest/gtest.h>

#include <string>

#include "disc/OpticalRecorder.h"

namespace corvane::test {

// A recording's progress that shows nothing, notes what it was told, and asks to stop when told.
struct QuietProgress final : RecordingProgress {
    void Blocks(int, int) override { ++blocks; }
    void Closing() override {}
    void PreparingMedium(const std::string& text, int) override { preparing = text; }
    bool CancelRequested() override { return stop; }

    bool stop = false;
    int blocks = 0;
    std::string preparing;
};

// The MEDIA_* flags of the medium in the recorder, as the backup asks for them.
inline unsigned QueryFlags(OpticalRecorder& recorder) {
    EXPECT_TRUE(recorder.OpenExclusive().ok());
    int type = 0;
    unsigned flags = 0;
    EXPECT_TRUE(recorder.QueryMediaType(type, flags).ok());
    recorder.Close();
    return flags;
}

// The user's "Erase and use this disc" for the medium in the recorder.
inline void AllowErasing(OpticalRecorder& recorder) {
    QueryFlags(recorder);
    recorder.AllowErase();
}

}  // namespace corvane::test
