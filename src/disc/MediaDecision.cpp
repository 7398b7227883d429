#include "disc/MediaDecision.h"

#include <algorithm>

#include "platform/TextCodec.h"

namespace corvane {

namespace {

constexpr int kStdioFile = 0xffff;

bool IsReadOnly(int profile) { return profile == 0x08 || profile == 0x10 || profile == 0x40; }

// Media that libburn reports as blank whether or not they hold data: DVD-RAM, DVD-RW in
// restricted overwrite, DVD+RW, BD-RE, and a file behind a stdio drive.
bool IsOverwritable(int profile) {
    return profile == 0x12 || profile == 0x13 || profile == 0x1a || profile == 0x43 ||
           profile == kStdioFile;
}

// Media that cannot be written before they are formatted: DVD-RAM, BD-RE, and a DVD-RW whose
// formatting was never finished.
bool NeedsFormatting(int profile) { return profile == 0x12 || profile == 0x43 || profile == 0x13; }

// A volume id as the primary volume descriptor stores it: libisofs keeps only d-characters
// (A-Z, 0-9, _) there and writes '_' for any other byte.
std::string DCharacters(const std::string& text) {
    std::string out;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 'a' && byte <= 'z') byte = static_cast<unsigned char>(byte - 'a' + 'A');
        bool kept = (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || byte == '_';
        out += kept ? static_cast<char>(byte) : '_';
    }
    return out;
}

MediaDecision Refuse(std::string reason) { return {MediaAction::Refuse, false, std::move(reason)}; }

// Whether the medium holds a disc of the backup: its catalogue or one of its streams at the root.
// A disc whose root cannot be listed is known by its volume id, where that holds the whole name.
bool HoldsBackup(const MediumContent& content, const std::string& backupName) {
    if (backupName.empty()) return false;
    if (content.rootNames.empty())
        return content.volumeId && backupName.size() <= kVolumeIdLength &&
               DCharacters(*content.volumeId) == DCharacters(backupName);
    const std::string stream = backupName + " ";
    return std::any_of(content.rootNames.begin(), content.rootNames.end(), [&](const std::string& name) {
        if (name == backupName + ".catalog") return true;
        if (!name.starts_with(stream) || !name.ends_with(".cvn")) return false;
        const std::string number = name.substr(stream.size(), name.size() - stream.size() - 4);
        return !number.empty() && std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
    });
}

bool IsFailedDisc(const MediumContent& content, const std::vector<std::string>& failedDisc) {
    std::vector<std::string> names = content.rootNames;
    std::sort(names.begin(), names.end());
    return !failedDisc.empty() && names == failedDisc;
}

}  // namespace

bool WritesAnyMedium(const std::vector<int>& profiles) {
    return std::any_of(profiles.begin(), profiles.end(), [](int profile) { return profile > 0 && !IsReadOnly(profile); });
}

std::string BackupVolumeId(const std::string& backupName) {
    std::string id = backupName.substr(0, kVolumeIdLength);
    while (!id.empty() && !IsValidUtf8(id)) id.pop_back();  // never cut inside a character
    return id;
}

MediaDecision DecideMedia(const MediumState& medium, const std::string& backupName,
                          const std::vector<std::string>& failedDisc) {
    const std::string said = medium.driveSays.empty() ? "" : " The drive says: " + medium.driveSays;
    if (medium.state == DiscState::Empty) return Refuse("There is no disc in the drive." + said);
    if (medium.state == DiscState::Unusable)
        return Refuse("The drive cannot use this disc; it may be damaged or of an unknown kind." + said);
    if (IsReadOnly(medium.profile))
        return Refuse("This is a read-only disc; it cannot be written.");
    if (!medium.writeRefusal.empty()) return Refuse("The drive cannot write this disc: " + medium.writeRefusal);
    const bool written = medium.state == DiscState::Appendable || medium.state == DiscState::Full;
    std::string holds = medium.content.holds;
    if (HoldsBackup(medium.content, backupName)) {
        if (!IsFailedDisc(medium.content, failedDisc))
            return Refuse("This disc already holds a disc of the backup \"" + backupName +
                          "\" being written; insert another disc.");
        holds = "a recording of the backup \"" + backupName + "\" that failed or did not verify";
    }

    if (IsOverwritable(medium.profile)) {
        if (medium.unformatted && NeedsFormatting(medium.profile))
            return {MediaAction::FormatThenWrite, false, "The disc is new and gets formatted first."};
        if (!holds.empty() || written)
            return {MediaAction::AskToErase, false,
                    "This disc holds " + (holds.empty() ? std::string("earlier recordings") : holds) + "."};
        return {MediaAction::Write, false, ""};
    }
    if (medium.state == DiscState::Blank) return {MediaAction::Write, false, ""};
    // A written disc whose first blocks hold no data (an audio CD) holds recordings all the same.
    if (medium.erasable)
        return {MediaAction::AskToErase, true,
                "This rewritable disc holds " + (holds.empty() ? std::string("earlier recordings") : holds) + "."};
    return Refuse(!holds.empty() ? "This disc holds " + holds + " and cannot be erased; insert a blank disc."
                                 : "This disc has been written already and cannot be erased; "
                                   "insert a blank disc.");
}

}  // namespace corvane
