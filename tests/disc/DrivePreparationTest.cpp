// What the recorder asks of a drive and its medium, and in which order, for media this machine
// has no drive for: a new BD-RE, CD-RWs of 74 minutes and 8 cm, a drive that cannot write the
// disc in it. The medium's answers are scripted; the drive is libburn's stdio pseudo-drive over
// a file, so a recording that is allowed really writes.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "disc/DiscImage.h"
#include "disc/DriveTestUtil.h"
#include "disc/LibburnMedium.h"
#include "disc/OpticalRecorder.h"
#include "support/ScratchFolder.h"

namespace corvane::test {
namespace {

constexpr std::uint64_t kBlock = 2048;

// A medium as a drive would report it; every call is logged.
struct ScriptedMedium {
    int profile = 0;
    DiscState state = DiscState::Blank;
    bool erasable = false;
    bool unformatted = false;
    std::uint64_t defaultFormatSize = 0;
    std::uint64_t availableSpace = 0;
    std::uint64_t availableOnceFormatted = 0;  // what AvailableSpace says after ReAssess
    std::uint32_t leadOutBlock = 0;
    std::string writeRefusal;
    std::vector<std::string> calls;
    bool reassessed = false;
};

class Scripted final : public MediumControl {
  public:
    Scripted(ScriptedMedium& script, burn::burn_drive* drive) : script_(script), real_(LibburnMedium(drive)) {}
    int Profile() override { return Log("Profile"), script_.profile; }
    DiscState State() override { return Log("State"), script_.state; }
    bool Erasable() override { return Log("Erasable"), script_.erasable; }
    bool Unformatted() override { return Log("Unformatted"), script_.unformatted && !script_.reassessed; }
    std::uint64_t DefaultFormatSize() override { return Log("DefaultFormatSize"), script_.defaultFormatSize; }
    std::uint64_t AvailableSpace() override {
        Log("AvailableSpace");
        return script_.reassessed ? script_.availableOnceFormatted : script_.availableSpace;
    }
    std::uint32_t LeadOutBlock() override { return Log("LeadOutBlock"), script_.leadOutBlock; }
    std::string WriteRefusal() override { return Log("WriteRefusal"), script_.writeRefusal; }
    void Format(std::uint64_t size, int flag) override {
        Log("Format " + std::to_string(size) + " " + std::to_string(flag));
    }
    void Blank(bool fast) override { Log(fast ? "Blank fast" : "Blank whole"); }
    bool Working(int& percent) override {
        percent = 100;
        return false;
    }
    bool WroteWell() override { return Log("WroteWell"), true; }
    bool ReAssess() override {
        Log("ReAssess");
        script_.reassessed = true;
        return true;
    }
    File& Blocks() override { return real_->Blocks(); }  // the file behind the stdio drive: blank

  private:
    void Log(const std::string& call) { script_.calls.push_back(call); }
    ScriptedMedium& script_;
    std::unique_ptr<MediumControl> real_;
};

class DrivePreparation : public ::testing::Test {
  protected:
    OpticalRecorder Recorder() {
        return OpticalRecorder("stdio:" + file, "", [this](burn::burn_drive* drive) {
            return std::make_unique<Scripted>(medium, drive);
        });
    }
    Status Record(OpticalRecorder& recorder, QuietProgress& progress) {
        DiscImage image(scratch / "staging");
        const Status added = image.Add({"STICK 0812251430 0.cvn", scratch.WriteFile("staged", "bytes")}, false,
                                       {recorder.Limits().capacity, 0});
        if (!added.ok()) return added;
        medium.calls.clear();
        return recorder.Record(image, "STICK 0812251430", false, true, progress);
    }
    // The position of the first call starting with text in the log; -1 when not made.
    long CallAt(const std::string& text) const {
        for (std::size_t i = 0; i < medium.calls.size(); ++i)
            if (medium.calls[i].starts_with(text)) return static_cast<long>(i);
        return -1;
    }

    ScratchFolder scratch;
    std::string file = scratch / "disc.iso";
    ScriptedMedium medium;
};

// A new BD-RE is formatted with the default size and without hours of certification, libburn
// is asked to look at it again, and it is filled to what the format made, never to the size it
// had unformatted.
TEST_F(DrivePreparation, ANewBdReIsFormattedToItsDefaultSizeThenLookedAtAgain) {
    medium.profile = 0x43;
    medium.unformatted = true;
    medium.defaultFormatSize = 11564032 * kBlock;
    medium.availableSpace = 12219392 * kBlock;  // what an unformatted BD-RE may claim
    medium.availableOnceFormatted = 11564032 * kBlock;
    OpticalRecorder recorder = Recorder();
    EXPECT_EQ(QueryFlags(recorder), MEDIA_WRITABLE | MEDIA_BLANK);
    EXPECT_EQ(recorder.Limits().capacity, 11564032 * kBlock) << "the disc is filled to the format's size";
    EXPECT_EQ(CallAt("WriteRefusal"), -1) << "an unformatted medium is asked about once formatted";

    QuietProgress progress;
    const Status recorded = Record(recorder, progress);
    EXPECT_TRUE(recorded.ok()) << recorded.message();
    EXPECT_EQ(progress.preparing, "Formatting disc...");
    ASSERT_GE(CallAt("Format"), 0);
    EXPECT_EQ(medium.calls[static_cast<std::size_t>(CallAt("Format"))], "Format 0 70") << "default size, no certification";
    EXPECT_LT(CallAt("Format"), CallAt("WroteWell"));
    EXPECT_LT(CallAt("WroteWell"), CallAt("ReAssess"));
    EXPECT_LT(CallAt("ReAssess"), CallAt("AvailableSpace")) << "the room is measured on the formatted disc";
    EXPECT_EQ(recorder.Limits().capacity, 11564032 * kBlock);
    EXPECT_GT(std::filesystem::file_size(file), 0u);
}

// A written CD-RW is blanked before it is filled; how much it then holds comes from its ATIP,
// not from an 80-minute CD's size.
TEST_F(DrivePreparation, AWrittenCdRwHoldsWhatItsLeadOutSays) {
    const struct {
        const char* what;
        std::uint32_t leadOut;
        std::uint64_t capacity;
    } rows[] = {
        {"74 minutes", 333000, 333000 * kBlock},
        {"8 cm", 94500, 94500 * kBlock},
        {"no ATIP read", 0, 359800 * kBlock},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        medium = {};
        medium.profile = 0x0a;
        medium.state = DiscState::Full;
        medium.erasable = true;
        medium.leadOutBlock = row.leadOut;
        OpticalRecorder recorder = Recorder();
        EXPECT_EQ(QueryFlags(recorder), MEDIA_HOLDS_DATA | MEDIA_RW);
        EXPECT_EQ(recorder.Limits().capacity, row.capacity);
        EXPECT_EQ(CallAt("WriteRefusal"), -1) << "a disc to be blanked is asked about once blanked";
    }
}

// A medium the drive cannot write (a blank DVD in a drive that only reads DVDs, a BD-R formatted
// for pseudo-overwrite) is refused at the media check with libburn's reason, before a disc is
// filled; nothing is written or prepared.
TEST_F(DrivePreparation, AMediumTheDriveCannotWriteIsRefusedWithLibburnsReason) {
    medium.profile = 0x11;
    medium.writeRefusal = "no suitable media profile detected";
    medium.availableSpace = 2298496 * kBlock;
    OpticalRecorder recorder = Recorder();
    EXPECT_EQ(QueryFlags(recorder), 0u);
    EXPECT_EQ(recorder.MediumNote(), "The drive cannot write this disc: no suitable media profile detected");
    QuietProgress progress;
    const Status refused = Record(recorder, progress);
    EXPECT_EQ(refused.code(), Status::Code::Unavailable);
    EXPECT_NE(refused.message().find("no suitable media profile detected"), std::string::npos) << refused.message();
    EXPECT_EQ(CallAt("Format"), -1);
    EXPECT_EQ(CallAt("Blank"), -1);
    EXPECT_FALSE(std::filesystem::exists(file) && std::filesystem::file_size(file) > 0);
}

// A drive that only reads discs is listed with its reason and records nothing.
TEST(ReadOnlyDrive, IsListedWithItsReasonAndNeverOpened) {
    OpticalRecorder recorder("/dev/sr9", "The drive /dev/sr9 only reads discs; it cannot record any");
    const Status opened = recorder.OpenExclusive();
    EXPECT_EQ(opened.code(), Status::Code::Unavailable);
    EXPECT_EQ(opened.message(), "The drive /dev/sr9 only reads discs; it cannot record any");
}

}  // namespace
}  // namespace corvane::test
