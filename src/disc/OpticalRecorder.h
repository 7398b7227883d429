#pragma once
// An optical drive found by libburn's scan, known by its device path ("/dev/sr0"), or a stdio
// pseudo-drive over a file ("stdio:/path/disc.iso") that stands in for one.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "disc/LibraryRecorder.h"
#include "disc/MediaDecision.h"
#include "disc/MediumControl.h"

namespace corvane {

class OpticalRecorder final : public LibraryRecorder {
  public:
    // Makes what the recorder asks about the medium of its grabbed drive: libburn's answers, or
    // in tests a scripted drive.
    using MediumFactory = std::function<std::unique_ptr<MediumControl>(burn::burn_drive*)>;

    // cannotWrite: why the drive records nothing at all (it only reads discs); every use of the
    // recorder then fails with it.
    explicit OpticalRecorder(std::string device, std::string cannotWrite = {}, MediumFactory medium = {});

    std::string GetPath() override { return device_; }
    std::string StagingFolder() const override;
    Status OpenExclusive() override;
    // From DecideMedia: MEDIA_WRITABLE | MEDIA_BLANK for a medium that can be written (after
    // formatting, if need be), MEDIA_HOLDS_DATA for one holding data (writable too once the
    // user allowed erasing it), MEDIA_RW for an erasable or overwritable one; no flag for one
    // refused. Also measures the room on the disc.
    Status QueryMediaType(int& mediaType, unsigned& flags) override;
    std::string MediumNote() const override { return decision_.reason; }
    void AllowErase() override;
    Status Close() override;

    // Until a disc has been looked at: a CD's.
    MediumLimits Limits() const override { return limits_; }
    // Formats a new medium, or erases one the user allowed to, records, then ejects the disc
    // when asked. A medium refused by DecideMedia is left alone, with the reason.
    Status Record(DiscImage& image, const std::string& backupName, bool simulate, bool eject,
                  RecordingProgress& progress) override;
    // The device of a disc recorded without eject ("/dev/sr0"), or the file behind a stdio
    // drive; empty after an eject or a failed recording.
    std::string RecordedDiscPlace() const override { return recorded_; }
    std::vector<std::string> RecordedDiscNames() const override { return recorded_.empty() ? std::vector<std::string>() : lastDisc_; }
    Status Eject() override;
    void RecordingDidNotVerify() override;

  private:
    // What the drive says of its medium and what the medium holds; needs the drive grabbed.
    MediumState Examine(MediumControl& control);
    // The room the medium will have once prepared as decided.
    MediumLimits LimitsAfterPreparing(MediumControl& control, const MediumState& medium,
                                      const MediaDecision& decision) const;
    Status Prepare(MediumControl& control, const MediaDecision& decision, const MediumState& medium,
                   RecordingProgress& progress);

    std::string device_;
    std::string cannotWrite_;
    MediumFactory mediumOf_;
    GrabbedDrive drive_;
    MediumLimits limits_;
    MediaDecision decision_;
    // The medium examined last, and the one the user allowed to erase.
    std::optional<MediumState> examined_;
    std::optional<MediumState> erasable_;
    // The backup this recorder recorded last: a disc of it put back in is refused at once.
    std::string lastBackup_;
    // The root names of the disc recorded last, and of one whose recording failed or that did
    // not verify: that one may be erased and used again.
    std::vector<std::string> lastDisc_;
    std::vector<std::string> failedDisc_;
    std::string recorded_;
};

// An optical drive libburn finds: its device path, and why it records nothing when it only
// reads discs.
struct FoundDrive {
    std::string device;
    std::string cannotWrite;
};

// The optical drives libburn finds; none on a machine without drives. Scanning needs every
// drive closed.
std::vector<FoundDrive> ScanOpticalDrives();

}  // namespace corvane
