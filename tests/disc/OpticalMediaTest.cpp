// A drive's medium that already holds data, driven for real through libburn's stdio pseudo-drive
// over a file: the file holds an ISO image, which libburn reports as a blank medium.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "disc/DiscImage.h"
#include "disc/OpticalRecorder.h"
#include "support/ScratchFolder.h"

namespace corvane::test {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

struct QuietProgress final : RecordingProgress {
    void Blocks(int, int) override {}
    void Closing() override {}
    void PreparingMedium(const std::string&, int) override {}
    bool CancelRequested() override { return false; }
};

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class OpticalMedia : public ::testing::Test {
  protected:
    // Records a disc of the backup onto the recorder: one stream at its root, as a backup does.
    Status Record(OpticalRecorder& recorder, const std::string& backupName) {
        DiscImage image(scratch / "staging");
        std::string staged = scratch.WriteFile("staged", "bytes of " + backupName);
        Status status = image.Add({backupName + " 0.cvn", staged}, false, {kMiB, 0});
        if (!status.ok()) return status;
        image.SetVolumeId(backupName);
        QuietProgress progress;
        return recorder.Record(image, backupName, false, true, progress);
    }

    unsigned Query(OpticalRecorder& recorder) {
        EXPECT_TRUE(recorder.OpenExclusive().ok());
        int type = 0;
        unsigned flags = 0;
        EXPECT_TRUE(recorder.QueryMediaType(type, flags).ok());
        recorder.Close();
        return flags;
    }

    ScratchFolder scratch;
    std::string file = scratch / "disc.iso";
    std::string address = "stdio:" + file;
};

TEST_F(OpticalMedia, ADiscHoldingAVolumeIsErasedOnlyAfterTheAnswer) {
    OpticalRecorder first(address);
    EXPECT_EQ(Query(first), MEDIA_WRITABLE | MEDIA_BLANK) << "an empty file is a blank disc";
    ASSERT_TRUE(Record(first, "HOLIDAY PHOTOS").ok());
    const std::string holiday = Contents(file);
    ASSERT_FALSE(holiday.empty());

    OpticalRecorder drive(address);
    EXPECT_EQ(Query(drive), MEDIA_HOLDS_DATA) << "libburn calls it blank; its first blocks do not";
    EXPECT_NE(drive.MediumNote().find("HOLIDAY_PHOTOS"), std::string::npos) << drive.MediumNote();

    Status refused = Record(drive, "STICK 0812251430");
    EXPECT_EQ(refused.code(), Status::Code::Unavailable);
    EXPECT_NE(refused.message().find("HOLIDAY_PHOTOS"), std::string::npos) << refused.message();
    EXPECT_EQ(Contents(file), holiday) << "nothing is written without the answer";

    ASSERT_TRUE(drive.OpenExclusive().ok());
    int type = 0;
    unsigned flags = 0;
    ASSERT_TRUE(drive.QueryMediaType(type, flags).ok());
    drive.AllowErase();
    ASSERT_TRUE(drive.QueryMediaType(type, flags).ok());
    EXPECT_EQ(flags, MEDIA_HOLDS_DATA | MEDIA_WRITABLE);
    drive.Close();
    ASSERT_TRUE(Record(drive, "STICK 0812251430").ok());
    EXPECT_NE(Contents(file), holiday);
    EXPECT_LT(std::filesystem::file_size(file), holiday.size() + 4096)
        << "the old image is gone, not left behind the new one";

    OpticalRecorder again(address);
    EXPECT_EQ(Query(again), MEDIA_HOLDS_DATA);
    EXPECT_NE(again.MediumNote().find("STICK_0812251430"), std::string::npos);
}

TEST_F(OpticalMedia, ADiscOfTheBackupBeingWrittenIsRefusedWithItsName) {
    OpticalRecorder drive(address);
    ASSERT_TRUE(Record(drive, "STICK 0812251430").ok());
    const std::string written = Contents(file);

    // Put back in at "Please insert another disc".
    EXPECT_EQ(Query(drive), 0u);
    EXPECT_NE(drive.MediumNote().find("STICK 0812251430"), std::string::npos) << drive.MediumNote();

    // Even with erasing allowed, the set would lose a disc.
    ASSERT_TRUE(drive.OpenExclusive().ok());
    int type = 0;
    unsigned flags = 0;
    ASSERT_TRUE(drive.QueryMediaType(type, flags).ok());
    drive.AllowErase();
    drive.Close();
    Status refused = Record(drive, "STICK 0812251430");
    EXPECT_EQ(refused.code(), Status::Code::Unavailable);
    EXPECT_NE(refused.message().find("STICK 0812251430"), std::string::npos) << refused.message();
    EXPECT_EQ(Contents(file), written);
}

// A disc of the backup that did not verify is no disc of the set: put back in, it is offered
// for erasing like any disc holding data, and recorded again once the user agrees.
TEST_F(OpticalMedia, ADiscThatDidNotVerifyMayBeErasedAndUsedAgain) {
    OpticalRecorder drive(address);
    ASSERT_TRUE(Record(drive, "STICK 0812251430").ok());
    drive.RecordingDidNotVerify();
    EXPECT_EQ(Query(drive), MEDIA_HOLDS_DATA);
    EXPECT_NE(drive.MediumNote().find("a recording of the backup \"STICK 0812251430\" that failed or did not verify"),
              std::string::npos)
        << drive.MediumNote();
    ASSERT_TRUE(drive.OpenExclusive().ok());
    int type = 0;
    unsigned flags = 0;
    ASSERT_TRUE(drive.QueryMediaType(type, flags).ok());
    drive.AllowErase();
    drive.Close();
    EXPECT_TRUE(Record(drive, "STICK 0812251430").ok());
    EXPECT_EQ(Query(drive), 0u) << "recorded well this time: a disc of the set again";
}

struct StoppedProgress final : RecordingProgress {
    void Blocks(int, int) override { ++blocks; }
    void Closing() override {}
    void PreparingMedium(const std::string&, int) override {}
    bool CancelRequested() override { return true; }
    int blocks = 0;
};

// A stop asked for before the write begins writes nothing: a write-once disc stays blank.
TEST_F(OpticalMedia, AStopBeforeTheWriteBeginsWritesNothing) {
    OpticalRecorder drive(address);
    DiscImage image(scratch / "staging");
    ASSERT_TRUE(image.Add({"STICK 0812251430 0.cvn", scratch.WriteFile("staged", std::string(1 << 20, 's'))}, false,
                          {4 * kMiB, 0})
                    .ok());
    StoppedProgress progress;
    const Status recorded = drive.Record(image, "STICK 0812251430", false, true, progress);
    EXPECT_EQ(recorded.code(), Status::Code::Cancelled) << recorded.message();
    EXPECT_EQ(progress.blocks, 0);
    EXPECT_TRUE(!std::filesystem::exists(file) || std::filesystem::file_size(file) == 0);
}

// A recording that fails says why in the system's words, and is not called cancelled: every
// write to /dev/full fails for want of space.
TEST_F(OpticalMedia, AFailedRecordingSaysWhyInTheSystemsWords) {
    OpticalRecorder drive("stdio:/dev/full");
    DiscImage image(scratch / "staging");
    ASSERT_TRUE(image.Add({"STICK 0812251430 0.cvn", scratch.WriteFile("staged", std::string(3 << 20, 's'))}, false,
                          {8 * kMiB, 0})
                    .ok());
    QuietProgress progress;
    const Status failed = drive.Record(image, "STICK 0812251430", false, true, progress);
    EXPECT_EQ(failed.code(), Status::Code::IoError) << failed.message();
    EXPECT_NE(failed.message().find("No space left on device"), std::string::npos) << failed.message();
    EXPECT_EQ(failed.message().find("ancel"), std::string::npos) << failed.message();
}

}  // namespace
}  // namespace corvane::test
