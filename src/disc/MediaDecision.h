#pragma once
// What to do with the medium in an optical drive before a disc of a backup is recorded on it,
// decided from what libburn reports of it and what its first blocks hold. Plain data in, plain
// data out: the recorder gathers the facts, this decides.

#include <string>
#include <vector>

#include "disc/MediumContent.h"

namespace corvane {

// libburn's disc status, as far as the decision needs it.
enum class DiscState { Empty, Blank, Appendable, Full, Unusable };

struct MediumState {
    int profile = 0;  // MMC profile number as burn_disc_get_profile reports it; 0xffff a stdio file
    DiscState state = DiscState::Empty;
    bool erasable = false;     // burn_disc_erasable: a written rewritable disc can be blanked
    bool unformatted = false;  // burn_disc_get_formats says BURN_FORMAT_IS_UNFORMATTED
    MediumContent content;     // what its first blocks hold
    // What libburn said while it looked at the medium (its warnings and errors); it explains a
    // disc the drive cannot use.
    std::string driveSays;
    // Why the drive cannot write the medium as it is (libburn's checks); empty when it can or
    // when the medium is still to be blanked or formatted.
    std::string writeRefusal;
};

enum class MediaAction {
    Write,            // record onto it as it is
    FormatThenWrite,  // format it first (a new BD-RE, DVD-RAM or DVD-RW), then record
    AskToErase,       // it holds data: record only after the user's "Erase and use this disc"
    Refuse            // cannot be used; reason says why
};

struct MediaDecision {
    MediaAction action = MediaAction::Refuse;
    // For AskToErase: blank the disc before recording (a written CD-RW or sequential DVD-RW);
    // an overwritable medium is simply written over.
    bool blankFirst = false;
    // Why it is refused, or what it holds; a sentence for the user.
    std::string reason;
};

// Whether a drive supporting these MMC profiles (burn_drive_get_all_profiles) can record any
// of them: a drive that lists only CD-ROM, DVD-ROM and BD-ROM only reads.
bool WritesAnyMedium(const std::vector<int>& profiles);

// The volume id a disc of the backup gets: its name cut to the 32 bytes ISO 9660 allows.
std::string BackupVolumeId(const std::string& backupName);

// backupName: the backup being written, "" when not yet known. A disc that holds a disc of
// that backup (its streams or its catalogue at the root) is refused with its name: writing over
// it would lose a disc of the set. Only the disc whose root held failedDisc (sorted names), a
// recording of the backup that failed or did not verify, may be erased like any other.
MediaDecision DecideMedia(const MediumState& medium, const std::string& backupName,
                          const std::vector<std::string>& failedDisc = {});

}  // namespace corvane
