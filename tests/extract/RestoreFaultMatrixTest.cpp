// Every way a restore can go wrong, one row each, for a whole folder stream and for the one
// file in its middle: what is named as not restored and why, what is left in the destination
// (finished files stay, the file in hand is removed, the files after it are restored, nothing
// else appears) and the result reported.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "TestExtractHost.h"
#include "TreeListing.h"
#include "extract/FileExtractor.h"
#include "support/FaultyFileSystem.h"
#include "support/ScratchFolder.h"
#include "support/StreamTestUtil.h"
#include "support/TestNames.h"

namespace corvane {
namespace {

using test::Fault;
using test::TestExtractHost;
using test::TreeListing;
using Kind = Fault::Kind;
using Tree = std::set<std::string>;

// Reason recorded when a file's data in the stream breaks off; the cut-short rows build their
// expected lines from it.
constexpr const char* kExtractError = "There was an error extracting the file!";
// One MiB (1 << 20 = 1048576 bytes) of sample data, large enough that the write fault at 100000,
// the read fault at 200000 and the cut 50000 bytes past its record all fall inside this file's
// data.
const std::string kLarge = test::SampleBytes(1 << 20, 3);
// Expected content of each file by name; every file a row keeps is read back and compared with it.
const std::map<std::string, std::string> kContents = {{"small", "done before"}, {"large", kLarge}, {"later", "x"}};

// A stream of three files in a "disc" folder; destinations "out" (the folder stream) and
// "single" (the large file alone) beside it.
struct RestoreRig {
    // Declared first on purpose: the members below call scratch while they are initialised, and
    // members are initialised in declaration order.
    test::ScratchFolder scratch;
    std::string stream = scratch.MakeFolder("disc") + "/s 0.cvn";
    std::string out = scratch.MakeFolder("out");
    std::string single = scratch.MakeFolder("single");
    // Shared by both runs of a test, so a fault rule added by a row's arrange step applies to the
    // folder restore and to the single-file restore alike.
    test::FaultyFileSystem files;

    RestoreRig() {
        // The order small, large, later is what lets a fault in large leave small finished and
        // later still to come; the empty text is the password.
        EXPECT_TRUE(test::WriteSampleStream(stream, "\\Docs", "",
                                            {{"small", kContents.at("small")}, {"large", kLarge}, {"later", kContents.at("later")}})
                        .ok());
    }
    // Keeps the stream's first bytes only.
    void CutStream(std::uint64_t length) const {
        // Rewrites the stream in place with only its first bytes, so every later read sees a
        // stream that simply ends at length.
        scratch.WriteFile("disc/s 0.cvn", test::ReadWholeFile(stream).substr(0, length));
    }
    // Presses Cancel part-way through the large file.
    static void CancelInsideLargeFile(TestExtractHost& host) {
        // Only sets the flag, which the extraction must notice. It fires once a percent strictly
        // between 0 and 100 arrives and at least three reports are already held under the current
        // status, so the cancel comes part-way through a file rather than at its start or end.
        host.onProgress = [](TestExtractHost& h, int percent) {
            if (percent > 0 && percent < 100 && h.progressUnder[h.status()].size() >= 3) h.cancelRequested = 1;
        };
    }
    // "%O", "%F" and "%S" in an expected text stand for the two destinations and the stream.
    std::string Expand(std::string text) const {
        // Each key is two characters, matching the 2 passed to replace, and every occurrence is
        // replaced: "Cannot use %O/Docs/large" becomes the out folder's path followed by
        // /Docs/large.
        for (auto [key, value] : {std::pair{"%O", out}, {"%F", single}, {"%S", stream}})
            for (std::size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, 2, value);
        return text;
    }
};

// One row of the matrix: a fault set up by arrange, then what the folder restore and the
// single-file restore must each report and leave behind.
struct RestoreFault {
    const char* what;
    std::function<void(RestoreRig&)> arrange;
    // The folder stream into "out".
    std::vector<std::string> folderNotRestored;  // "shown: reason"
    // Paths relative to out that must exist afterwards; any extra path fails the row.
    Tree folderKept;
    std::string folderStatus;
    // The large file alone into "single".
    std::vector<std::string> fileNotRestored;
    // Return value expected from ExtractFileRecord: the rows use 1 when the file fails and 0 when
    // it is restored or cancelled.
    int fileResult;
    // When true, single must hold exactly the file large with kLarge's bytes; when false, single
    // must be empty.
    bool fileKept;
    std::string fileStatus;
};

// Lets gtest print a failing row by its description instead of as raw bytes.
void PrintTo(const RestoreFault& row, std::ostream* os) { *os << row.what; }

class RestoreFaultMatrix : public ::testing::TestWithParam<RestoreFault> {};

// Joins each pair the host recorded into "shown: reason" in the host's order, so it compares
// directly with a row's expected list.
std::vector<std::string> Named(const TestExtractHost& host) {
    std::vector<std::string> named;
    for (const auto& [shown, reason] : host.notRestored) named.push_back(shown + ": " + reason);
    return named;
}

std::vector<std::string> Expanded(const RestoreRig& rig, const std::vector<std::string>& texts) {
    std::vector<std::string> expanded;
    for (const auto& text : texts) expanded.push_back(rig.Expand(text));
    return expanded;
}

TEST_P(RestoreFaultMatrix, TellsTheUserKeepsFinishedFilesAndRemovesTheRest) {
    const RestoreFault& row = GetParam();
    RestoreRig rig;
    // Taken before arrange, which may cut the stream or add a read fault, so the offset is always
    // that of the intact stream.
    const std::uint64_t largeRecord = test::OffsetOf(rig.stream, "large");
    row.arrange(rig);
    // Cancel rows are told apart by their folder status alone.
    const bool cancels = row.folderStatus == "Cancelled";

    TestExtractHost folder(rig.out);
    // Routing the host through rig.files is what lets the row's injected faults reach it.
    folder.files = &rig.files;
    if (cancels) RestoreRig::CancelInsideLargeFile(folder);
    ExtractFolderStream(folder, rig.stream);
    // No row raises a message: every failure must show up in the not-restored list instead.
    EXPECT_TRUE(folder.messages.empty());
    EXPECT_EQ(Named(folder), Expanded(rig, row.folderNotRestored));
    EXPECT_EQ(TreeListing(rig.out), row.folderKept);
    EXPECT_EQ(folder.status(), row.folderStatus);
    // Must stay 0 in every other row, which shows the host never sets the flag on its own.
    EXPECT_EQ(folder.cancelRequested.load(), cancels ? 1 : 0);
    // Only files the row expects to remain are read back; files that must be gone are covered by
    // the listing check above.
    for (const auto& [name, content] : kContents) {
        if (row.folderKept.count("Docs/" + name)) {
            EXPECT_EQ(test::ReadWholeFile(rig.out + "/Docs/" + name), content) << name;
        }
    }

    TestExtractHost file(rig.single);
    file.files = &rig.files;
    if (cancels) RestoreRig::CancelInsideLargeFile(file);
    // Restores the large record alone, from the offset found before arrange and under the name it
    // was written with.
    EXPECT_EQ(ExtractFileRecord(file, rig.stream, largeRecord, "large"), row.fileResult);
    EXPECT_TRUE(file.messages.empty());
    EXPECT_EQ(Named(file), Expanded(rig, row.fileNotRestored));
    EXPECT_EQ(TreeListing(rig.single), row.fileKept ? Tree{"large"} : Tree{});
    if (row.fileKept) {
        EXPECT_EQ(test::ReadWholeFile(rig.single + "/large"), kLarge);
    }
    EXPECT_EQ(file.status(), row.fileStatus);

    // Everything under scratch except the two destinations; only the disc folder and its stream
    // may be there, so a temporary file left beside a destination fails the test.
    Tree elsewhere;
    for (const auto& path : TreeListing(rig.scratch.path()))
        if (!path.starts_with("out") && !path.starts_with("single")) elsewhere.insert(path);
    EXPECT_EQ(elsewhere, (Tree{"disc", "disc/s 0.cvn"})) << "nothing is written beside the destinations";
}

// Shared kept trees: a failure that stops reading the stream leaves only small, while one limited
// to the large file also lets later be restored.
const Tree kSmallOnly = {"Docs", "Docs/small"};
const Tree kAllButLarge = {"Docs", "Docs/small", "Docs/later"};
const std::string kRestDamaged = "Docs: the rest of the stream is damaged";

// Each row becomes a test named after its description; most faults aim at the name large or at
// offsets inside it, so small is always done first.
INSTANTIATE_TEST_SUITE_P(
    Rows, RestoreFaultMatrix,
    ::testing::Values(
        RestoreFault{"destination full in the middle of a file",
                     [](RestoreRig& r) { r.files.Add({Kind::WriteAfter, "large", 100000, Status::Code::NoSpace}); },
                     {"Docs\\large: Cannot use %O/Docs/large: Injected fault"}, kAllButLarge, "Error",
                     {"large: Cannot use %F/large: Injected fault"}, 1, false, "Error"},
        RestoreFault{"full disk found when the file is closed",
                     [](RestoreRig& r) { r.files.Add({Kind::Close, "large", 0, Status::Code::NoSpace}); },
                     {"Docs\\large: Cannot use %O/Docs/large: Injected fault"}, kAllButLarge, "Error",
                     {"large: Cannot use %F/large: Injected fault"}, 1, false, "Error"},
        RestoreFault{"target file not creatable",
                     [](RestoreRig& r) { r.files.Add({Kind::OpenWrite, "large", 0, Status::Code::AccessDenied}); },
                     {"Docs\\large: Cannot use %O/Docs/large: Injected fault"}, kAllButLarge, "Error",
                     {"large: Cannot use %F/large: Injected fault"}, 1, false, "Error"},
        // A folder stream makes its folders; a single file goes into an existing folder only.
        RestoreFault{"destination folder missing",
                     [](RestoreRig& r) {
                         // Both folders are still empty at this point, so remove deletes them; the
                         // folder restore makes out again and restores every file, while the
                         // single-file restore needs single to exist.
                         std::filesystem::remove(r.out);
                         std::filesystem::remove(r.single);
                     },
                     {}, {"Docs", "Docs/small", "Docs/large", "Docs/later"}, "Extracted",
                     {"large: Cannot open folder %F: No such file or directory"}, 1, false, "Error"},
        // Every file of a folder that cannot be made is named.
        RestoreFault{"folder cannot be created",
                     [](RestoreRig& r) { r.files.Add({Kind::CreateFolder, "/Docs", 0, Status::Code::AccessDenied}); },
                     {"Docs\\small: Cannot use %O/Docs: Injected fault", "Docs\\large: Cannot use %O/Docs: Injected fault",
                      "Docs\\later: Cannot use %O/Docs: Injected fault"},
                     {}, "Error", {}, 0, true, "Extracted"},
        RestoreFault{"disc read error in the middle of a file",
                     [](RestoreRig& r) { r.files.Add({Kind::ReadAfter, ".cvn", 200000}); },
                     {"Docs\\large: Cannot use %S: Injected fault", "Docs: the rest of the stream could not be read: Cannot use %S: Injected fault"},
                     kSmallOnly, "Error", {"large: Cannot use %S: Injected fault"}, 1, false, "Error"},
        RestoreFault{"stream cut short inside a file",
                     [](RestoreRig& r) { r.CutStream(test::OffsetOf(r.stream, "large") + 50000); },
                     {"Docs\\large: " + std::string(kExtractError), kRestDamaged}, kSmallOnly, "Error",
                     {"large: " + std::string(kExtractError)}, 1, false, "Error"},
        RestoreFault{"stream header cut short",
                     [](RestoreRig& r) { r.CutStream(3); },
                     {"%S: Damaged stream: too short for a folder header"}, {}, "Error",
                     {"large: " + std::string(kExtractError)}, 1, false, "Error"},
        RestoreFault{"stream cut short between files",
                     [](RestoreRig& r) { r.CutStream(test::OffsetOf(r.stream, "later") - 3); },
                     {kRestDamaged}, {"Docs", "Docs/small", "Docs/large"}, "Error", {}, 0, true, "Extracted"},
        // ExtractFileRecord answers 0 for a cancelled file: the run stops through the cancel flag.
        RestoreFault{"Cancel in the middle of a file", [](RestoreRig&) {}, {}, kSmallOnly, "Cancelled", {}, 0, false,
                     "Cancelled"}),
    [](const ::testing::TestParamInfo<RestoreFault>& row) { return test::TestNameOf(row.param.what); });

}  // namespace
}  // namespace corvane
