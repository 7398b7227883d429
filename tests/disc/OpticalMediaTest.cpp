// A drive's medium that already holds data, driven for real through libburn's stdio pseudo-drive
// over a file: the file holds an ISO image, which libburn reports as a blank medium.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "disc/DiscImage.h"
#include "disc/DriveTestUtil.h"
#include "disc/OpticalRecorder.h"
#include "support/ScratchFolder.h"

namespace corvane::test {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

class OpticalMedia : public ::testing::Test {
  protected:
    // Records a disc of the backup onto the recorder: one stream at its root, as a backup does.
    Status Record(OpticalRecorder& recorder, const std::string& backupName, std::size_t streamBytes = 0) {
        QuietProgress progress;
        return Record(recorder, backupName, streamBytes, progress);
    }
    Status Record(OpticalRecorder& recorder, const std::string& backupName, std::size_t streamBytes,
                  QuietProgress& progress) {
        DiscImage image(scratch / "staging");
        const std::string bytes = streamBytes ? std::string(streamBytes, 's') : "bytes of " + backupName;
        Status status = image.Add({backupName + " 0.cvn", scratch.WriteFile("staged", bytes)}, false,
                                  {streamBytes + 4 * kMiB, 0});
        if (!status.ok()) return status;
        image.SetVolumeId(backupName);
        return recorder.Record(image, backupName, false, true, progress);
    }

    ScratchFolder scratch;
    std::string file = scratch / "disc.iso";
    std::string address = "stdio:" + file;
};

TEST_F(OpticalMedia, ADiscHoldingAVolumeIsErasedOnlyAfterTheAnswer) {
    OpticalRecorder first(address);
    EXPECT_EQ(QueryFlags(first), MEDIA_WRITABLE | MEDIA_BLANK) << "an empty file is a blank disc";
    ASSERT_TRUE(Record(first, "HOLIDAY PHOTOS").ok());
    const std::string holiday = ReadWholeFile(file);
    ASSERT_FALSE(holiday.empty());

    OpticalRecorder drive(address);
    EXPECT_EQ(QueryFlags(drive), MEDIA_HOLDS_DATA) << "libburn calls it blank; its first blocks do not";
    EXPECT_NE(drive.MediumNote().find("HOLIDAY_PHOTOS"), std::string::npos) << drive.MediumNote();

    Status refused = Record(drive, "STICK 0812251430");
    EXPECT_EQ(refused.code(), Status::Code::Unavailable);
    EXPECT_NE(refused.message().find("HOLIDAY_PHOTOS"), std::string::npos) << refused.message();
    EXPECT_EQ(ReadWholeFile(file), holiday) << "nothing is written without the answer";

    AllowErasing(drive);
    EXPECT_EQ(QueryFlags(drive), MEDIA_HOLDS_DATA | MEDIA_WRITABLE);
    ASSERT_TRUE(Record(drive, "STICK 0812251430").ok());
    EXPECT_NE(ReadWholeFile(file), holiday);
    EXPECT_LT(std::filesystem::file_size(file), holiday.size() + 4096)
        << "the old image is gone, not left behind the new one";

    OpticalRecorder again(address);
    EXPECT_EQ(QueryFlags(again), MEDIA_HOLDS_DATA);
    EXPECT_NE(again.MediumNote().find("STICK_0812251430"), std::string::npos);
}

TEST_F(OpticalMedia, ADiscOfTheBackupBeingWrittenIsRefusedWithItsName) {
    OpticalRecorder drive(address);
    ASSERT_TRUE(Record(drive, "STICK 0812251430").ok());
    const std::string written = ReadWholeFile(file);

    // Put back in at "Please insert another disc".
    EXPECT_EQ(QueryFlags(drive), 0u);
    EXPECT_NE(drive.MediumNote().find("STICK 0812251430"), std::string::npos) << drive.MediumNote();

    // Even with erasing allowed, the set would lose a disc.
    AllowErasing(drive);
    Status refused = Record(drive, "STICK 0812251430");
    EXPECT_EQ(refused.code(), Status::Code::Unavailable);
    EXPECT_NE(refused.message().find("STICK 0812251430"), std::string::npos) << refused.message();
    EXPECT_EQ(ReadWholeFile(file), written);
}

// A disc of the backup that did not verify is no disc of the set: put back in, it is offered
// for erasing like any disc holding data, and recorded again once the user agrees.
TEST_F(OpticalMedia, ADiscThatDidNotVerifyMayBeErasedAndUsedAgain) {
    OpticalRecorder drive(address);
    ASSERT_TRUE(Record(drive, "STICK 0812251430").ok());
    drive.RecordingDidNotVerify();
    EXPECT_EQ(QueryFlags(drive), MEDIA_HOLDS_DATA);
    EXPECT_NE(drive.MediumNote().find("a recording of the backup \"STICK 0812251430\" that failed or did not verify"),
              std::string::npos)
        << drive.MediumNote();
    AllowErasing(drive);
    EXPECT_TRUE(Record(drive, "STICK 0812251430").ok());
    EXPECT_EQ(QueryFlags(drive), 0u) << "recorded well this time: a disc of the set again";
}

// A stop asked for before the write begins writes nothing: a write-once disc stays blank.
TEST_F(OpticalMedia, AStopBeforeTheWriteBeginsWritesNothing) {
    OpticalRecorder drive(address);
    QuietProgress progress;
    progress.stop = true;
    const Status recorded = Record(drive, "STICK 0812251430", 1 << 20, progress);
    EXPECT_EQ(recorded.code(), Status::Code::Cancelled) << recorded.message();
    EXPECT_EQ(progress.blocks, 0);
    EXPECT_TRUE(!std::filesystem::exists(file) || std::filesystem::file_size(file) == 0);
}

// A recording that fails says why in the system's words, and is not called cancelled: every
// write to /dev/full fails for want of space.
TEST_F(OpticalMedia, AFailedRecordingSaysWhyInTheSystemsWords) {
    OpticalRecorder drive("stdio:/dev/full");
    const Status failed = Record(drive, "STICK 0812251430", 3 << 20);
    EXPECT_EQ(failed.code(), Status::Code::IoError) << failed.message();
    EXPECT_NE(failed.message().find("No space left on device"), std::string::npos) << failed.message();
    EXPECT_EQ(failed.message().find("ancel"), std::string::npos) << failed.message();
}

}  // namespace
}  // namespace corvane::test
