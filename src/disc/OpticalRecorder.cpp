#include "disc/OpticalRecorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "disc/DiscLayer.h"
#include "disc/IsoBurn.h"
#include "disc/LibburnMedium.h"

namespace corvane {

namespace {

constexpr std::uint32_t kCdTailBlocks = 150;  // the 300 KB run-out that CD readers need
constexpr auto kScanPoll = std::chrono::milliseconds(100);
// Formatting and blanking take minutes; libburn's tools look at them about once a second.
constexpr auto kMediumWorkPoll = std::chrono::milliseconds(500);
constexpr int kStdioFile = 0xffff;
// burn_disc_format's flags: the default size (size mode 3, bits 1 and 2), without the lengthy
// certification a new BD-RE would otherwise get (bit 6): what libburn's own tools do.
constexpr int kDefaultSizeFormat = 6;
constexpr int kNoLengthyCertification = 64;
constexpr const char* kStdioPrefix = "stdio:";

bool IsCdProfile(int profile) { return profile >= 0x08 && profile <= 0x0a; }
bool IsBdProfile(int profile) { return profile >= 0x40 && profile <= 0x43; }

Status NotOpen() { return Status(Status::Code::Unavailable, "The recorder is not open"); }

bool IsStdioDrive(const std::string& device) { return device.rfind(kStdioPrefix, 0) == 0; }

// Where a disc in the drive is read: the file behind a stdio drive, else the device itself.
std::string ReadablePlace(const std::string& device) {
    return IsStdioDrive(device) ? device.substr(std::strlen(kStdioPrefix)) : device;
}

// libburn writes a disc with SCSI commands that pass by the kernel's cache of the device, so
// blocks read through the device before the recording (the desktop's look at the disc when it
// was inserted, an earlier disc in the same drive) would be read back instead of what the disc
// holds now. They are dropped. A failed open is left to the read-back, which then says why.
void DropCachedBlocks(const std::string& device) {
    const int fd = ::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

bool SameMedium(const MediumState& a, const MediumState& b) {
    return a.profile == b.profile && a.state == b.state && a.content.holds == b.content.holds &&
           a.content.rootNames == b.content.rootNames;
}

std::vector<std::string> SortedNames(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// The room a medium will have once it is blanked or formatted, which libburn reports as none
// before.
std::uint64_t NominalCapacity(int profile) {
    if (IsCdProfile(profile)) return kCdCapacity;
    return IsBdProfile(profile) ? kBdCapacity : kDvdCapacity;
}

}  // namespace

OpticalRecorder::OpticalRecorder(std::string device, std::string cannotWrite, MediumFactory medium)
    : device_(std::move(device)),
      cannotWrite_(std::move(cannotWrite)),
      mediumOf_(medium ? std::move(medium) : MediumFactory(LibburnMedium)),
      limits_{kCdCapacity, kCdTailBlocks} {}

std::string OpticalRecorder::StagingFolder() const { return CacheFolder(); }

Status OpticalRecorder::OpenExclusive() {
    if (!cannotWrite_.empty()) return Status(Status::Code::Unavailable, cannotWrite_);
    if (drive_.grabbed()) return Status::Ok();
    return drive_.Grab(device_);
}

Status OpticalRecorder::QueryMediaType(int& mediaType, unsigned& flags) {
    DiscLibrary::Lock lock;
    flags = 0;
    mediaType = 0;
    if (!drive_.grabbed()) return NotOpen();
    const std::unique_ptr<MediumControl> control = mediumOf_(drive_.drive());
    const MediumState medium = Examine(*control);
    mediaType = medium.profile;
    examined_ = medium;
    decision_ = DecideMedia(medium, lastBackup_, failedDisc_);
    limits_ = LimitsAfterPreparing(*control, medium, decision_);
    switch (decision_.action) {
        case MediaAction::Write:
        case MediaAction::FormatThenWrite:
            flags |= MEDIA_WRITABLE | MEDIA_BLANK;
            break;
        case MediaAction::AskToErase:
            flags |= MEDIA_HOLDS_DATA;
            if (erasable_ && SameMedium(*erasable_, medium)) flags |= MEDIA_WRITABLE;
            break;
        case MediaAction::Refuse:
            break;
    }
    if (medium.erasable) flags |= MEDIA_RW;
    return Status::Ok();
}

void OpticalRecorder::AllowErase() { erasable_ = examined_; }

Status OpticalRecorder::Close() {
    drive_.Release(false);
    return Status::Ok();
}

Status OpticalRecorder::Record(DiscImage& image, const std::string& backupName, bool simulate,
                               bool eject, RecordingProgress& progress) {
    DiscLibrary::Lock lock;
    recorded_.clear();
    Status status = OpenExclusive();
    std::unique_ptr<MediumControl> control;
    MediumState medium;
    if (status.ok()) {
        control = mediumOf_(drive_.drive());
        medium = Examine(*control);
    }
    MediaDecision decision = DecideMedia(medium, backupName, failedDisc_);
    if (status.ok() && decision.action == MediaAction::Refuse)
        status = Status(Status::Code::Unavailable,
                        "The disc in " + device_ + " cannot be used: " + decision.reason);
    if (status.ok() && decision.action == MediaAction::AskToErase &&
        !(erasable_ && SameMedium(*erasable_, medium)))
        status = Status(Status::Code::Unavailable, "The disc in " + device_ +
                                                       " is not erased without your consent: " +
                                                       decision.reason);
    if (status.ok() && !simulate) status = Prepare(*control, decision, medium, progress);
    // Once prepared, the medium tells its room itself: what the format really made, what the
    // blanked disc holds, or the disc as it is.
    if (status.ok())
        limits_ = LimitsAfterPreparing(*control, medium, simulate ? decision : MediaDecision{MediaAction::Write, false, ""});
    std::uint64_t size = 0;
    if (status.ok()) status = image.ExactSize(limits_.tailBlocks, size);
    if (status.ok() && size > limits_.capacity)
        status =
            Status(Status::Code::NoSpace, "The disc in " + device_ + " is too small for the image");
    std::uint64_t bytes = 0;
    // The drive's own best speed, as libburn's tools ask for by default.
    if (status.ok()) burn::burn_drive_set_speed(drive_.drive(), 0, 0);
    if (status.ok()) {
        status = WriteImage(drive_, image, limits_.tailBlocks, simulate, progress, bytes);
        // A disc whose recording failed is no disc of the backup: it may be erased for another try.
        if (!simulate) failedDisc_ = status.ok() ? std::vector<std::string>() : SortedNames(image.names());
    }
    if (status.ok() && !simulate) {
        lastBackup_ = backupName;
        lastDisc_ = SortedNames(image.names());
        erasable_.reset();
    }
    control.reset();  // before the drive is released
    drive_.Release(status.ok() && eject);
    if (status.ok() && !simulate && !eject) {
        // A stdio drive's file was written through the kernel's cache: what it holds is there.
        if (!IsStdioDrive(device_)) DropCachedBlocks(device_);
        recorded_ = ReadablePlace(device_);
    }
    return status;
}

void OpticalRecorder::RecordingDidNotVerify() { failedDisc_ = lastDisc_; }

Status OpticalRecorder::Eject() {
    recorded_.clear();
    Status status = OpenExclusive();
    if (status.ok()) drive_.Release(true);
    return status;
}

MediumState OpticalRecorder::Examine(MediumControl& control) {
    MediumState medium;
    DiscLibrary::TakeMessages();  // earlier ones are not about this medium
    medium.profile = control.Profile();
    medium.state = control.State();
    medium.erasable = control.Erasable();
    medium.unformatted = control.Unformatted();
    medium.driveSays = DescribeMessages(DiscLibrary::TakeMessages(), LibrarySeverity::Warning);
    if (medium.state == DiscState::Empty || medium.state == DiscState::Unusable) return medium;
    medium.content = ExamineMediumContent(control.Blocks());
    DiscLibrary::TakeMessages();  // a failed look at a blank medium is no one's business
    // A medium to be blanked or formatted first is asked about once it is.
    if (medium.state == DiscState::Blank && !medium.unformatted) medium.writeRefusal = control.WriteRefusal();
    return medium;
}

MediumLimits OpticalRecorder::LimitsAfterPreparing(MediumControl& control, const MediumState& medium,
                                                   const MediaDecision& decision) const {
    MediumLimits limits{0, IsCdProfile(medium.profile) ? kCdTailBlocks : 0};
    if (decision.action == MediaAction::FormatThenWrite) {
        // Formatted with the default size, a medium holds what its first listed format does.
        const std::uint64_t formatted = control.DefaultFormatSize();
        limits.capacity = formatted > 0 ? formatted : NominalCapacity(medium.profile);
    } else if (decision.blankFirst) {
        // A blanked CD-RW holds up to its lead-out, which its ATIP tells: 74 minutes, 8 cm.
        const std::uint32_t leadOut = IsCdProfile(medium.profile) ? control.LeadOutBlock() : 0;
        limits.capacity = leadOut > 0 ? std::uint64_t{leadOut} * 2048 : NominalCapacity(medium.profile);
    } else {
        limits.capacity = control.AvailableSpace();
    }
    return limits;
}

// Formats a new medium or blanks a written rewritable one, as the decision says, and waits
// until the drive is done. An overwritable medium needs neither: it is written over (a file
// behind a stdio drive is emptied first, since libburn does not shorten it).
Status OpticalRecorder::Prepare(MediumControl& control, const MediaDecision& decision, const MediumState& medium,
                                RecordingProgress& progress) {
    const bool format = decision.action == MediaAction::FormatThenWrite;
    if (!format && !(decision.action == MediaAction::AskToErase)) return Status::Ok();
    if (!format && !decision.blankFirst) {
        if (medium.profile == kStdioFile && IsStdioDrive(device_) &&
            ::truncate(ReadablePlace(device_).c_str(), 0) != 0)
            return Status::FromErrno(errno, "Cannot empty " + device_);
        return Status::Ok();
    }
    const std::string text = format ? "Formatting disc..." : "Erasing disc...";
    DiscLibrary::TakeMessages();
    progress.PreparingMedium(text, 0);
    if (format)
        control.Format(0, kDefaultSizeFormat | kNoLengthyCertification);
    else
        control.Blank(true);  // fast: the table of contents only
    // Neither can be cancelled: control is with the drive until it is done.
    for (int percent = 0; control.Working(percent);) {
        progress.PreparingMedium(text, percent);
        std::this_thread::sleep_for(kMediumWorkPoll);
    }
    std::vector<LibraryMessage> messages = DiscLibrary::TakeMessages();
    if (!control.WroteWell()) {
        std::string why = DescribeMessages(messages, LibrarySeverity::Sorry);
        return Status(Status::Code::IoError, std::string(format ? "Formatting" : "Erasing") +
                                                 " the disc in " + device_ + " failed" +
                                                 (why.empty() ? "" : ": " + why));
    }
    // libburn does not look at a medium again after formatting it: its size and state are news.
    control.ReAssess();
    progress.PreparingMedium(text, 100);
    return Status::Ok();
}

std::vector<FoundDrive> ScanOpticalDrives() {
    DiscLibrary::User library;
    DiscLibrary::Lock lock;
    std::vector<FoundDrive> devices;
    if (!DiscLibrary::Ready()) return devices;
    burn::burn_drive_info* list = nullptr;
    unsigned int count = 0;
    int result = 0;
    // The scan runs on a libburn thread; 0 means it has not finished yet. libburn asks to be
    // called until it has: a drive that takes long to answer is waited for.
    while ((result = burn::burn_drive_scan(&list, &count)) == 0) std::this_thread::sleep_for(kScanPoll);
    if (result < 0) return devices;
    for (unsigned int i = 0; i < count; ++i) {
        char address[BURN_DRIVE_ADR_LEN];
        const burn::burn_drive_info& info = list[i];
        int profileCount = 0;
        int profiles[64];
        char current[64];
        if (burn::burn_drive_get_all_profiles(info.drive, &profileCount, profiles, current) != 1) profileCount = 0;
        const bool writes = info.write_cdr || info.write_cdrw || info.write_dvdr || info.write_dvdram ||
                            WritesAnyMedium(std::vector<int>(profiles, profiles + profileCount));
        if (burn::burn_drive_d_get_adr(info.drive, address) > 0)
            devices.push_back({address, writes ? "" : std::string("The drive ") + address + " only reads discs; it cannot record any"});
        burn::burn_drive_info_forget(&list[i], 0);
    }
    burn::burn_drive_info_free(list);
    return devices;
}

}  // namespace corvane
