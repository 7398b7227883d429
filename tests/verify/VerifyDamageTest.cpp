// A backup made by the real program over three image discs verifies as good; each kind of
// damage done to its images afterwards is found by corvane verify, named, and fails it.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

#include "archive/SetCatalogueWriter.h"
#include "archive/StreamFormat.h"
#include "disc/ImageFileSystem.h"
#include "support/ProgramPayload.h"
#include "support/RunningProgram.h"
#include "support/ScratchFolder.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::RunningProgram;
using test::ScratchFolder;

constexpr char kDamagedFile[] = "photo.bin";

// The three discs of one backup, made once for every case.
class VerifyDamageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        source_ = new ScratchFolder;
        discs_ = new ScratchFolder;
        for (const char* folder : {"Alpha", "Beta", "Gamma"}) {
            // Each of the three folders gets a 200000-byte photo.bin and a 30000-byte notes.txt,
            // both filled from the folder's first letter, so the folders' contents differ from one
            // another.
            source_->WriteFile(std::string(folder) + "/" + kDamagedFile, test::SampleBytes(200000, folder[0]));
            source_->WriteFile(std::string(folder) + "/notes.txt", std::string(30000, folder[0]));
        }
        // The capacity allows the program payload plus 256000 bytes, against 230000 bytes of files
        // per folder; SetUp then checks that the backup came out as exactly three images.
        const std::string capacity = std::to_string(test::ProgramPayloadSize() + 250 * 1024);
        // The backup runs only once, here, and only the images it leaves in discs_ are kept; its
        // temporary folder is dropped when this function returns.
        ScratchFolder tmp;
        RunningProgram backup({"backup", source_->path(), "--images", discs_->path(), "--capacity", capacity, "--yes"},
                              {tmp.path()});
        // A failed ASSERT in this static function returns only from SetUpTestSuite; every case
        // then runs against whatever discs_ holds.
        ASSERT_EQ(backup.Finish(), 0) << backup.output();
    }
    // The two folders are created with new so that they outlive each test fixture, and they are
    // freed here once all cases have run.
    static void TearDownTestSuite() {
        delete source_;
        delete discs_;
    }

    void SetUp() override {
        // Each test damages only its own copy in copy_, so the discs made once in discs_ stay
        // whole for the cases that follow.
        for (const auto& entry : fs::directory_iterator(discs_->path()))
            fs::copy_file(entry.path(), copy_ / entry.path().filename().string());
        for (const auto& entry : fs::directory_iterator(copy_.path())) images_.push_back(entry.path().string());
        // The images are sorted by path so that images_[0..2] keep a fixed order; the cases treat
        // images_[1] as disc 2 and images_[2] as disc 3.
        std::sort(images_.begin(), images_.end());
        ASSERT_EQ(images_.size(), 3u);
    }

    // The bytes of a file of an image, as our reader gives them.
    static std::string FileOfImage(const std::string& image, const std::string& name) {
        // Reads through the image's own file system rather than the raw bytes, so the result is
        // the file as verify would see it.
        ImageFileSystem files(DefaultFileSystem());
        std::unique_ptr<File> in;
        EXPECT_TRUE(files.OpenRead(image + "/" + name, in).ok());
        // Reads at most 1 MiB: a longer file comes back cut to its first 1 MiB, and got is the
        // number of bytes actually read.
        std::string bytes(1 << 20, '\0');
        std::size_t got = 0;
        EXPECT_TRUE(in && in->ReadFull(bytes.data(), bytes.size(), got).ok());
        bytes.resize(got);
        return bytes;
    }

    // The one file of the image whose name ends in ending.
    static std::string NameInImage(const std::string& image, const std::string& ending) {
        // Returns the first matching name. A name equal to the ending alone does not match,
        // because it must be strictly longer. If nothing matches, the test fails and the empty
        // string is returned.
        ImageFileSystem files(DefaultFileSystem());
        std::vector<FolderEntry> entries;
        EXPECT_TRUE(files.ListFolder(image, entries).ok());
        for (const FolderEntry& entry : entries)
            if (entry.name.size() > ending.size() && entry.name.ends_with(ending)) return entry.name;
        ADD_FAILURE() << "no " << ending << " in " << image;
        return "";
    }

    // Changes the bytes of a file inside the image where they lie in the image file.
    static void ChangeInImage(const std::string& image, const std::string& name,
                              const std::function<void(std::string&)>& change) {
        // The file's bytes are found in the raw image by their first occurrence, so this relies on
        // the file lying in one unbroken run that appears nowhere earlier.
        const std::string original = FileOfImage(image, name);
        std::string raw = test::ReadWholeFile(image);
        const std::size_t at = raw.find(original);
        ASSERT_NE(at, std::string::npos);
        std::string changed = original;
        change(changed);
        // The change must keep the size, because the new bytes overwrite the old ones in place; a
        // longer or shorter file would shift everything after it in the image.
        ASSERT_EQ(changed.size(), original.size());
        raw.replace(at, original.size(), changed);
        // The whole image is rewritten with the one run of bytes changed; every other byte,
        // including any checksums the image holds, is left as it was.
        std::ofstream(image, std::ios::binary | std::ios::trunc) << raw;
    }

    // Where the DataSize of the damaged file's record lies in the stream.
    static std::uint64_t RecordOffset(const std::string& stream) {
        // StreamReader reads from a File, so the stream's bytes are first written to a scratch
        // file and opened from there.
        ScratchFolder scratch;
        const std::string path = scratch.WriteFile("s.cvn", stream);
        std::unique_ptr<File> in;
        EXPECT_TRUE(DefaultFileSystem().OpenRead(path, in).ok());
        StreamReader reader(*in);
        FolderHeader header;
        EXPECT_TRUE(reader.ReadFolderHeader(header).ok());
        FileRecord record;
        // Reads records in order until NextRecord fails or finds none; the offset of the first
        // record named photo.bin is returned, or 0 if the test has already failed.
        for (bool found = true; reader.NextRecord(record, found).ok() && found;)
            if (record.fileName == kDamagedFile) return record.recordOffset;
        ADD_FAILURE() << "no " << kDamagedFile;
        return 0;
    }

    // Every verify run gets this test's own temporary folder.
    RunningProgram::Options Options() const { return {tmp_.path()}; }

    static ScratchFolder* source_;
    static ScratchFolder* discs_;
    ScratchFolder copy_, tmp_;
    std::vector<std::string> images_;
};

// Both stay null until SetUpTestSuite runs.
ScratchFolder* VerifyDamageTest::source_ = nullptr;
ScratchFolder* VerifyDamageTest::discs_ = nullptr;

TEST_F(VerifyDamageTest, UndamagedSetVerifiesAndItsTableSaysOk) {
    // Verify is given the folder holding all three copied images, so the whole set is checked.
    RunningProgram verify({"verify", copy_.path()}, Options());
    EXPECT_EQ(verify.Finish(), 0) << verify.output();
    for (const char* line : {"disc 1)", "disc 2)", "disc 3)", "3 discs, all given", "checked against its catalogue",
                             "image MD5 sum: matches"})
        EXPECT_NE(verify.output().find(line), std::string::npos) << line << "\n" << verify.output();
    // A case that passes must show every line above and never the word DAMAGED.
    EXPECT_EQ(verify.output().find("DAMAGED"), std::string::npos) << verify.output();
}

// One named kind of damage, applied by apply, which returns the strings the verify output must
// contain.
struct Damage {
    const char* what;
    // Damages the second disc's image (or the set); returns the names the table must show.
    std::function<std::vector<std::string>(const std::string& image, const std::string& stream)> apply;
};

TEST_F(VerifyDamageTest, EachDamageIsFoundNamedAndFails) {
    const std::vector<Damage> cases = {
        {"a flipped byte in a chunk",
         [](const std::string& image, const std::string& stream) {
             ChangeInImage(image, stream, [](std::string& bytes) {
                 // For example, a record at offset 1000 gives a first chunk at 1020. Its 4-byte
                 // length comes first, so 1124 is the 100th byte of that chunk's data.
                 const std::uint64_t chunk = RecordOffset(bytes) + 4 + 16;  // past DataSize and the times
                 bytes[chunk + 4 + 100] ^= 0x20;
             });
             return std::vector<std::string>{stream, kDamagedFile, "does not decode"};
         }},
        {"a flipped byte in the stream's header",
         [](const std::string& image, const std::string& stream) {
             // Only one bit is flipped, so the size stays the same and ChangeInImage's size check
             // holds.
             ChangeInImage(image, stream, [](std::string& bytes) { bytes[5] ^= 0x01; });  // the folder's name
             return std::vector<std::string>{stream, "holds the folder"};
         }},
        {"a flipped byte in a record's DataSize",
         [](const std::string& image, const std::string& stream) {
             // Flips bit 4 of the third of DataSize's four bytes, so the record claims a different
             // size for the file.
             ChangeInImage(image, stream, [](std::string& bytes) { bytes[RecordOffset(bytes) + 2] ^= 0x10; });
             return std::vector<std::string>{stream, kDamagedFile, "cannot be read"};
         }},
        {"two chunks swapped within a file",
         [](const std::string& image, const std::string& stream) {
             ChangeInImage(image, stream, [](std::string& bytes) {
                 const std::uint64_t first = RecordOffset(bytes) + 4 + 16;
                 // Only the first two bytes of each chunk's 4-byte length field are read, in
                 // little-endian order.
                 const std::uint32_t length1 = static_cast<unsigned char>(bytes[first]) |
                                               static_cast<unsigned char>(bytes[first + 1]) << 8;
                 // The second chunk begins right after the first chunk's header and data, so the
                 // two chunks are adjacent.
                 const std::uint64_t second = first + 4 + length1;
                 const std::uint32_t length2 = static_cast<unsigned char>(bytes[second]) |
                                               static_cast<unsigned char>(bytes[second + 1]) << 8;
                 const std::string a = bytes.substr(first, 4 + length1), b = bytes.substr(second, 4 + length2);
                 // Because the two chunks are adjacent, writing b then a over the span they share
                 // keeps the stream's size. Each chunk still decodes on its own, but the file's
                 // content comes out in the wrong order.
                 bytes.replace(first, a.size() + b.size(), b + a);
             });
             return std::vector<std::string>{stream, kDamagedFile, "content does not match"};
         }},
        {"a flipped byte in the catalogue",
         [](const std::string& image, const std::string&) {
             // The output must name disc 3's catalogue as the one checked against, because disc
             // 2's own catalogue is the one damaged.
             const std::string catalogue = NameInImage(image, ".catalog");
             ChangeInImage(image, catalogue, [](std::string& bytes) { bytes[bytes.size() / 2] ^= 0x04; });
             return std::vector<std::string>{catalogue, "damaged", "against the catalogue of disc 3"};
         }},
        {"a flipped byte outside the backup's files, which only the image's MD5 sum covers",
         [](const std::string& image, const std::string&) {
             // autorun.inf does not belong to the backup's streams or catalogue, so a change to it
             // can only be found by the image's MD5 sum.
             ChangeInImage(image, "autorun.inf", [](std::string& bytes) { bytes[3] ^= 0x01; });
             return std::vector<std::string>{"MD5 sum recorded for its session"};
         }},
        {"the image's record of its MD5 sums lost (the root's attribute renamed)",
         [](const std::string& image, const std::string&) {
             std::string raw = test::ReadWholeFile(image);
             // Finds the first occurrence of this 5-byte pattern in the raw image and changes the
             // fourth of those bytes. Nothing else in the image moves.
             const std::size_t at = raw.find(std::string("\x03\x04" "ca\0", 5));
             EXPECT_NE(at, std::string::npos);
             if (at != std::string::npos) raw[at + 3] = 'b';
             std::ofstream(image, std::ios::binary | std::ios::trunc) << raw;
             return std::vector<std::string>{"no MD5 sum is recorded for its session"};
         }},
        {"a truncated image",
         [](const std::string& image, const std::string&) {
             // Cuts the image to two thirds of its size; for example, a 3000000-byte image keeps
             // 2000000 bytes.
             fs::resize_file(image, fs::file_size(image) * 2 / 3);
             return std::vector<std::string>{fs::path(image).filename().string() + "/", "ends early"};
         }},
        {"a missing disc",
         [](const std::string& image, const std::string&) {
             // The set then lacks disc 2, which the output must name. The next case's restore
             // writes the file again.
             fs::remove(image);
             return std::vector<std::string>{"missing: disc 2"};
         }},
    };
    // The stream's name is taken before any damage is done, while the image is still readable;
    // every case then reuses it.
    const std::string image = images_[1];
    const std::string stream = NameInImage(image, ".cvn");
    const std::string pristine = test::ReadWholeFile(image);
    for (const Damage& damage : cases) {
        SCOPED_TRACE(damage.what);
        // Before each case the image is restored from its pristine bytes, so damage never adds up
        // across cases. This also recreates the image after the missing-disc case and restores its
        // full length after the truncation case.
        std::ofstream(image, std::ios::binary | std::ios::trunc) << pristine;
        const std::vector<std::string> named = damage.apply(image, stream);
        RunningProgram verify({"verify", copy_.path()}, Options());
        // Every kind of damage must end verify with status 1, name what the case returned, and
        // print the overall failure line.
        EXPECT_EQ(verify.Finish(), 1) << verify.output();
        for (const std::string& name : named)
            EXPECT_NE(verify.output().find(name), std::string::npos) << name << "\n" << verify.output();
        EXPECT_NE(verify.output().find("Verification FAILED"), std::string::npos) << verify.output();
    }
}

// The set as the newest catalogue given knows it: disc 2's says a disc follows, so a missing
// last disc is named, and a last disc whose own catalogue is damaged is still disc 3 of it.
TEST_F(VerifyDamageTest, TheLastDiscIsCountedWithoutItsOwnCatalogue) {
    struct Case {
        const char* what;
        std::function<void()> apply;
        std::vector<std::string> said;
    };
    // Disc 3 is the last disc, so only disc 2's catalogue can say that it should exist.
    const std::string last = images_[2];
    const std::vector<Case> cases = {
        {"disc 3 missing", [&] { fs::remove(last); }, {"at least 3 discs, missing: disc 3"}},
        {"disc 3's catalogue damaged",
         [&] {
             const std::string catalogue = NameInImage(last, ".catalog");
             ChangeInImage(last, catalogue, [](std::string& bytes) { bytes[bytes.size() / 2] ^= 0x04; });
         },
         {"disc 3)\n  checked as disc 3, which the catalogue of disc 2 says follows",
          ".catalog  The catalogue is damaged", "at least 3 discs, all given"}},
    };
    const std::string pristine = test::ReadWholeFile(last);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Restoring first makes the damage case start from an intact disc 3, including after the
        // removal in the first case.
        std::ofstream(last, std::ios::binary | std::ios::trunc) << pristine;
        c.apply();
        RunningProgram verify({"verify", copy_.path()}, Options());
        EXPECT_EQ(verify.Finish(), 1) << verify.output();
        for (const std::string& line : c.said)
            EXPECT_NE(verify.output().find(line), std::string::npos) << line << "\n" << verify.output();
        // Neither case may report a file as missing from the catalogue; disc 3 must still be
        // matched to the set.
        EXPECT_EQ(verify.output().find("is not in the catalogue"), std::string::npos) << verify.output();
    }
}

// A catalogue whose checksum holds but whose disc count is made up (4294967295) is refused at
// once, in little memory, and a signal ends a long check with what it found.
TEST_F(VerifyDamageTest, AMadeUpDiscCountIsRefusedAndASignalEndsTheCheck) {
    ScratchFolder forged;
    // The catalogue is written by the program's own writer, so its checksum is valid; only the
    // disc count passed to Bytes is out of place.
    SetCatalogueWriter writer("DATA 0812251430", 1229956200);
    writer.AddStream({"DATA 0812251430 0.cvn", 0, 1, "\\", false, 5, {}}, {});
    // 4294967295 is the largest 32-bit unsigned value, claimed here for a set whose catalogue
    // lists a single stream.
    forged.WriteFile("DATA 0812251430.catalog", writer.Bytes(4294967295u));
    RunningProgram alone({"verify", forged.path()}, Options());
    EXPECT_EQ(alone.Finish(), 1) << alone.output();
    EXPECT_NE(alone.output().find("it claims 4294967295 discs for 1 streams"), std::string::npos) << alone.output();
    // RUSAGE_CHILDREN reports the peak resident size of the largest child this process has waited
    // for, in KiB on Linux. That covers every program run so far, including the suite's backup,
    // and 1024*1024 KiB is 1 GiB.
    rusage usage{};
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 1024 * 1024) << "KiB at most of any program this test ran";

    std::vector<std::string> args = {"verify", forged.path()};
    // The forged catalogue is given with the three images 300 times over, 900 extra paths in all,
    // so the check runs long enough to be signalled midway.
    for (int round = 0; round < 300; ++round) args.insert(args.end(), images_.begin(), images_.end());
    RunningProgram busy(args, Options());
    // Polls every 10 ms, for at most 500 rounds or about 5 s, until busy.Catches(SIGTERM) is true,
    // and only then sends the signal.
    for (int wait = 0; wait < 500 && !busy.Catches(SIGTERM); ++wait) ::usleep(10000);
    busy.Signal(SIGTERM);
    const auto signalled = std::chrono::steady_clock::now();
    EXPECT_EQ(busy.Finish(), 1) << busy.output();
    // Timing starts once the signal is sent; the program must stop within 10 s and report that it
    // was cancelled.
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(10));
    EXPECT_NE(busy.output().find("corvane verify: cancelled"), std::string::npos) << busy.output();
}

// Makes the image's first file record in the root of the tree at descriptor block a folder
// whose records are the root's own: a folder that holds itself, looping for ever. Its Rock
// Ridge mode, where it has one, says folder too, as a crafted image would.
void LoopRootFolder(std::string& image, std::size_t descriptorBlock) {
    constexpr std::size_t kBlock = 2048;
    // Reads a 32-bit little-endian value at the given offset.
    const auto u32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(image[at])) | std::uint32_t(std::uint8_t(image[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(image[at + 2])) << 16 | std::uint32_t(std::uint8_t(image[at + 3])) << 24;
    };
    // ISO 9660 stores these numbers in both byte orders: the four little-endian bytes are followed
    // by the same four bytes reversed.
    const auto both = [&](std::size_t at, std::uint32_t v) {  // little-, then big-endian
        for (int i = 0; i < 4; ++i) {
            image[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
            image[at + 7 - static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
        }
    };
    // In an ISO 9660 volume descriptor, the root folder's own record starts at byte 156. The
    // extent at byte 2 and the length at byte 10 of that record locate the root's records.
    const std::size_t root = descriptorBlock * kBlock + 156;
    const std::uint32_t extent = u32(root + 2), length = u32(root + 10);
    for (std::size_t at = extent * kBlock; at < extent * kBlock + length;) {
        // A zero length would mean padding before the next block, so the walk requires the file it
        // wants to lie among the root's first records. The ASSERT returns only from this function.
        const std::size_t size = std::uint8_t(image[at]);
        ASSERT_GT(size, 0u) << "the root's records fill its first block";
        // A name of length 1 that is byte 0 or 1 marks the folder's entry for itself or its
        // parent; these are skipped.
        const bool self = image[at + 32] == 1 && std::uint8_t(image[at + 33]) <= 1;
        // The first record that is neither of those and not already a folder (flag bit 2) becomes
        // the looping one.
        if (!self && !(image[at + 25] & 2)) {
            image[at + 25] = static_cast<char>(image[at + 25] | 2);
            // Pointing the record's extent and length at the root's makes the new folder's records
            // the root's own records, including itself, so a walk that follows it never ends.
            both(at + 2, extent);
            both(at + 10, length);
            // A Rock Ridge PX entry found inside this record gets the folder mode, in both byte
            // orders, at offset 4. If the next PX lies beyond the record, the mode is left alone.
            const std::size_t px = image.find("PX", at + 33);
            if (px < at + size) both(px + 4, 040555);
            return;
        }
        at += size;
    }
    ADD_FAILURE() << "no file in the root of the tree at block " << descriptorBlock;
}

// An image whose folder records loop (a crafted disc) is refused as damage at once, in little
// memory, by the walk before the image's tree is imported: both trees, as either may be read.
TEST_F(VerifyDamageTest, AFolderTreeThatLoopsIsRefusedAtOnce) {
    // Block 16 holds the first volume descriptor after the 16-block system area; the other tree's
    // descriptor is taken at block 17.
    for (const std::size_t descriptor : {16u, 17u}) {  // the primary tree; the Joliet one
        SCOPED_TRACE(descriptor);
        ScratchFolder looped;
        // Each round damages a fresh copy of disc 1's bytes and verifies that image alone, by its
        // path.
        std::string image = test::ReadWholeFile(images_[0]);
        LoopRootFolder(image, descriptor);
        const std::string path = looped.WriteFile("disc 01.iso", image);
        RunningProgram verify({"verify", path}, Options());
        EXPECT_EQ(verify.Finish(), 1) << verify.output();
        EXPECT_NE(verify.output().find(descriptor == 16 ? "its ISO 9660 folders loop: the folder at block"
                                                        : "its Joliet folders loop: the folder at block"),
                  std::string::npos)
            << verify.output();
    }
    // As above, the limit covers every child program this test process has waited for.
    rusage usage{};
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 1024 * 1024) << "KiB at most of any program this test ran";
}

// An encrypted backup: its chunks decode only with the password; without it, the check goes as
// far as the catalogue's stream checksums and says so. Damage is found either way.
TEST(VerifyEncrypted, ChunksDecodeWithThePasswordAndDamageIsFoundWithoutIt) {
    ScratchFolder source, discs, tmp, secrets;
    source.WriteFile("Secret/plan.txt", test::SampleBytes(20000, 3));
    // The two password files differ only in their last character before the newline.
    const std::string password = secrets.WriteFile("password", "Kestrel7\n");
    const std::string wrongPassword = secrets.WriteFile("wrong", "Kestrel8\n");
    // No capacity is given to this backup, so its one source file goes onto the discs the program
    // chooses.
    RunningProgram backup({"backup", source.path(), "--images", discs.path(), "--password-file", password, "--encrypt",
                           "--yes"},
                          {tmp.path()});
    ASSERT_EQ(backup.Finish(), 0) << backup.output();
    struct Case {
        const char* what;
        bool withPassword;
        bool damaged;
        int status;
        const char* said;
        bool wrongPassword = false;
    };
    // Without the password, a whole image passes on checksum and header alone. With the wrong
    // password, verify ends with status 1 even on a whole image.
    const std::vector<Case> cases = {
        {"whole, no password", false, false, 0, "without its password only its checksum and header were checked"},
        {"whole, password", true, false, 0, "2 streams, 1 files"},
        {"damaged, no password", false, true, 1, "its bytes do not match the catalogue's checksum"},
        {"damaged, password", true, true, 1, "plan.txt  its chunk 5 cannot be read"},
        {"whole, wrong password", true, false, 1, "corvane verify: Invalid Password", true},
    };
    // The image is the first entry the directory iterator yields in discs.
    const std::string image = (*fs::directory_iterator(discs.path())).path().string();
    const std::string pristine = test::ReadWholeFile(image);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(image, std::ios::binary | std::ios::trunc) << pristine;
        std::string raw = pristine;
        if (c.damaged) {
            ImageFileSystem files(DefaultFileSystem());
            std::unique_ptr<File> in;
            std::vector<FolderEntry> entries;
            ASSERT_TRUE(files.ListFolder(image, entries).ok());
            std::string stream;
            for (const FolderEntry& entry : entries)
                if (entry.name.ends_with(" 1.cvn")) stream = entry.name;
            ASSERT_TRUE(files.OpenRead(image + "/" + stream, in).ok());
            std::string bytes(1 << 20, '\0');
            std::size_t got = 0;
            ASSERT_TRUE(in->ReadFull(bytes.data(), bytes.size(), got).ok());
            bytes.resize(got);
            // As in ChangeInImage, the stream is found in the raw image by its first occurrence of
            // the bytes read through the image's file system.
            const std::size_t at = raw.find(bytes);
            ASSERT_NE(at, std::string::npos);
            // The flipped byte lies 100 bytes before the stream's end, so the stream's size stays
            // the same.
            raw[at + got - 100] ^= 0x08;  // inside the last chunk's sealed bytes
        }
        std::ofstream(image, std::ios::binary | std::ios::trunc) << raw;
        std::vector<std::string> args = {"verify", discs.path()};
        // Only cases run with a password pass a password file; the wrong-password case passes the
        // one that differs.
        if (c.withPassword) args.insert(args.end(), {"--password-file", c.wrongPassword ? wrongPassword : password});
        RunningProgram verify(args, {tmp.path()});
        EXPECT_EQ(verify.Finish(), c.status) << verify.output();
        EXPECT_NE(verify.output().find(c.said), std::string::npos) << verify.output();
    }
}

}  // namespace
}  // namespace corvane
