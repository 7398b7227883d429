// The decision about a medium before a disc is recorded on it, for every kind of medium libburn
// knows, blank, written, unformatted, holding a volume, holding a volume of the backup itself.

#include "disc/MediaDecision.h"
#include "disc/MediumContent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace corvane {
namespace {

// The name of the backup the decisions compare discs against. kOurs names its volume with the
// underscore form of it.
constexpr const char* kBackup = "STICK 0812251430";

// Drive profile numbers passed to DecideMedia and WritesAnyMedium, named so the rows read as kinds
// of media.
enum Profile : int {
    CdRom = 0x08, CdR = 0x09, CdRw = 0x0a, DvdRom = 0x10, DvdR = 0x11, DvdRam = 0x12,
    DvdRwOverwrite = 0x13, DvdRwSequential = 0x14, DvdRDl = 0x15, DvdPlusRw = 0x1a,
    DvdPlusR = 0x1b, DvdPlusRDl = 0x2b, BdRom = 0x40, BdR = 0x41, BdRe = 0x43, StdioFile = 0xffff
};

// One medium and the decision expected for it.
struct Row {
    const char* what;
    // The rows fill seven fields in order: profile, disc state, erasable, unformatted, content of
    // the first blocks, the drive's explanation, and the drive's write refusal.
    MediumState medium;
    MediaAction action;
    // Set only for sequential rewritables that hold data, such as a written CD-RW or a closed
    // sequential DVD-RW. Overwritable media holding data are asked about without blanking.
    bool blankFirst;
    const char* reasonHas;  // a part of the reason; "" when none is expected
};

// What an ISO 9660 volume's first blocks tell, with the names at its root.
MediumContent Volume(const std::string& id, std::vector<std::string> root = {}) {
    // Builds the description, the volume id and the root names. An empty id is described as a file
    // system without a name. Otherwise the id is quoted, so "HOLIDAY PHOTOS" becomes 'the volume
    // "HOLIDAY PHOTOS"'.
    return {id.empty() ? "a file system without a name" : "the volume \"" + id + "\"", id, std::move(root)};
}

// A foreign volume; its name shows up in the reasons of the rows that use it.
const MediumContent kOther = Volume("HOLIDAY PHOTOS");
// A disc of the backup being written: its stream and its catalogue at the root.
const std::vector<std::string> kOurRoot = {"STICK 0812251430 3.cvn", "STICK 0812251430.catalog", "autorun.inf"};
// Recognised as the backup's both by its volume id and by the stream and catalogue names at its
// root.
const MediumContent kOurs = Volume("STICK_0812251430", kOurRoot);
// Content with a description but no volume id and no root names.
const MediumContent kUnknown{"data of an unknown kind", std::nullopt, {}};

// Returns a fresh vector each time, grouped by kind of medium. The rows rely on the state and the
// first blocks together. A blank DVD+RW holding kOther is AskToErase, while an empty one is Write.
// A closed CD-RW holding kOther is AskToErase with blankFirst, and its reason names HOLIDAY
// PHOTOS.
std::vector<Row> Rows() {
    using S = DiscState;
    using A = MediaAction;
    // With kBackup, a volume id of "STICK_0812251430" and no root names is refused. The same id
    // with the root name "STICK 0812251430x 1.cvn" is asked about, so root names that belong to
    // another backup outweigh a matching id. An unusable disc's reason appends the drive's words
    // after "The drive says: ".
    return {
        {"no disc", {CdR, S::Empty, false, false, {}, {}, {}}, A::Refuse, false, "no disc"},
        {"unusable disc", {DvdR, S::Unusable, false, false, {}, {}, {}}, A::Refuse, false, "cannot use"},
        {"unusable disc, as the drive explains",
         {DvdR, S::Unusable, false, false, {}, "SORRY: Drive is busy", {}}, A::Refuse, false,
         "cannot use this disc; it may be damaged or of an unknown kind. The drive says: SORRY: Drive is busy"},
        {"CD-ROM", {CdRom, S::Full, false, false, kOther, {}, {}}, A::Refuse, false, "read-only"},
        {"blank DVD-R in a drive that only reads DVDs",
         {DvdR, S::Blank, false, false, {}, {}, "no suitable media profile detected"}, A::Refuse, false,
         "The drive cannot write this disc: no suitable media profile detected"},
        {"DVD-ROM", {DvdRom, S::Full, false, false, {}, {}, {}}, A::Refuse, false, "read-only"},
        {"BD-ROM", {BdRom, S::Full, false, false, {}, {}, {}}, A::Refuse, false, "read-only"},
        // Write-once media: blank is written, anything written is refused.
        {"blank CD-R", {CdR, S::Blank, false, false, {}, {}, {}}, A::Write, false, ""},
        {"appendable CD-R", {CdR, S::Appendable, false, false, kOther, {}, {}}, A::Refuse, false, "cannot be erased"},
        {"closed CD-R", {CdR, S::Full, false, false, {}, {}, {}}, A::Refuse, false, "cannot be erased"},
        {"blank DVD-R", {DvdR, S::Blank, false, false, {}, {}, {}}, A::Write, false, ""},
        {"closed DVD-R", {DvdR, S::Full, false, false, kOther, {}, {}}, A::Refuse, false, "HOLIDAY PHOTOS"},
        {"blank DVD-R DL", {DvdRDl, S::Blank, false, false, {}, {}, {}}, A::Write, false, ""},
        {"blank DVD+R", {DvdPlusR, S::Blank, false, false, {}, {}, {}}, A::Write, false, ""},
        {"appendable DVD+R", {DvdPlusR, S::Appendable, false, false, {}, {}, {}}, A::Refuse, false, "cannot be erased"},
        {"blank DVD+R DL", {DvdPlusRDl, S::Blank, false, false, {}, {}, {}}, A::Write, false, ""},
        {"closed DVD+R DL", {DvdPlusRDl, S::Full, false, false, kOther, {}, {}}, A::Refuse, false, "insert a blank"},
        {"blank BD-R", {BdR, S::Blank, false, false, {}, {}, {}}, A::Write, false, ""},
        {"closed BD-R", {BdR, S::Full, false, false, kOther, {}, {}}, A::Refuse, false, "cannot be erased"},
        // Sequential rewritables: a written one is blanked, after asking.
        {"blank CD-RW", {CdRw, S::Blank, false, false, {}, {}, {}}, A::Write, false, ""},
        {"closed CD-RW", {CdRw, S::Full, true, false, kOther, {}, {}}, A::AskToErase, true, "HOLIDAY PHOTOS"},
        {"appendable CD-RW", {CdRw, S::Appendable, true, false, {}, {}, {}}, A::AskToErase, true, "holds"},
        {"blank sequential DVD-RW", {DvdRwSequential, S::Blank, false, false, {}, {}, {}}, A::Write, false, ""},
        {"closed sequential DVD-RW", {DvdRwSequential, S::Full, true, false, kOther, {}, {}}, A::AskToErase, true, "HOLIDAY PHOTOS"},
        // Overwritable media report blank with or without data: the first blocks decide.
        {"empty DVD+RW", {DvdPlusRw, S::Blank, false, false, {}, {}, {}}, A::Write, false, ""},
        {"DVD+RW holding a volume", {DvdPlusRw, S::Blank, false, false, kOther, {}, {}}, A::AskToErase, false, "HOLIDAY PHOTOS"},
        {"DVD+RW holding an unnamed volume", {DvdPlusRw, S::Blank, false, false, Volume(""), {}, {}}, A::AskToErase, false, "without a name"},
        {"empty restricted-overwrite DVD-RW", {DvdRwOverwrite, S::Blank, false, false, {}, {}, {}}, A::Write, false, ""},
        {"restricted-overwrite DVD-RW holding a volume", {DvdRwOverwrite, S::Blank, false, false, kOther, {}, {}}, A::AskToErase, false, "HOLIDAY PHOTOS"},
        {"unformatted restricted-overwrite DVD-RW", {DvdRwOverwrite, S::Blank, false, true, {}, {}, {}}, A::FormatThenWrite, false, "formatted"},
        {"unformatted DVD-RAM", {DvdRam, S::Blank, false, true, {}, {}, {}}, A::FormatThenWrite, false, "formatted"},
        {"formatted empty DVD-RAM", {DvdRam, S::Blank, false, false, {}, {}, {}}, A::Write, false, ""},
        {"DVD-RAM holding a volume", {DvdRam, S::Blank, false, false, kOther, {}, {}}, A::AskToErase, false, "HOLIDAY PHOTOS"},
        {"unformatted BD-RE", {BdRe, S::Blank, false, true, {}, {}, {}}, A::FormatThenWrite, false, "formatted"},
        {"formatted empty BD-RE", {BdRe, S::Blank, false, false, {}, {}, {}}, A::Write, false, ""},
        {"BD-RE holding a volume", {BdRe, S::Blank, false, false, kOther, {}, {}}, A::AskToErase, false, "HOLIDAY PHOTOS"},
        {"empty stdio file", {StdioFile, S::Blank, false, false, {}, {}, {}}, A::Write, false, ""},
        {"stdio file holding an image", {StdioFile, S::Blank, false, false, kOther, {}, {}}, A::AskToErase, false, "HOLIDAY PHOTOS"},
        {"appendable stdio file", {StdioFile, S::Appendable, false, false, {}, {}, {}}, A::AskToErase, false, "holds"},
        // A disc of the backup being written is never written over, whatever the medium.
        {"DVD+RW of this backup", {DvdPlusRw, S::Blank, false, false, kOurs, {}, {}}, A::Refuse, false, kBackup},
        {"BD-RE of this backup", {BdRe, S::Blank, false, false, kOurs, {}, {}}, A::Refuse, false, kBackup},
        {"CD-RW of this backup", {CdRw, S::Full, true, false, kOurs, {}, {}}, A::Refuse, false, kBackup},
        {"stdio file of this backup", {StdioFile, S::Blank, false, false, kOurs, {}, {}}, A::Refuse, false, kBackup},
        {"closed DVD-R of this backup", {DvdR, S::Full, false, false, kOurs, {}, {}}, A::Refuse, false, kBackup},
        {"DVD+RW of this backup, its name as the primary descriptor keeps it",
         {DvdPlusRw, S::Blank, false, false, Volume("STICK_0812251430"), {}, {}}, A::Refuse, false, kBackup},
        {"DVD+RW of another backup of the same stick",
         {DvdPlusRw, S::Blank, false, false, Volume("STICK_0812251431"), {}, {}}, A::AskToErase, false, "STICK_0812251431"},
        {"DVD+RW of another backup of the same stick, named by its root",
         {DvdPlusRw, S::Blank, false, false, Volume("STICK_0812251430", {"STICK 0812251430x 1.cvn"}), {}, {}}, A::AskToErase,
         false, "STICK_0812251430"},
        // What libburn calls blank holds what its first blocks hold.
        {"DVD+RW holding data of an unknown kind", {DvdPlusRw, S::Blank, false, false, kUnknown, {}, {}}, A::AskToErase, false,
         "This disc holds data of an unknown kind."},
        {"BD-RE holding a UDF volume", {BdRe, S::Blank, false, false, {"the UDF volume \"Docs\"", std::nullopt, {}}, {}, {}},
         A::AskToErase, false, "the UDF volume \"Docs\""},
        // A written CD-RW whose first blocks are no data (an audio disc) is no file system.
        {"written CD-RW of audio", {CdRw, S::Full, true, false, {}, {}, {}}, A::AskToErase, true,
         "This rewritable disc holds earlier recordings."},
    };
}

// action and blankFirst must match exactly. The reason is checked as a substring only when
// reasonHas is not empty.
TEST(MediaDecision, EveryKindOfMedium) {
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.what);
        // Called with two arguments, so no disc is named as a failed recording.
        MediaDecision decision = DecideMedia(row.medium, kBackup);
        EXPECT_EQ(decision.action, row.action);
        EXPECT_EQ(decision.blankFirst, row.blankFirst);
        if (*row.reasonHas) {
            EXPECT_NE(decision.reason.find(row.reasonHas), std::string::npos) << decision.reason;
        }
        // Refuse and AskToErase must always explain themselves. Write and FormatThenWrite may
        // still carry a reason, as the "formatted" rows expect.
        if (row.action == MediaAction::Refuse || row.action == MediaAction::AskToErase) {
            EXPECT_FALSE(decision.reason.empty());
        }
    }
}

// True as soon as any listed profile is writable. An empty list writes nothing.
TEST(MediaDecision, ADriveListingOnlyReadOnlyProfilesWritesNothing) {
    EXPECT_FALSE(WritesAnyMedium({}));
    EXPECT_FALSE(WritesAnyMedium({CdRom, DvdRom, BdRom}));
    EXPECT_TRUE(WritesAnyMedium({CdRom, CdR, CdRw, DvdRom}));
    EXPECT_TRUE(WritesAnyMedium({BdRom, BdRe}));
}

// With an empty backup name, even a disc matching kOurs is not recognised as the backup's and is
// asked about instead of refused.
TEST(MediaDecision, BeforeTheBackupIsNamedAVolumeIsAskedAbout) {
    MediumState ours{DvdPlusRw, DiscState::Blank, false, false, kOurs, {}, {}};
    EXPECT_EQ(DecideMedia(ours, "").action, MediaAction::AskToErase);
}

// A long label leaves no room for the backup time in a volume id: every backup of the stick
// has the same one. A disc is known as the backup's by the names at its root.
TEST(MediaDecision, ALongBackupNameIsKnownByTheNamesAtTheRootNotByItsVolumeId) {
    // The two names differ only in the trailing time. The ASSERT confirms their volume ids are
    // equal before the rest relies on that.
    const std::string name = "SANDISK ULTRA FIT 64GB STICK ONE 0812251430",
                      earlier = "SANDISK ULTRA FIT 64GB STICK ONE 0812241015";
    ASSERT_EQ(BackupVolumeId(name), BackupVolumeId(earlier));
    // A root holding either the stream name or only the catalogue name marks the disc as this
    // backup's, and it is refused.
    const MediumState ours{BdRe, DiscState::Blank, false, false, Volume(BackupVolumeId(name), {name + " 0.cvn"}), {}, {}};
    EXPECT_EQ(DecideMedia(ours, name).action, MediaAction::Refuse);
    const MediumState catalogueOnly{BdRe, DiscState::Blank, false, false, Volume(BackupVolumeId(name), {name + ".catalog"}), {}, {}};
    EXPECT_EQ(DecideMedia(catalogueOnly, name).action, MediaAction::Refuse);
    // The same volume id with the earlier backup's stream name is a different backup, so it is
    // asked about.
    const MediumState older{BdRe, DiscState::Blank, false, false, Volume(BackupVolumeId(earlier), {earlier + " 0.cvn"}), {}, {}};
    EXPECT_EQ(DecideMedia(older, name).action, MediaAction::AskToErase);
    const MediumState unlisted{BdRe, DiscState::Blank, false, false, Volume(BackupVolumeId(name)), {}, {}};
    EXPECT_EQ(DecideMedia(unlisted, name).action, MediaAction::AskToErase) << "its root could not be read: asked";
}

// Only the disc whose recording failed or did not verify may be erased among the backup's own.
TEST(MediaDecision, TheBackupsFailedDiscMayBeErasedAgainItsGoodOnesNever) {
    // The root names of the disc whose recording failed or did not verify, passed as DecideMedia's
    // third argument.
    std::vector<std::string> failed = kOurRoot;
    const struct {
        const char* what;
        MediumState medium;
        MediaAction action;
        bool blankFirst;
    } rows[] = {
        {"DVD+RW", {DvdPlusRw, DiscState::Blank, false, false, kOurs, {}, {}}, MediaAction::AskToErase, false},
        {"CD-RW", {CdRw, DiscState::Full, true, false, kOurs, {}, {}}, MediaAction::AskToErase, true},
        {"DVD-R", {DvdR, DiscState::Full, false, false, kOurs, {}, {}}, MediaAction::Refuse, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const MediaDecision decision = DecideMedia(row.medium, kBackup, failed);
        EXPECT_EQ(decision.action, row.action);
        EXPECT_EQ(decision.blankFirst, row.blankFirst);
        EXPECT_NE(decision.reason.find("a recording of the backup \"STICK 0812251430\" that failed or did not verify"),
                  std::string::npos)
            << decision.reason;
    }
    // Another disc of the same backup: its root differs from the failed disc's root, so it keeps
    // the protection.
    const MediumState another{DvdPlusRw, DiscState::Blank, false, false,
                              Volume("STICK_0812251430", {"STICK 0812251430 2.cvn", "STICK 0812251430.catalog"}), {}, {}};
    EXPECT_EQ(DecideMedia(another, kBackup, failed).action, MediaAction::Refuse) << "another disc of the set";
}

// Builds an ISO 9660 primary volume descriptor by hand. A zeroed block gives no id. Type 1,
// "CD001" and version 1 make it primary. The 32-byte volume id field at offset 40 is space padded,
// and the padding is not part of the result.
TEST(MediaDecision, VolumeIdOfDescriptor) {
    unsigned char block[2048] = {};
    EXPECT_EQ(VolumeIdOfDescriptor(block, sizeof block), std::nullopt);
    block[0] = 1;
    std::memcpy(block + 1, "CD001", 5);
    block[6] = 1;
    std::memset(block + 40, ' ', 32);
    std::memcpy(block + 40, "HOLIDAY PHOTOS", 14);
    EXPECT_EQ(VolumeIdOfDescriptor(block, sizeof block), std::optional<std::string>("HOLIDAY PHOTOS"));
    // A length of 100 is rejected even though the id field lies within it.
    EXPECT_EQ(VolumeIdOfDescriptor(block, 100), std::nullopt);
    block[0] = 2;  // a supplementary descriptor is not the primary one
    // A type byte of 2 gives no id even though the rest of the block is unchanged.
    EXPECT_EQ(VolumeIdOfDescriptor(block, sizeof block), std::nullopt);
}

}  // namespace
}  // namespace corvane
