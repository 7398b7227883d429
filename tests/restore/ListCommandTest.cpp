/*
 * Runs the built program as a child process with its list command and checks what it prints: the
 * tree on standard output, the problems it names on standard error, and an exit code of 1 when
 * anything was left out. The ListCommand fixture writes one backup split over two scratch disc
 * folders and a password-protected backup of another drive. The ListAcrossTheSet tests place
 * chosen discs of a spanned backup with catalogues, and one builds a large catalogue to bound the
 * memory a listing takes.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QProcess>
#include <filesystem>
#include <fstream>

#include "archive/SetCatalogueWriter.h"

#include "support/ScratchFolder.h"
#include "support/SpannedBackup.h"
#include "support/StreamTestUtil.h"

namespace corvane {
namespace {

using test::ScratchFolder;
using test::WriteSampleStream;

struct Outcome {
    // Stays -1 only if the outcome is never filled in from a finished process.
    int exitCode = -1;
    std::string out;
    std::string err;
};

Outcome Corvane(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(CORVANE_BINARY_PATH), arguments);
    // Waits up to 120000 ms, two minutes; on a timeout the test fails but still returns what the
    // process had written.
    EXPECT_TRUE(process.waitForFinished(120000));
    return {process.exitCode(), process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Two discs of one backup, and a protected backup of another drive.
class ListCommand : public ::testing::Test {
  protected:
    ListCommand() {
        // DATA is split over two discs, root and Docs on disc1 and Docs\2008 on disc2, and Safe on
        // disc2 needs the password pw.
        Write(disc1 / "DATA 0812251430 0.cvn", "\\", "", {{"b.txt", "b"}, {"a.txt", "a"}});
        Write(disc1 / "DATA 0812251430 1.cvn", "\\Docs", "", {{"r.txt", "r"}});
        Write(disc2 / "DATA 0812251430 2.cvn", "\\Docs\\2008", "", {{"x.txt", "x"}});
        Write(disc2 / "Safe 0901011200 0.cvn", "\\", "pw", {{"s.txt", "s"}});
    }
    static void Write(const std::string& path, const std::string& folder,
                      const std::string& password, const std::vector<test::SampleFile>& files) {
        ASSERT_TRUE(WriteSampleStream(path, folder, password, files).ok()) << path;
    }

    ScratchFolder disc1, disc2, other;
};

TEST_F(ListCommand, PrintsEveryDiscAsOneTree) {
    // The discs are given in reverse order, yet one tree comes out, with files listed under each
    // folder.
    const Outcome run = Corvane({"list", Q(disc2.path()), Q(disc1.path())});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out,
              "DATA\n"
              "  08-12-25 14:30\n"
              "    Docs\n"
              "      2008\n"
              "        x.txt\n"
              "      r.txt\n"
              "    ROOT\n"
              "      a.txt\n"
              "      b.txt\n"
              "Safe\n"
              "  09-01-01 12:00\n"
              "    <protected>\n");
}

TEST_F(ListCommand, ThePasswordOpensProtectedFolders) {
    // The trailing spaces and newline in the file must not stop pw from opening Safe.
    const std::string right = other.WriteFile("right", "pw  \n");
    Outcome run = Corvane({"list", Q(disc1.path()), Q(disc2.path()), "--password-file", Q(right)});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Safe\n  09-01-01 12:00\n    ROOT\n      s.txt\n"), std::string::npos)
        << run.out;

    const std::string wrong = other.WriteFile("wrong", "PW\n");
    // Upper case does not open the backup: the listing still runs, showing <protected> and naming
    // the password on standard error.
    run = Corvane({"list", Q(disc2.path()), "--password-file", Q(wrong)});
    EXPECT_NE(run.out.find("<protected>"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("does not open"), std::string::npos) << run.err;
}

TEST_F(ListCommand, AFolderWithoutStreamsIsNamedAndTheRestIsListed) {
    other.WriteFile("notes.txt", "no streams here");
    const Outcome alone = Corvane({"list", Q(disc1.path())});
    // Without disc2 the listing still succeeds, since nothing in disc1's streams tells that a disc
    // is missing.
    ASSERT_EQ(alone.exitCode, 0) << "a missing last disc cannot be told from the streams";
    // A folder with no streams and a path that does not exist both give exit code 1, the same
    // standard output as disc1 alone, and the folder named on standard error.
    for (const std::string& folder : {other.path(), other / "missing"}) {
        const Outcome run = Corvane({"list", Q(disc1.path()), Q(folder)});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, alone.out);
        EXPECT_NE(run.err.find(folder), std::string::npos) << run.err;
    }
}

TEST_F(ListCommand, AStreamCutShortIsNamedWithTheFilesBeforeTheCut) {
    const std::string cut = other / "CUT 0812251430 0.cvn";
    Write(cut, "\\", "", {{"a.txt", "a"}, {"b.txt", ""}});
    // Dropping the last 10 bytes damages b.txt's record, which is empty, so only a.txt is listed
    // before the cut.
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) - 10);
    const Outcome run = Corvane({"list", Q(other.path())});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "CUT\n  08-12-25 14:30\n    ROOT\n      a.txt\n");
    EXPECT_NE(run.err.find(cut + ": the files after those listed could not be read: "), std::string::npos) << run.err;
}

// Shift-JIS names hold 0x5C, the byte of the separator, as the second byte of many characters.
TEST_F(ListCommand, ShiftJisFolderNamesAreNotTornAtTheSeparatorByte) {
    Write(other / "JP 0812251430 0.cvn", "\\\x83\x5C\x83t\x83g\\\x95\x5C", "", {{"\x95\x5C.txt", "x"}});
    // The names are read as cp932, so each folder name stays whole and two levels of folders come
    // out.
    const Outcome run = Corvane({"list", Q(other.path()), "--names", "cp932"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "JP\n  08-12-25 14:30\n    ソフト\n      表\n        表.txt\n");
}

TEST_F(ListCommand, ControlCharactersFromTheDiscAreShownAsQuestionMarks) {
    // Escape, bell and the two-byte sequence after osc must each be shown as one question mark
    // rather than reach the terminal.
    Write(other / "EVIL 0812251430 0.cvn", "\\", "", {{"red\x1b[31m\x07", "x"}, {"osc\xC2\x9D" "0;t", "y"}});
    Write(other / "EVIL 0812251430 1.cvn", "\\Dir\x1b[2J", "", {{"z", "z"}});
    const Outcome run = Corvane({"list", Q(other.path())});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Dir sorts before ROOT, and within ROOT osc sorts before red.
    EXPECT_EQ(run.out, "EVIL\n  08-12-25 14:30\n    Dir?[2J\n      z\n    ROOT\n      osc?0;t\n      red?[31m?\n");
}

// The outline below the drive and backup lines, which name the scratch folder and the time.
std::string BelowBackup(const std::string& outline) {
    std::size_t at = 0;
    // Moves past the first two newlines, the drive line and the backup line.
    for (int line = 0; line < 2 && at != std::string::npos; ++line) at = outline.find('\n', at) + 1;
    return at == std::string::npos ? outline : outline.substr(at);
}

// Flips one byte of the catalogue inside a disc image.
void DamageCatalogue(const std::string& image) {
    std::string bytes = test::ReadWholeFile(image);
    // The magic, the format version and the backup's record: the programs hold the magic too.
    const std::size_t at = bytes.find(std::string("CVNCATLG\x01\0\0\0B", 13));
    ASSERT_NE(at, std::string::npos);
    // Flips the lowest bit of the byte 20 past the start of the match; the test below expects this
    // to fail the catalogue's checksum.
    bytes[at + 20] = static_cast<char>(bytes[at + 20] ^ 0x01);
    std::ofstream(image, std::ios::binary | std::ios::trunc) << bytes;
}

// The newest catalogue present knows the whole backup: every folder is listed, those whose
// discs were not given marked with their disc, and each missing disc named.
TEST(ListAcrossTheSet, EveryFolderShowsAndAbsentOnesNameTheirDisc) {
    const test::SpannedBackup backup;
    struct Case {
        std::vector<int> discs;
        std::string outline;
        std::vector<std::string> missing;
    };
    // Each case gives the discs placed, the outline below the backup line and the missing discs
    // named on standard error; folders from absent discs carry their disc number, and Video comes
    // only from disc 3's catalogue or stream.
    const std::vector<Case> cases = {
        {{3},
         "    Docs (the catalogue says disc 1)\n      2008 (the catalogue says disc 1)\n        a.bin\n      r.txt\n    Music (the catalogue says disc 2)\n"
         "      m.bin\n    ROOT (the catalogue says disc 1)\n      readme.txt\n    Video\n      v.bin\n",
         {"disc 1 ", "disc 2 "}},
        {{1, 3},
         "    Docs\n      2008\n        a.bin\n      r.txt\n    Music (the catalogue says disc 2)\n      m.bin\n    ROOT\n"
         "      readme.txt\n    Video\n      v.bin\n",
         {"disc 2 "}},
        // Disc 2's catalogue knows of disc 3 only that it follows: its folders cannot be shown.
        {{2},
         "    Docs (the catalogue says disc 1)\n      2008 (the catalogue says disc 1)\n        a.bin\n      r.txt\n    Music\n      m.bin\n"
         "    ROOT (the catalogue says disc 1)\n      readme.txt\n",
         {"disc 1 ", "disc 3 "}},
        {{1, 2},
         "    Docs\n      2008\n        a.bin\n      r.txt\n    Music\n      m.bin\n    ROOT\n      readme.txt\n",
         {"disc 3 "}},
        {{1, 2, 3},
         "    Docs\n      2008\n        a.bin\n      r.txt\n    Music\n      m.bin\n    ROOT\n      readme.txt\n"
         "    Video\n      v.bin\n",
         {}},
    };
    for (const Case& c : cases) {
        ScratchFolder place;
        // PlaceWith puts the chosen discs into place and returns the folder to list.
        const Outcome run = Corvane({"list", Q(backup.PlaceWith(place, c.discs))});
        SCOPED_TRACE(testing::PrintToString(c.discs));
        EXPECT_EQ(BelowBackup(run.out), c.outline);
        EXPECT_EQ(run.exitCode, c.missing.empty() ? 0 : 1) << run.err;
        for (const std::string& disc : c.missing)
            EXPECT_NE(run.err.find(disc + "of "), std::string::npos) << run.err;
    }
}

// A large catalogue of discs not given is listed in little more memory than its own size: the
// files it names are written from it, not copied into the tree once more and into the text once
// again (which took seven times its size).
TEST(ListAcrossTheSet, ALargeCatalogueIsListedInLittleMoreMemoryThanItsSize) {
    ScratchFolder place;
    const std::string backup = "BIG 0812251430";
    // 12 streams of 20000 files each; every file record is 100 bytes after the last, starting at
    // 40.
    constexpr std::uint32_t kStreams = 12, kFiles = 20000;
    SetCatalogueWriter writer(backup, 1230215400, place.path());
    std::vector<CatalogueFile> files(kFiles);
    for (std::uint32_t s = 0; s < kStreams; ++s) {
        std::uint64_t offset = 40;
        for (std::uint32_t f = 0; f < kFiles; ++f, offset += 100)
            files[f] = {"file number " + std::to_string(f) + ".txt", offset, 1, 0, 0, {}};
        // Stream s goes on disc s + 1, the first at the root and the rest in "Folder s", with the
        // offset past its last file.
        writer.AddStream({backup + " " + std::to_string(s) + ".cvn", s, s + 1, s ? "\\Folder " + std::to_string(s) : "\\",
                          false, offset, {}},
                         files);
    }
    const std::string catalogue = place.WriteFile(backup + ".catalog", writer.Bytes(kStreams));
    const auto catalogueKiB = static_cast<long>(std::filesystem::file_size(catalogue) / 1024);

    const Outcome run = Corvane({"list", Q(place.path())});
    EXPECT_EQ(run.exitCode, 1) << "its discs were not given";
    // One line for the drive, one for the backup, then per stream a folder line and 20000 file
    // lines: 2 + 12 × 20001 = 240014.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2 + kStreams * (1 + kFiles));
    // Files sort as text, so file number 10 follows file number 1.
    EXPECT_NE(run.out.find("    Folder 11 (the catalogue says disc 12)\n      file number 0.txt\n      file number 1.txt\n"
                           "      file number 10.txt\n"),
              std::string::npos);
    if (CORVANE_SANITIZED) return;  // their shadow memory says nothing of the program's own
    rusage usage{};
    // RUSAGE_CHILDREN covers the finished child process, and on Linux ru_maxrss is given in KiB.
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
    // The peak may be at most three times the catalogue's size plus 20 MiB (20 × 1024 KiB).
    EXPECT_LT(usage.ru_maxrss, 3 * catalogueKiB + 20 * 1024) << "KiB, for a catalogue of " << catalogueKiB << " KiB";
}

// A catalogue that is damaged, or a file that is no catalogue, is named, and the streams
// present are listed without it as before.
TEST(ListAcrossTheSet, ABadCatalogueIsNamedAndTheStreamsAreListedWithoutIt) {
    const test::SpannedBackup backup;
    ScratchFolder damaged;
    backup.PlaceWith(damaged, {3});
    // Every file placed with disc 3 goes through DamageCatalogue.
    for (const auto& entry : std::filesystem::directory_iterator(damaged.path())) DamageCatalogue(entry.path());
    Outcome run = Corvane({"list", Q(damaged.path())});
    // Without the catalogue only disc 3's own folder, Video, can be listed.
    EXPECT_EQ(BelowBackup(run.out), "    Video\n      v.bin\n");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("The catalogue is damaged: its checksum does not match; the streams are read without it"),
              std::string::npos)
        << run.err;

    ScratchFolder foreign;
    ASSERT_TRUE(WriteSampleStream(foreign / "DATA 0812251430 0.cvn", "\\", "", {{"a.txt", "a"}}).ok());
    // A catalogue name beside the stream, holding text that is no catalogue.
    foreign.WriteFile("DATA 0812251430.catalog", "not a catalogue at all");
    run = Corvane({"list", Q(foreign.path())});
    EXPECT_EQ(run.out, "DATA\n  08-12-25 14:30\n    ROOT\n      a.txt\n");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("DATA 0812251430.catalog was not used: This is not a catalogue of a backup"), std::string::npos)
        << run.err;
}

TEST(CommandLine, HelpListsTheRestoreCommands) {
    const Outcome run = Corvane({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    // Each command is looked for at two spaces of indent followed by a space.
    EXPECT_NE(run.out.find("  list "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  browse "), std::string::npos) << run.out;
}

}  // namespace
}  // namespace corvane
