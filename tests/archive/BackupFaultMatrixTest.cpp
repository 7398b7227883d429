// Every way a backup can go wrong, one row each, over a real source tree: what the user is
// told, what the recorded discs give back, and the job's outcome. No row may end in success
// for work that was not done, and no staged stream may be left behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "JobRig.h"
#include "disc/DiscRecording.h"
#include "support/FaultyFileSystem.h"
#include "support/TestNames.h"

namespace corvane {
namespace {

using test::Fault;
using test::JobRig;

// The prompt shown when the first disc fills up; the rows where the disc fills expect it exactly
// once among the messages.
constexpr const char* kInsertAnother = "Please insert another disc for disc 2.\nDisc 1 is finished: label it \"1\".";
constexpr const char* kInsertBlank = "Please insert a blank writeable disc";
// What the scripted recorder failure yields; the recording rows expect it both as the final status
// and as the only message.
constexpr const char* kRecordingFailed = "Error writing disc! Scripted failure of RecordDisc 0 1";
// The reasons the archiver gives for a name it leaves out; the rows put them after the reported
// path.
constexpr const char* kControlCharacter = "its name holds a control character";
constexpr const char* kLeadsOutside = "its name could lead outside the folder it is restored to";

// In expected texts "%S" stands for the source folder, "%T" for the job's private folder and
// "%P" for the program.
std::string Expand(std::string text, const JobRig& rig, const std::string& staging = {}) {
    // Each placeholder is replaced wherever it occurs, because replace removes two characters per
    // key. For example, "Cannot use %T/corvane.mcb" with staging "/tmp/j" becomes "Cannot use
    // /tmp/j/corvane.mcb". When staging is empty, "%T" is simply dropped.
    for (auto [key, value] : {std::pair{"%S", rig.source.path()}, {"%T", staging}, {"%P", rig.host.programPath}})
        for (std::size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, 2, value);
    return text;
}

// Builds the expected spelling of the 200-character Latin-1 name. Each byte reads as a two-byte
// UTF-8 sequence, so the name grows to 400 bytes, which is more than the 255 allowed.
std::string Repeated200(const std::string& text) {
    std::string all;
    for (int i = 0; i < 200; ++i) all += text;
    return all;
}

// A report as the rows expect it, after the messages: its introduction, then its lines.
std::string LeftOutReport(const std::string& line) { return "The backup was recorded, but 1 item was left out:\n" + line; }

// Presses Cancel when the host logs this entry.
void CancelAt(JobRig& rig, const std::string& entry) {
    // The entry is expanded on every call, so "%S" matches the rig's source path. Setting
    // cancelRequested to 1 has the same effect as the user pressing Cancel at that moment.
    rig.host.onLog = [&rig, entry](const std::string& logged) {
        if (logged == Expand(entry, rig)) rig.host.cancelRequested = 1;
    };
}

// The disc turns out to be full when the stream of A/Sub is added.
void DiscFullAtSub(JobRig& rig) {
    // The status line for A/Sub is logged before that folder's stream is added. Failing AddData
    // with NoSpace at that point leaves the first disc holding only the streams of the top folder
    // and A.
    rig.host.onLog = [&rig](const std::string& logged) {
        if (logged == Expand("SetStatus %S/A/Sub", rig)) rig.master->Fail("AddData", 1, Status::Code::NoSpace);
    };
}

// Runs change on the source folder right after the archiver (not the measuring) lists it.
void AfterArchiverLists(JobRig& rig, test::FaultyFileSystem& files, std::string folder, std::function<void()> change) {
    // The folder is listed twice: first by the measuring pass and then by the archiver. The
    // mutable counter therefore runs change only on the second listing, after the archiver has its
    // names but before it opens the files.
    files.afterListing = [&rig, folder, change, listings = 0](const std::string& listed) mutable {
        if (listed == Expand(folder, rig) && ++listings == 2) change();
    };
}

// One row of the matrix. arrange puts faults or hooks on the rig and the faulty file layer before
// the job runs; the other fields say what the run must end with.
struct BackupFault {
    const char* what;
    std::function<void(JobRig&, test::FaultyFileSystem&)> arrange;
    BackupOutcome outcome;
    std::string status;
    // Each report is joined into one text, its introduction first and then each line after a
    // newline.
    std::vector<std::string> messages;  // after the confirmation, then the reports
    // Compared with the source files as they are after the run, so a file that changed during the
    // backup is expected back with its new content.
    std::set<std::string> stored;       // files the recorded discs give back, as they are now
    std::size_t discs;                  // discs recorded
    // Counts files in the image that was never recorded whose names parse as stream names. For
    // example, a one-disc job with three folders stages 3 streams before recording.
    std::size_t pendingStreams = 0;     // streams added to the disc that was never recorded
};

// Lets gtest name a failing row by its description instead of dumping the struct's bytes.
void PrintTo(const BackupFault& row, std::ostream* os) { *os << row.what; }

class BackupFaultMatrix : public ::testing::TestWithParam<BackupFault> {};

TEST_P(BackupFaultMatrix, TellsTheUserKeepsWhatWasDoneAndNeverClaimsMore) {
    const BackupFault& row = GetParam();
    JobRig rig;
    // Three files at three depths (the top, A, and A/Sub) give the job one stream for each folder.
    rig.source.WriteFile("top.txt", test::SampleBytes(3000, 1));
    rig.source.WriteFile("A/a1.bin", test::SampleBytes(9000, 2));
    rig.source.WriteFile("A/Sub/deep.bin", test::SampleBytes(4097, 3));
    test::FaultyFileSystem files;
    // The faulty layer is installed before arrange runs, so each row can add its faults to it.
    rig.host.files = &files;
    row.arrange(rig, files);
    std::string staging;  // the job's private folder, gone once the job ends
    // The row's own hook is captured by value before it is replaced, so both hooks run. The
    // staging path is noted on each entry while the folder exists, because by the time the job
    // returns the folder is gone.
    rig.host.onLog = [&, rowHook = rig.host.onLog](const std::string& entry) {
        if (!rig.host.tempFolder.path().empty()) staging = rig.host.tempFolder.path();
        if (rowHook) rowHook(entry);
    };

    EXPECT_EQ(rig.Run(), row.outcome);
    // The expected status may name the private folder, so it is expanded with the staging path
    // noted during the run.
    EXPECT_EQ(rig.host.status, Expand(row.status, rig, staging));
    const auto statuses = rig.host.Entries("SetStatus ");
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "Completed Successfully!"),
              row.outcome == BackupOutcome::Completed ? 1 : 0)
        << "said once, at the end, and only when everything was stored";
    ASSERT_FALSE(rig.host.messages.empty());
    std::vector<std::string> messages;
    // Starts at 1: message 0 is the confirmation the job asks before it starts, and the rows list
    // only what follows it.
    for (std::size_t i = 1; i < rig.host.messages.size(); ++i) messages.push_back(rig.host.messages[i].text);
    for (const auto& report : rig.host.reports) {
        std::string text = report.intro;
        for (const auto& line : report.lines) text += "\n" + line;
        messages.push_back(text);
    }
    std::vector<std::string> expected;
    for (const auto& text : row.messages) expected.push_back(Expand(text, rig, staging));
    EXPECT_EQ(messages, expected);

    EXPECT_EQ(rig.master->recordedDiscs().size(), row.discs);
    std::map<std::string, std::string> now;
    // Reads each expected file from the source after the run. In the shrink row, for instance,
    // a1.bin is expected back as its remaining 100 bytes.
    for (const auto& path : row.stored) now[path] = test::ReadWholeFile(rig.source / path);
    EXPECT_EQ(rig.StoredFiles(), now);
    std::size_t pending = 0;
    StreamNameParts parts;
    // ParseStreamName's result is added as a count, so each file in the unrecorded image that
    // parses as a stream counts once.
    for (const auto& file : rig.master->pendingImage().files) pending += ParseStreamName(file.name, parts);
    EXPECT_EQ(pending, row.pendingStreams) << "only whole streams reach a disc";

    // An empty path means the temp folder was never seen while a log entry was written; otherwise
    // the folder must be gone.
    EXPECT_TRUE(staging.empty() || !std::filesystem::exists(staging)) << "staging folder left behind: " << staging;
    // The host must be back at rest: inputs enabled, idle signalled exactly once, and every wait
    // cursor popped.
    EXPECT_TRUE(rig.host.inputsEnabled);
    EXPECT_EQ(rig.host.idle.load(), 1);
    EXPECT_EQ(rig.host.waitCursorDepth, 0);
}

using Kind = Fault::Kind;
// The three files every run starts with; rows that add files name their own stored set.
const std::set<std::string> kEverything = {"top.txt", "A/a1.bin", "A/Sub/deep.bin"};

INSTANTIATE_TEST_SUITE_P(
    Rows, BackupFaultMatrix,
    ::testing::Values(
        // --- the source ---
        BackupFault{"source file unreadable",
                    [](JobRig&, test::FaultyFileSystem& f) { f.Add({Kind::OpenRead, "a1.bin"}); },
                    BackupOutcome::Incomplete, "Completed, 1 left out",
                    {LeftOutReport("%S/A/a1.bin: Cannot use: Injected fault")},
                    {"top.txt", "A/Sub/deep.bin"}, 1},
        // Large enough that the record already left the writer's buffer when the read fails.
        BackupFault{"read error in the middle of a large file",
                    [](JobRig& r, test::FaultyFileSystem& f) {
                        // A 3 << 20 = 3145728-byte file is put in folder A next to a1.bin.
                        r.source.WriteFile("A/big.bin", test::SampleBytes(3 << 20, 4));
                        // The read fault is placed at 2 << 20 = 2097152 bytes, inside the file.
                        // The discs must still give back exactly the three other files and no part
                        // of big.bin.
                        f.Add({Kind::ReadAfter, "big.bin", 2 << 20});
                    },
                    BackupOutcome::Incomplete, "Completed, 1 left out",
                    {LeftOutReport("%S/A/big.bin: Cannot use: Injected fault")}, kEverything, 1},
        BackupFault{"file vanishes after its folder was listed",
                    [](JobRig& r, test::FaultyFileSystem& f) {
                        // Once the archiver has listed A, removing a1.bin makes its open fail. The
                        // file is reported with the system's reason and is not stored.
                        AfterArchiverLists(r, f, "%S/A", [&r] { std::filesystem::remove(r.source / "A/a1.bin"); });
                    },
                    BackupOutcome::Incomplete, "Completed, 1 left out",
                    {LeftOutReport("%S/A/a1.bin: Cannot open: No such file or directory")},
                    {"top.txt", "A/Sub/deep.bin"}, 1},
        BackupFault{"file shrinks after its folder was listed",
                    [](JobRig& r, test::FaultyFileSystem& f) {
                        // Shrinking a file is not a fault: the job completes and stores the 100
                        // bytes that remain.
                        AfterArchiverLists(r, f, "%S/A", [&r] { std::filesystem::resize_file(r.source / "A/a1.bin", 100); });
                    },
                    BackupOutcome::Completed, "Completed Successfully!", {}, kEverything, 1},
        BackupFault{"file grows after its folder was listed",
                    [](JobRig& r, test::FaultyFileSystem& f) {
                        AfterArchiverLists(r, f, "%S/A", [&r] {
                            // The file grows by 70000 bytes after it was listed; the job still
                            // completes and stores the file as it is now.
                            r.source.WriteFile("A/a1.bin", test::SampleBytes(9000, 2) + test::SampleBytes(70000, 5));
                        });
                    },
                    BackupOutcome::Completed, "Completed Successfully!", {}, kEverything, 1},
        BackupFault{"folder cannot be listed",
                    [](JobRig&, test::FaultyFileSystem& f) { f.Add({Kind::List, "/A"}); },
                    BackupOutcome::Incomplete, "Completed, 1 left out",
                    {LeftOutReport("%S/A: Cannot use: Injected fault")}, {"top.txt"}, 1},
        // Restore refuses such names, so storing them would promise what cannot be kept; the
        // report shows the control character as '?', so it never reaches a terminal raw.
        BackupFault{"file name with a control character",
                    [](JobRig& r, test::FaultyFileSystem&) { r.source.WriteFile("A/tab\there", "x"); },
                    BackupOutcome::Incomplete, "Completed, 1 left out",
                    {LeftOutReport("%S/A/tab?here: " + std::string(kControlCharacter))}, kEverything, 1},
        BackupFault{"file name with a terminal escape sequence",
                    [](JobRig& r, test::FaultyFileSystem&) { r.source.WriteFile("A/\x1b]0;owned\x07\x1b[2J", "x"); },
                    BackupOutcome::Incomplete, "Completed, 1 left out",
                    {LeftOutReport("%S/A/?]0;owned??[2J: " + std::string(kControlCharacter))}, kEverything, 1},
        BackupFault{"file named like a drive",
                    [](JobRig& r, test::FaultyFileSystem&) { r.source.WriteFile("C:notes", "x"); },
                    BackupOutcome::Incomplete, "Completed, 1 left out",
                    {LeftOutReport("%S/C:notes: " + std::string(kLeadsOutside))}, kEverything, 1},
        BackupFault{"Latin-1 name too long once read as UTF-8",
                    [](JobRig& r, test::FaultyFileSystem&) { r.source.WriteFile("A/" + std::string(200, '\xE9'), "x"); },
                    BackupOutcome::Incomplete, "Completed, 1 left out",
                    {LeftOutReport("%S/A/" + Repeated200("\xC3\xA9") +
                                   ": its name is too long: 400 bytes once read as UTF-8, at most 255")},
                    kEverything, 1},
        BackupFault{"name that is not UTF-8",
                    [](JobRig& r, test::FaultyFileSystem&) { r.source.WriteFile("A/caf\xE9.txt", "x"); },
                    BackupOutcome::Completed, "Completed Successfully!",
                    {"Some names are not UTF-8. The backup holds them as they are; a restore reads them as "
                     "Windows-1252 text (or in the code page given to it), so they may come back spelled "
                     "otherwise:\n%S/A/caf\\xE9.txt: comes back as caf\xC3\xA9.txt"},
                    {"top.txt", "A/a1.bin", "A/Sub/deep.bin", "A/caf\xE9.txt"}, 1},
        BackupFault{"top folder named like a drive",
                    [](JobRig& r, test::FaultyFileSystem&) {
                        // A top folder named like a drive is left out whole, together with the
                        // file inside it.
                        r.source.WriteFile("C:x/inside", "x");
                        // A colon in a deeper folder's name is kept, and that file is stored.
                        r.source.WriteFile("A/C:deep/kept", "a colon deeper down is no drive designator");
                    },
                    BackupOutcome::Incomplete, "Completed, 1 left out",
                    {LeftOutReport("%S/C:x: " + std::string(kLeadsOutside))},
                    {"top.txt", "A/a1.bin", "A/Sub/deep.bin", "A/C:deep/kept"}, 1},
        BackupFault{"staging area full",
                    [](JobRig&, test::FaultyFileSystem& f) {
                        // The first write to the staging file fails for lack of space. The job
                        // fails before any disc is made, and the message names the private folder,
                        // which "%T" expands to.
                        f.Add({Kind::WriteAfter, "corvane.mcb", 0, Status::Code::NoSpace});
                    },
                    BackupOutcome::Failed, "The backup cannot go on: Cannot use %T/corvane.mcb: Injected fault",
                    {"The backup cannot go on: Cannot use %T/corvane.mcb: Injected fault"}, {}, 0},

        BackupFault{"program cannot be staged for the disc",
                    [](JobRig&, test::FaultyFileSystem& f) { f.Add({Kind::OpenRead, "/program"}); },
                    BackupOutcome::Failed, "Cannot put the program on the disc: Cannot use %P: Injected fault",
                    {"Cannot put corvane.exe on the disc.\nCannot use %P: Injected fault"}, {}, 0},

        // --- the disc fills up ---
        BackupFault{"disc full in the middle of the tree, next disc",
                    [](JobRig& r, test::FaultyFileSystem&) { DiscFullAtSub(r); },
                    BackupOutcome::Completed, "Completed Successfully!", {kInsertAnother}, kEverything, 2},
        BackupFault{"disc full in the middle of the tree, Cancel at the next disc",
                    [](JobRig& r, test::FaultyFileSystem&) {
                        // The Cancel answer is consumed by the next-disc prompt. Only disc 1,
                        // holding top.txt and A/a1.bin, is recorded, and nothing is left pending.
                        DiscFullAtSub(r);
                        r.host.answers.push_back(MessageAnswer::Cancel);
                    },
                    BackupOutcome::Cancelled, "Cancelled", {kInsertAnother}, {"top.txt", "A/a1.bin"}, 1},

        // --- the recorder ---
        BackupFault{"recorder cannot be opened, Cancel",
                    [](JobRig& r, test::FaultyFileSystem&) {
                        // The recorder cannot be opened, so the blank-disc prompt appears and is
                        // answered Cancel: no disc is recorded and no stream is staged.
                        r.master->Fail("OpenExclusive");
                        r.host.answers.push_back(MessageAnswer::Cancel);
                    },
                    BackupOutcome::Cancelled, "Cancelled", {kInsertBlank}, {}, 0},
        BackupFault{"medium not writable, Retry with a blank one",
                    [](JobRig& r, test::FaultyFileSystem&) { r.master->QueueMedia(0); },
                    BackupOutcome::Completed, "Completed Successfully!", {kInsertBlank}, kEverything, 1},
        BackupFault{"recording of the last disc fails",
                    [](JobRig& r, test::FaultyFileSystem&) { r.master->Fail("RecordDisc", kRecordingAttempts); },
                    BackupOutcome::Failed, kRecordingFailed, {kRecordingFailed}, {}, 0, 3},
        BackupFault{"recording of a full disc fails",
                    [](JobRig& r, test::FaultyFileSystem&) {
                        // The disc fills at A/Sub, and every attempt to record it fails. Disc 1 is
                        // never recorded, and its two streams (top and A) stay pending.
                        DiscFullAtSub(r);
                        r.master->Fail("RecordDisc", kRecordingAttempts);
                    },
                    BackupOutcome::Failed, kRecordingFailed, {kRecordingFailed}, {}, 0, 2},
        BackupFault{"recording cancelled",
                    [](JobRig& r, test::FaultyFileSystem&) { CancelAt(r, "SetStatus Burning The Disc..."); },
                    BackupOutcome::Cancelled, "Cancelled", {}, {}, 0, 3},

        // --- Cancel at every stage ---
        BackupFault{"Cancel before the first stream",
                    [](JobRig& r, test::FaultyFileSystem&) { CancelAt(r, "SetStatus Accessing disc burner..."); },
                    BackupOutcome::Cancelled, "Cancelled", {}, {}, 0, 0},
        BackupFault{"Cancel in the middle of a file",
                    [](JobRig& r, test::FaultyFileSystem&) {
                        // A 3 MiB file gives the job time to cancel while it is inside that file.
                        r.source.WriteFile("A/big.bin", test::SampleBytes(3 << 20, 4));
                        r.host.onLog = [&r](const std::string& logged) {
                            // Cancel once more than 1 MiB has been read, which is partway through
                            // big.bin. Only top.txt's stream is whole, so exactly 1 stream is
                            // pending.
                            if (logged.starts_with("ShowCounters ") && r.host.bytesRead > (1 << 20)) r.host.cancelRequested = 1;
                        };
                    },
                    BackupOutcome::Cancelled, "Cancelled", {}, {}, 0, 1},
        BackupFault{"Cancel between folders",
                    [](JobRig& r, test::FaultyFileSystem&) { CancelAt(r, "SetStatus %S/A/Sub"); },
                    BackupOutcome::Cancelled, "Cancelled", {}, {}, 0, 2}),
    [](const ::testing::TestParamInfo<BackupFault>& row) { return test::TestNameOf(row.param.what); });

}  // namespace
}  // namespace corvane
