// The backup job and the folder archiver over the scripted disc layer: what reaches each
// disc, in which order, and what the user is told.

#include <gtest/gtest.h>

#include <algorithm>

#include "JobRig.h"
#include "archive/FolderArchiver.h"
#include "archive/SetCatalogueReader.h"
#include "support/FaultyFileSystem.h"

namespace corvane {
namespace {

using test::DiscImage;
using test::JobRig;
using test::Messages;
using test::TestBackupHost;

// Writes six files (35097 bytes in all, including an empty file, a name with non-ASCII letters and
// a folder name with a space), plus one empty folder. It then rebuilds the tree from the recorded
// streams and checks that it matches the source exactly.
TEST(BackupJob, SpansDiscsInDepthFirstOrderAndEveryByteComesBack) {
    JobRig rig;
    std::map<std::string, std::string> files = {
        {"top.txt", test::SampleBytes(3000, 1)},
        {"A/a1.bin", test::SampleBytes(9000, 2)},
        {"A/Sub/deep.bin", test::SampleBytes(4097, 3)},
        {"A/Sub/empty", ""},
        {"B b/Ünïcode name.txt", test::SampleBytes(9000, 4)},
        {"C/c.bin", test::SampleBytes(10000, 5)},
    };
    for (const auto& [path, content] : files) rig.source.WriteFile(path, content);
    rig.source.MakeFolder("A/Empty");
    // With 8000 bytes per disc against 35097 bytes of content, the job must span several discs,
    // and the size check below requires at least three.
    rig.master->SetCapacity(8000);  // a few streams per disc, payload included

    EXPECT_EQ(rig.Run(), BackupOutcome::Completed) << Messages(rig.host);
    EXPECT_EQ(rig.host.status, "Completed Successfully!");
    ASSERT_GE(rig.master->recordedDiscs().size(), 3u);
    // The program copy and autorun.inf are checked on each recorded disc, not only the first, and
    // the program's bytes must match what the rig supplies.
    for (const DiscImage& disc : rig.master->recordedDiscs()) {
        ASSERT_NE(disc.find("corvane.exe"), nullptr);
        EXPECT_EQ(disc.find("corvane.exe")->bytes, "#!program\n");
        ASSERT_NE(disc.find("autorun.inf"), nullptr);
    }

    auto streams = rig.Streams();
    std::vector<std::string> folders;
    std::map<std::string, std::string> restored;
    for (std::size_t i = 0; i < streams.size(); ++i) {
        // Sequence numbers are counted across all streams on all discs, starting at zero, so a gap
        // would mean a lost or reordered stream.
        EXPECT_EQ(streams[i].name.sequence, static_cast<long long>(i)) << "numbers run on without gap";
        EXPECT_EQ(streams[i].name.label, "DATA");
        folders.push_back(streams[i].content.header.folderPath);
        // The stored folder path begins with a backslash and uses backslashes between parts.
        // Dropping the first character and turning backslashes into slashes gives the
        // source-relative prefix: "\A\Sub" becomes "A/Sub", and the root "\" becomes empty, so its
        // files keep bare names.
        std::string prefix = streams[i].content.header.folderPath.substr(1);
        std::replace(prefix.begin(), prefix.end(), '\\', '/');
        for (const auto& f : streams[i].content.files) restored[prefix.empty() ? f.name : prefix + "/" + f.name] = f.content;
    }
    // Comparing whole maps catches missing, extra and altered files at once, including the empty
    // file, which must come back as an empty string.
    EXPECT_TRUE(restored == files) << "restored " << restored.size() << " of " << files.size() << " files";
    // Depth first, a folder before its sub-folders; siblings in listing order, so compare
    // the order of each folder relative to its parent only.
    ASSERT_EQ(folders.size(), 6u);
    // The six expected folders are the root, A, A\Sub, A\Empty, "B b" and C, so the empty folder
    // A\Empty gets a stream of its own.
    EXPECT_EQ(folders[0], "\\");
    // Gives a folder's index in stream order; a folder that never appeared yields folders.size().
    auto at = [&](const std::string& f) { return std::find(folders.begin(), folders.end(), f) - folders.begin(); };
    EXPECT_LT(at("\\A"), at("\\A\\Sub"));
    EXPECT_LT(at("\\A"), at("\\A\\Empty"));
    // Sub and Empty are both children of A with no sub-folders, so in either sibling order they
    // must sit next to each other; anything between them means A's subtree was left unfinished.
    EXPECT_EQ(std::abs(at("\\A\\Sub") - at("\\A\\Empty")), 1) << "A's subtree is finished before the next folder";
}

// Two folders hold one tiny file each; the log hook makes the disc refuse Two's stream, so the job
// must close disc 1 and carry on onto disc 2.
TEST(BackupJob, RefusedStreamOpensTheNextDiscAfterThePayload) {
    JobRig rig;
    rig.source.WriteFile("one.txt", "1");
    rig.source.WriteFile("Two/two.txt", "2");
    // The root's stream fits; Two's stream finds the disc full.
    rig.host.onLog = [&](const std::string& entry) {
        // Fires when the job's status names Two's folder and makes the recorder's AddData fail
        // with NoSpace, as if the disc filled just as Two's stream is added.
        if (entry == "SetStatus " + rig.source.path() + "/Two") rig.master->Fail("AddData", 1, Status::Code::NoSpace);
    };
    EXPECT_EQ(rig.Run(), BackupOutcome::Completed) << Messages(rig.host);
    const auto& discs = rig.master->recordedDiscs();
    ASSERT_EQ(discs.size(), 2u);
    auto names = discs[1].names();
    // The new disc gets the program, autorun.inf and autorun.sh first, then Two's stream numbered
    // 1 (the root's was 0), and the catalogue last.
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names[0], "corvane.exe");
    EXPECT_EQ(names[1], "autorun.inf");
    EXPECT_EQ(names[2], "autorun.sh");
    EXPECT_NE(names[3].find(" 1.cvn"), std::string::npos) << names[3];
    EXPECT_NE(names[4].find(".catalog"), std::string::npos) << "the catalogue closes every disc: " << names[4];
    // The first disc also ends with its catalogue, so a disc closed on NoSpace still has its
    // catalogue written.
    EXPECT_NE(discs[0].names().back().find(".catalog"), std::string::npos) << discs[0].names().back();
    // The prompt for disc 2 and the labelling instruction for disc 1 must appear together and in
    // this order.
    EXPECT_NE(Messages(rig.host).find("Please insert another disc for disc 2.\nDisc 1 is finished: label it \"1\"."),
              std::string::npos)
        << Messages(rig.host);
    // Each disc passes through adding, burning and done before the next disc starts.
    EXPECT_EQ(rig.host.Entries("ShowDiscStep "), (std::vector<std::string>{"1 adding files", "1 burning", "1 done",
                                                                          "2 adding files", "2 burning", "2 done"}));
}

// The totals count the user's files, not the program every disc carries, and the bar follows
// the bytes read against those measured: one large file weighs what its size says.
TEST(BackupJob, TotalsAndProgressFollowTheBytesOfTheUsersFiles) {
    // The total is 1048576 + 450 = 1049026 bytes. The 200000-byte program is left out of it, so
    // counting any copy of the program would break the exact checks below.
    JobRig rig;
    rig.host.programPath = rig.scratch.WriteFile("program", test::SampleBytes(200000, 7));
    rig.source.WriteFile("Big/big.bin", test::SampleBytes(1 << 20, 1));
    for (int i = 0; i < 50; ++i) rig.source.WriteFile("Small/s" + std::to_string(i), "123456789");
    const std::uint64_t total = (1 << 20) + 50 * 9;
    std::vector<std::pair<int, std::uint64_t>> moves;  // the bar's value, the bytes read then
    rig.host.onLog = [&](const std::string& entry) {
        if (entry.starts_with("SetProgress ")) moves.emplace_back(rig.host.progress, rig.host.bytesRead);
    };
    ASSERT_EQ(rig.Run(), BackupOutcome::Completed) << Messages(rig.host);
    EXPECT_EQ(rig.host.bytesRead, total);
    // Format overhead may push bytes written past bytes read, but only by under 2% (about 20980
    // bytes), while a single 200000-byte program copy would exceed that.
    EXPECT_LT(rig.host.bytesWritten, total + total / 50) << "the program's copies are not counted";
    ASSERT_GE(moves.size(), 10u);
    for (std::size_t i = 0; i < moves.size(); ++i) {
        // The bar is the truncated integer percentage of bytes read. For example, after 524288
        // bytes, 524288 * 100 / 1049026 gives 49, not 50.
        EXPECT_EQ(moves[i].first, static_cast<int>(moves[i].second * 100 / total)) << moves[i].second;
        if (i > 0) {
            // Each SetProgress must raise the bar. Because the small files weigh under 1%, ten or
            // more moves can only come from progress reported while the big file is being read.
            EXPECT_GT(moves[i].first, moves[i - 1].first);
        }
    }
    // The last move reaches exactly 100 once every byte has been read.
    EXPECT_EQ(moves.back().first, 100);
}

TEST(BackupJob, StopInsideALargeFileLeavesThatFolderOffEveryDisc) {
    JobRig rig;
    rig.source.WriteFile("small.txt", "small");
    rig.source.WriteFile("Big/huge.bin", test::SampleBytes(3 << 20, 9));
    rig.host.onLog = [&](const std::string& entry) {
        // rfind with position 0 tests for the prefix. The stop is requested at the first counters
        // update after more than 1 MiB of the 3 MiB file has been read.
        if (entry.rfind("ShowCounters ", 0) == 0 && rig.host.bytesRead > (1 << 20)) rig.host.cancelRequested = 1;
    };
    EXPECT_EQ(rig.Run(), BackupOutcome::Cancelled);
    EXPECT_EQ(rig.host.status, "Cancelled");
    // A cancelled job records no disc. The pending image may hold the root's stream, but not Big's
    // stream, numbered 1.
    EXPECT_TRUE(rig.master->recordedDiscs().empty()) << "the last disc is not recorded";
    for (const auto& file : rig.master->pendingImage().files)
        EXPECT_EQ(file.name.find(" 1.cvn"), std::string::npos) << "Big's stream was added: " << file.name;
    // Reading less than 2 MiB shows the stop was seen between chunks of the one file, rather than
    // after all 3 MiB.
    EXPECT_LT(rig.host.bytesRead, 2u << 20) << "the stop took effect within a chunk";
    // Input controls are re-enabled after a cancel.
    EXPECT_TRUE(rig.host.inputsEnabled);
}

// The cases work out as follows: 1048576 + 524288 = 1572864 bytes gives 1.5 MB; 3070 bytes gives
// 0.0; and 1100 files of 1000 bytes give 1100000 bytes, or 1.0 MB. Rounding each file before
// summing would give 0.0 for the last case.
TEST(BackupJob, ConfirmationShowsMegabytesWithOneDecimal) {
    struct Case {
        std::vector<std::size_t> sizes;
        const char* text;
    } cases[] = {
        {{1024 * 1024, 512 * 1024}, "Are you sure you want to burn 1.5 MB to disc?"},
        {{1023, 2047}, "Are you sure you want to burn 0.0 MB to disc?"},
        // Bytes are summed before they are converted: small files add up.
        {std::vector<std::size_t>(1100, 1000), "Are you sure you want to burn 1.0 MB to disc?"},
    };
    for (const auto& c : cases) {
        JobRig rig;
        for (std::size_t i = 0; i < c.sizes.size(); ++i) rig.source.WriteFile("f" + std::to_string(i), std::string(c.sizes[i], 'x'));
        // Answering No to the confirmation must end the job as Cancelled.
        rig.host.answers = {MessageAnswer::No};
        EXPECT_EQ(rig.Run(), BackupOutcome::Cancelled);
        ASSERT_FALSE(rig.host.messages.empty());
        EXPECT_EQ(rig.host.messages[0].text, c.text);
        EXPECT_EQ(rig.host.messages[0].buttons, MessageButtons::YesNo);
        EXPECT_EQ(rig.host.status, "Cancelled");
        EXPECT_TRUE(rig.host.inputsEnabled);
        // No recorder call may start with AddData, so a No answer stages nothing.
        for (const auto& call : rig.master->log()) EXPECT_EQ(call.rfind("AddData", 0), std::string::npos) << "nothing staged";
    }
}

// Each case removes exactly one thing the job needs before it starts; the job must report it and
// leave the host idle and usable.
TEST(BackupJob, MissingSelectionsAndRecordersAreReported) {
    struct Case {
        const char* what;
        bool recorder, source, matching, master;
        const char* message;
    } cases[] = {
        {"no recorder", false, true, true, true, "You must select a CD/DVD writable drive."},
        {"no source", true, false, true, true, "You must select a USB drive to backup."},
        {"recorder gone", true, true, false, true, "Disc Recorder not accessible."},
        {"no disc layer", true, true, true, false, "Disc Recorder not accessible."},
    };
    for (const auto& c : cases) {
        JobRig rig;
        if (!c.recorder) rig.host.recorderSelection.reset();
        if (!c.source) rig.host.sourceSelection.reset();
        // Replaces the selection with a path that, as the case name says, the disc layer does not
        // offer.
        if (!c.matching) rig.host.recorderSelection = "/dev/sr9";
        // With no disc master at all, the user sees the same message as for a missing recorder.
        if (!c.master) rig.master.reset();
        EXPECT_EQ(rig.Run(), BackupOutcome::NotStarted) << c.what;
        ASSERT_EQ(rig.host.messages.size(), 1u) << c.what;
        EXPECT_EQ(rig.host.messages[0].text, c.message) << c.what;
        EXPECT_EQ(rig.host.status, c.message) << "the last line says why";
        EXPECT_TRUE(rig.host.inputsEnabled) << c.what;
        EXPECT_EQ(rig.host.idle.load(), 1) << c.what;
    }
}

// Four causes of skipping are set up: a file that cannot be opened, one whose read fails after
// 10000 bytes, a backslash in a file name, and a backslash in a folder name.
TEST(BackupJob, FilesThatCannotBeReadAreReportedNeverPassedOverSilently) {
    JobRig rig;
    rig.source.WriteFile("good.txt", "good");
    rig.source.WriteFile("locked.txt", "secret");
    rig.source.WriteFile("Failing/broken.bin", test::SampleBytes(50000, 3));
    rig.source.WriteFile("Failing/after.txt", "after");
    rig.source.WriteFile("back\\slash.txt", "a name the format cannot hold");
    rig.source.WriteFile("odd\\folder/inside.txt", "a folder name the format cannot hold");
    test::FaultyFileSystem faulty;
    faulty.Add({test::Fault::Kind::OpenRead, "locked.txt"});
    faulty.Add({test::Fault::Kind::ReadAfter, "broken.bin", 10000});
    rig.host.files = &faulty;

    EXPECT_EQ(rig.Run(), BackupOutcome::Incomplete);
    EXPECT_NE(rig.host.status, "Completed Successfully!");
    // The folder with a backslash counts as one item, so its inside.txt is not listed separately.
    ASSERT_EQ(rig.host.leftOut.size(), 4u);
    ASSERT_EQ(rig.host.reports.size(), 1u);
    EXPECT_EQ(rig.host.reports[0].intro, "The backup was recorded, but 4 items were left out:");
    // Sorted by path, each named once: the file layer's reasons do not repeat it.
    const std::string src = rig.source.path();
    // Lines sort by byte order, where upper case comes before lower case, so "Failing" precedes
    // "back".
    EXPECT_EQ(rig.host.reports[0].lines,
              (std::vector<std::string>{src + "/Failing/broken.bin: Cannot use: Injected fault",
                                        src + "/back\\slash.txt: its name contains a backslash",
                                        src + "/locked.txt: Cannot use: Injected fault",
                                        src + "/odd\\folder: its name contains a backslash"}));

    std::map<std::string, std::string> stored;
    for (const auto& stream : rig.Streams())
        for (const auto& f : stream.content.files) stored[f.name] = f.content;
    // Only good.txt and after.txt are stored. broken.bin's first 10000 bytes are absent, and
    // after.txt shows the folder carried on after the failure.
    EXPECT_EQ(stored, (std::map<std::string, std::string>{{"good.txt", "good"}, {"after.txt", "after"}}))
        << "a file that failed part-way leaves no partial record";
}

TEST(BackupJob, CompressingOnManyThreadsWritesTheBytesOfOneThread) {
    // Sizes around the 4 KiB pieces and the 64 KiB batches, many small files so batches of
    // several files are in flight at once, and a file that fails part way between them.
    test::ScratchFolder source;  // one tree for both runs, so the stored times agree too
    int seed = 1;
    // The sizes sit either side of the 4096-byte pieces and 65536-byte batches, plus an empty file
    // and a 300000-byte one.
    for (std::size_t size : {0, 1, 4095, 4096, 4097, 65535, 65536, 65537, 300000})
        source.WriteFile("Sizes/" + std::to_string(size) + ".bin", test::SampleBytes(size, seed++));
    for (int i = 0; i < 60; ++i)
        source.WriteFile("Many/Sub" + std::to_string(i % 3) + "/f" + std::to_string(i), test::SampleBytes(700 * i, seed++));
    source.WriteFile("Many/broken.bin", test::SampleBytes(200000, seed++));
    source.WriteFile("top.txt", std::string(150000, 'x'));
    std::vector<std::vector<DiscImage>> runs;
    std::vector<std::vector<std::string>> leftOut, hostLogs, recorderLogs;
    // The same tree is backed up with 0 and with 3 compression workers; the first run is the
    // reference that the second must match.
    for (int workers : {0, 3}) {
        JobRig rig;
        std::string staging;  // the job's private folder, gone once it ends
        // Runs on every host log entry and keeps the staging folder's path while it exists, so it
        // can be masked in the logs afterwards.
        rig.host.onLog = [&](const std::string&) {
            if (!rig.host.tempFolder.path().empty()) staging = rig.host.tempFolder.path();
        };
        rig.host.sourceSelection = SourceChoice{source.path(), std::string("DATA")};
        test::FaultyFileSystem faulty;
        faulty.Add({test::Fault::Kind::ReadAfter, "broken.bin", 100000});
        rig.host.files = &faulty;
        rig.host.compressionWorkers = workers;
        rig.master->SetCapacity(400000);
        EXPECT_EQ(rig.Run(), BackupOutcome::Incomplete) << Messages(rig.host);
        runs.push_back(rig.master->recordedDiscs());
        leftOut.push_back(rig.host.leftOut);
        std::vector<std::string> log = rig.host.log;
        // Each run's own scratch and staging paths are replaced with "<own>", replacing the first
        // occurrence in each entry, so the two logs compare equal.
        for (auto& entry : log)  // the two runs stage the program in folders of their own
            for (const std::string& own : {rig.scratch.path(), staging})
                if (std::size_t at = entry.find(own); at != std::string::npos) entry.replace(at, own.size(), "<own>");
        hostLogs.push_back(log);
        recorderLogs.push_back(rig.master->log());
    }
    // Reading runs ahead across folders and discs, yet the user sees the same steps.
    EXPECT_EQ(hostLogs[0], hostLogs[1]);
    // The recorder must see the same calls in the same order, so reading ahead never changes what
    // is staged or when.
    EXPECT_EQ(recorderLogs[0], recorderLogs[1]);
    ASSERT_GE(runs[0].size(), 2u);
    ASSERT_EQ(runs[0].size(), runs[1].size());
    for (std::size_t d = 0; d < runs[0].size(); ++d) {
        // Each disc must hold the same names in the same order, and each file must hold identical
        // bytes.
        ASSERT_EQ(runs[0][d].names(), runs[1][d].names()) << "disc " << d;
        for (std::size_t f = 0; f < runs[0][d].files.size(); ++f)
            EXPECT_TRUE(runs[0][d].files[f].bytes == runs[1][d].files[f].bytes) << runs[0][d].files[f].name;
    }
    // Each run must leave out broken.bin alone.
    for (const auto& list : leftOut) {
        ASSERT_EQ(list.size(), 1u);
        EXPECT_NE(list[0].find("broken.bin"), std::string::npos);
    }
}

// The catalogue's checksum of each stream is that of the bytes on the disc, for streams whose
// checksum the writer takes as it goes and for one with a record too long for that.
TEST(BackupJob, CatalogueHoldsTheChecksumOfEveryStreamOnTheDisc) {
    // The tree yields three streams: the root, Big (holding the 3 MiB file) and Big\Deeper.
    JobRig rig;
    rig.source.WriteFile("small.txt", "small");
    rig.source.WriteFile("Big/huge.bin", test::SampleBytes(3 << 20, 9));
    rig.source.WriteFile("Big/Deeper/tiny.txt", "tiny");
    ASSERT_EQ(rig.Run(), BackupOutcome::Completed) << Messages(rig.host);
    ASSERT_EQ(rig.master->recordedDiscs().size(), 1u);
    const auto& disc = rig.master->recordedDiscs()[0];
    // The catalogue is looked up by its exact name, built from the label and the job's time stamp.
    const test::DiscFile* catalogue = disc.find("DATA 0812251430.catalog");
    ASSERT_NE(catalogue, nullptr);

    // This visitor keeps only the stream entries and ignores backups and files.
    struct Streams final : CatalogueVisitor {
        std::vector<CatalogueStream> listed;
        void OnBackup(const CatalogueBackup&) override {}
        void OnStream(const CatalogueStream& stream) override { listed.push_back(stream); }
        void OnFile(const CatalogueFile&) override {}
    } streams;
    std::unique_ptr<File> in;
    // The catalogue bytes are written to a scratch file so the reader works through an ordinary
    // File.
    ASSERT_TRUE(DefaultFileSystem().OpenRead(rig.scratch.WriteFile("catalog", catalogue->bytes), in).ok());
    ASSERT_TRUE(ReadSetCatalogue(*in, streams).ok());
    ASSERT_EQ(streams.listed.size(), 3u);
    for (const CatalogueStream& stream : streams.listed) {
        const test::DiscFile* held = disc.find(stream.name);
        ASSERT_NE(held, nullptr) << stream.name;
        // Size and checksum are recomputed from the stream's bytes as held on the disc, hashing
        // the whole stream in one update.
        EXPECT_EQ(stream.size, held->bytes.size()) << stream.name;
        ContentHash hash;
        hash.Update(held->bytes.data(), held->bytes.size());
        EXPECT_EQ(stream.checksum, hash.Digest()) << stream.name;
    }
}

// A source with nothing to back up, or whose root cannot be listed, is refused with its reason
// before anything is asked or staged, and no disc is used.
TEST(BackupJob, ASourceThatIsEmptyOrCannotBeListedIsRefusedBeforeAnyDisc) {
    // The first case uses a listable but empty source; the second makes listing the source root
    // fail.
    struct Case {
        bool listable;
        std::string said;  // the start of what the user is told
    } cases[] = {{true, "There is nothing to back up: "}, {false, "The source "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        JobRig rig;
        test::FaultyFileSystem faults;
        // The fault is placed on listing the source root itself.
        if (!c.listable) faults.Add({test::Fault::Kind::List, rig.source.path()});
        rig.host.files = &faults;
        EXPECT_EQ(rig.Run(), BackupOutcome::Failed);
        ASSERT_EQ(rig.host.messages.size(), 1u);
        // The message begins with the reason followed by the source path, and the status line
        // repeats it exactly.
        EXPECT_TRUE(rig.host.messages[0].text.starts_with(c.said + rig.source.path())) << rig.host.messages[0].text;
        EXPECT_EQ(rig.host.status, rig.host.messages[0].text);
        EXPECT_TRUE(rig.master->recordedDiscs().empty());
        for (const auto& call : rig.master->log()) EXPECT_EQ(call.rfind("AddData", 0), std::string::npos) << "nothing staged";
    }
}

// The files total 1023 + 2047 + 0 = 3070 bytes; the empty file still counts toward the file count.
TEST(MeasureSource, CountsFilesAndTheirBytes) {
    test::ScratchFolder dir;
    dir.WriteFile("a", std::string(1023, 'a'));
    dir.WriteFile("sub/b", std::string(2047, 'b'));
    dir.WriteFile("sub/deeper/empty", "");
    TestBackupHost host;
    ASSERT_TRUE(MeasureSource(host, SourceFolders(dir.path(), {})).ok());
    EXPECT_EQ(host.fileCount, 3u);
    // Kilobytes are bytes divided by 1024, unrounded: 3070 gives about 2.998.
    EXPECT_EQ(host.totalKB, 3070 / 1024.0);
}

// The drive root maps to "\" alone, a trailing slash on the drive is ignored, and "/" as the drive
// still yields one leading backslash.
TEST(StoredFolderPath, IsRelativeToTheDriveWithBackslashes) {
    EXPECT_EQ(StoredFolderPath("/media/u/STICK", "/media/u/STICK"), "\\");
    EXPECT_EQ(StoredFolderPath("/media/u/STICK", "/media/u/STICK/Docs"), "\\Docs");
    EXPECT_EQ(StoredFolderPath("/media/u/STICK", "/media/u/STICK/Docs/2008"), "\\Docs\\2008");
    EXPECT_EQ(StoredFolderPath("/media/u/STICK/", "/media/u/STICK/Docs"), "\\Docs");
    EXPECT_EQ(StoredFolderPath("/", "/etc"), "\\etc");
}

}  // namespace
}  // namespace corvane
