// Encrypted backups: what the discs hold of a sealed stream, and that every change to it is
// caught and named before a byte of it is used.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

#include "archive/JobRig.h"
#include "extract/FileExtractor.h"
#include "extract/TestExtractHost.h"
#include "restore/BackupCatalog.h"
#include "support/StreamLayout.h"

namespace corvane::test {
namespace {

constexpr const char* kPassword = "s3cret pass";

// One encrypted backup of a small tree: its streams by name, as the disc holds them.
struct SealedBackup {
    explicit SealedBackup(const std::string& label = "DATA") {
        rig.host.sourceSelection = SourceChoice{rig.source.path(), label};
        rig.host.password = kPassword;
        rig.host.encrypt = true;
        // Two files of the same content: their chunks have the same lengths, so one can stand
        // in for the other without changing any length.
        const std::string text = SampleBytes(9000, 7);
        rig.source.WriteFile("Docs/twin one.txt", text);
        rig.source.WriteFile("Docs/twin two.txt", text);
        rig.source.WriteFile("Docs/three.bin", SampleBytes(5000, 3));
        rig.source.WriteFile("top.txt", "at the root");
        EXPECT_EQ(rig.Run(), BackupOutcome::Completed) << Messages(rig.host);
        for (const auto& disc : rig.master->recordedDiscs())
            for (const auto& file : disc.files)
                if (file.name.ends_with(".cvn")) streams[file.name] = file.bytes;
        docs = NameOfFolder("\\Docs");
    }

    // The name of the stream of a folder, found by reading each with the password.
    std::string NameOfFolder(const std::string& folder) {
        KeyRing keys;
        keys.AddPassword(kPassword);
        for (const auto& [name, bytes] : streams) {
            ReadBack back;
            if (ReadSampleStream(rig.scratch.WriteFile("probe.cvn", bytes), back, DefaultFileSystem(), &keys).ok() &&
                back.header.folderPath == folder)
                return name;
        }
        ADD_FAILURE() << "no stream of " << folder;
        return {};
    }

    JobRig rig;
    std::map<std::string, std::string> streams;
    std::string docs;  // the name of the stream of \Docs
};

// Reads every stream as a restore does, with the password: the first failure, or Ok.
Status ReadAll(const std::map<std::string, std::string>& streams, ScratchFolder& folder) {
    KeyRing keys;
    keys.AddPassword(kPassword);
    for (const auto& [name, bytes] : streams) {
        BackupStream stream;
        stream.path = folder.WriteFile(name, bytes);
        StreamNameParts parts;
        EXPECT_TRUE(ParseStreamName(name, parts));
        stream.label = parts.label;
        stream.timeStamp = parts.timeStamp;
        stream.sequence = parts.sequence;
        Status s = ReadStreamHeader(DefaultFileSystem(), stream, &keys);
        if (!s.ok()) return s;
        if (!stream.key) return Status(Status::Code::InvalidArgument, "the password no longer opens " + name);
        ReadBack back;
        s = ReadSampleStream(stream.path, back, DefaultFileSystem(), &keys);
        if (!s.ok()) return s;
    }
    return Status::Ok();
}

TEST(SealedStream, HoldsNoNameNoPathNoTimeAndNoPasswordAndReadsBackWithTheKey) {
    SealedBackup backup;
    ASSERT_EQ(backup.streams.size(), 2u);
    const std::string docs = backup.streams.at(backup.docs);
    for (const char* plain : {"Docs", "twin", "three", "top.txt", kPassword}) {
        for (const auto& [name, bytes] : backup.streams) EXPECT_EQ(bytes.find(plain), std::string::npos) << plain << " in " << name;
    }
    // What a reader without the key sees: the header, and a password no one can type.
    std::string path = backup.rig.scratch.WriteFile("docs.cvn", docs);
    std::unique_ptr<File> in;
    ASSERT_TRUE(DefaultFileSystem().OpenRead(path, in).ok());
    StreamReader gateOnly(*in);
    FolderHeader header;
    ASSERT_TRUE(gateOnly.ReadFolderHeader(header).ok());
    EXPECT_TRUE(header.sealed);
    EXPECT_FALSE(IsNoPassword(header.password));
    EXPECT_FALSE(UntypablePassword(header.password).empty());
    FileRecord record;
    bool found = false;
    EXPECT_FALSE(gateOnly.NextRecord(record, found).ok()) << "nothing is read beyond the header without the key";

    ReadBack back;
    KeyRing keys;
    keys.AddPassword(kPassword);
    ASSERT_TRUE(ReadSampleStream(path, back, DefaultFileSystem(), &keys).ok());
    EXPECT_EQ(back.header.folderPath, "\\Docs");
    std::map<std::string, std::string> files;
    for (const auto& file : back.files) files[file.name] = file.content;
    EXPECT_EQ(files.at("twin one.txt"), SampleBytes(9000, 7));
    EXPECT_EQ(files.at("three.bin"), SampleBytes(5000, 3));
    for (const auto& file : back.files) EXPECT_GT(file.modified, 0) << "times come back from the sealed name";
}

TEST(SealedStream, WrongPasswordFailsTheKeyCheckAlone) {
    SealedBackup backup;
    const std::string& bytes = backup.streams.begin()->second;
    const std::string path = backup.rig.scratch.WriteFile("any.cvn", bytes);
    KeyParameters parameters;
    ASSERT_TRUE(ParseKeyParameters(std::string_view(bytes).substr(4, U32At(bytes, 0)), parameters).ok());
    std::unique_ptr<BackupKey> key;
    Status s = BackupKey::Open("s3cret pas", parameters, key);
    EXPECT_EQ(s.message(), "Invalid Password");
    EXPECT_FALSE(key);
    EXPECT_TRUE(BackupKey::Open(std::string(kPassword) + "  ", parameters, key).ok())
        << "trailing blanks are no part of a password, as for the stored one";

    KeyRing wrong;
    wrong.AddPassword("s3cret pas");
    ReadBack back;
    EXPECT_FALSE(ReadSampleStream(path, back, DefaultFileSystem(), &wrong).ok());
    EXPECT_TRUE(wrong.Refused(parameters));
    EXPECT_TRUE(back.files.empty());
}

// A disc names the work its key takes. Parameters above what this program writes (and a small
// margin) are refused before any key is derived, naming the work, whatever the password: a
// disc asking for 16 passes over 1 GiB would otherwise cost that for each password tried.
TEST(SealedStream, KeyParametersAskingForMoreWorkAreRefusedWithoutDeriving) {
    SealedBackup backup;
    const std::string& original = backup.streams.at(backup.docs);
    const std::string stored = original.substr(4, U32At(original, 0));
    KeyParameters written;
    ASSERT_TRUE(ParseKeyParameters(stored, written).ok());
    struct Case {
        std::uint32_t opsLimit, memLimitKiB;
        bool tried;
    };
    const std::uint32_t ops = written.opsLimit, mem = written.memLimitKiB;
    for (const Case& c : {Case{16, 1024 * 1024, false}, Case{ops, 2 * mem, false}, Case{1000, mem, false},
                          Case{ops + 1, mem + mem / 2, true}}) {
        SCOPED_TRACE(std::to_string(c.opsLimit) + " passes over " + std::to_string(c.memLimitKiB) + " KiB");
        KeyParameters asked = written;
        asked.opsLimit = c.opsLimit;
        asked.memLimitKiB = c.memLimitKiB;
        std::string bytes = original;
        const std::string replaced = StoredKeyParameters(asked);
        ASSERT_EQ(replaced.size(), stored.size());
        bytes.replace(4, stored.size(), replaced);
        BackupStream stream;
        stream.path = backup.rig.scratch.WriteFile(backup.docs, bytes);
        KeyRing keys;
        keys.AddPassword(kPassword);
        const std::uint64_t before = BackupKey::Derivations();
        const Status s = ReadStreamHeader(DefaultFileSystem(), stream, &keys);
        std::unique_ptr<BackupKey> key;
        const Status opened = BackupKey::Open(kPassword, asked, key);
        if (c.tried) {
            EXPECT_TRUE(s.ok()) << s.message();
            EXPECT_FALSE(stream.key) << "the key check fails: the parameters were changed";
            EXPECT_EQ(opened.message(), "Invalid Password");
            EXPECT_EQ(BackupKey::Derivations(), before + 2);
            continue;
        }
        EXPECT_EQ(s.code(), Status::Code::TooLarge);
        EXPECT_NE(s.message().find("asks for more work to derive its key than this program ever writes (" +
                                   std::to_string(c.opsLimit) + " passes over " +
                                   std::to_string(c.memLimitKiB / 1024) + " MiB)"),
                  std::string::npos)
            << s.message();
        EXPECT_EQ(opened.code(), Status::Code::TooLarge);
        EXPECT_FALSE(keys.KeyFor(asked, "DATA 0812251430"));
        EXPECT_EQ(BackupKey::Derivations(), before) << "no key was derived";
    }
}

// Each row changes the backup's streams as an attacker with the discs could; reading them with
// the password must fail, naming what failed.
struct Tampering {
    const char* name;
    std::function<void(SealedBackup&, std::map<std::string, std::string>&)> change;
    const char* named;  // in the failure's message
};

std::string& DocsStream(SealedBackup& backup, std::map<std::string, std::string>& streams) {
    return streams.at(backup.docs);
}
// The records of Docs in stream order are the folder record, then its files in listing order;
// which twin comes first does not matter to any row.
const Layout::Record& FileRecordOf(const Layout& layout, std::size_t index) { return layout.records.at(index); }

const Tampering kTamperings[] = {
    {"a flipped byte in a chunk",
     [](SealedBackup& b, auto& streams) {
         std::string& s = DocsStream(b, streams);
         Layout layout(s);
         s[FileRecordOf(layout, 1).chunks.at(1) + 20] ^= 0x01;
     },
     "chunk 2 was changed"},
    {"a flipped byte in a file name",
     [](SealedBackup& b, auto& streams) {
         std::string& s = DocsStream(b, streams);
         s[FileRecordOf(Layout(s), 2).name + 30] ^= 0x01;
     },
     "file record 2 of the encrypted folder"},
    {"a flipped byte in the folder record",
     [](SealedBackup& b, auto& streams) {
         std::string& s = DocsStream(b, streams);
         s[FileRecordOf(Layout(s), 0).name + 50] ^= 0x01;
     },
     "encrypted folder record was changed"},
    {"a flipped byte in the header's key parameters",
     [](SealedBackup& b, auto& streams) {
         std::string& s = DocsStream(b, streams);
         char& c = s[Layout(s).folderPath + 10];
         c = c == 'A' ? 'B' : 'A';
     },
     "the password no longer opens"},
    {"two chunks of a file swapped",
     [](SealedBackup& b, auto& streams) {
         std::string& s = DocsStream(b, streams);
         const Layout layout(s);
         const auto& chunks = FileRecordOf(layout, 1).chunks;
         const std::string first = Layout::ChunkAt(s, chunks[0]), second = Layout::ChunkAt(s, chunks[1]);
         s.replace(chunks[0], first.size() + second.size(), second + first);  // the file's size stays
     },
     "chunk 1 was changed, swapped"},
    {"a chunk moved in from the other file",
     [](SealedBackup& b, auto& streams) {
         std::string& s = DocsStream(b, streams);
         Layout layout(s);
         const Layout::Record* twins[2] = {};
         for (std::size_t i = 1; i < layout.records.size(); ++i)
             if (layout.records[i].chunks.size() == 3) (twins[0] ? twins[1] : twins[0]) = &layout.records[i];
         ASSERT_TRUE(twins[1]);
         const std::string chunk = Layout::ChunkAt(s, twins[0]->chunks[0]);
         s.replace(twins[1]->chunks[0], chunk.size(), chunk);
     },
     "chunk 1 was changed, swapped or moved"},
    {"a chunk moved in from another backup with the same password",
     [](SealedBackup& b, auto& streams) {
         SealedBackup other("OTHER");
         std::string& s = DocsStream(b, streams);
         const std::string& o = other.streams.at(other.docs);
         const std::size_t mine = FileRecordOf(Layout(s), 1).chunks[2];
         const std::string chunk = Layout::ChunkAt(o, FileRecordOf(Layout(o), 1).chunks[2]);
         ASSERT_EQ(chunk.size(), Layout::ChunkAt(s, mine).size());
         s.replace(mine, chunk.size(), chunk);
     },
     "chunk 3 was changed, swapped or moved"},
    {"the last chunk of a file cut off",
     [](SealedBackup& b, auto& streams) {
         std::string& s = DocsStream(b, streams);
         const Layout layout(s);
         const Layout::Record& record = FileRecordOf(layout, 1);
         const std::string last = Layout::ChunkAt(s, record.chunks.back());
         PutU32At(s, record.dataSize, U32At(s, record.dataSize) - static_cast<std::uint32_t>(last.size()));
         s.erase(record.chunks.back(), last.size());
     },
     "file record 1 of the encrypted folder"},
    {"the last file record dropped",
     [](SealedBackup& b, auto& streams) {
         std::string& s = DocsStream(b, streams);
         s.resize(Layout(s).records.back().name - 4);
     },
     "file records of the encrypted folder are missing"},
    {"two streams swapped by name",
     [](SealedBackup&, auto& streams) {
         auto first = streams.begin(), second = std::next(first);
         std::swap(first->second, second->second);
     },
     "written as another stream"},
};

// The rows change copies of one backup: a key is derived in a fraction of a second, on purpose.
class SealedStreamTampering : public ::testing::TestWithParam<Tampering> {
  protected:
    static void SetUpTestSuite() { backup_ = std::make_unique<SealedBackup>(); }
    static void TearDownTestSuite() { backup_.reset(); }
    static std::unique_ptr<SealedBackup> backup_;
};
std::unique_ptr<SealedBackup> SealedStreamTampering::backup_;

TEST(SealedStream, UntouchedReadsBackWhole) {
    SealedBackup backup;
    ScratchFolder folder;
    EXPECT_TRUE(ReadAll(backup.streams, folder).ok());
}

TEST_P(SealedStreamTampering, IsCaughtAndNamed) {
    SealedBackup& backup = *backup_;
    ScratchFolder folder;
    auto streams = backup.streams;
    GetParam().change(backup, streams);
    const Status s = ReadAll(streams, folder);
    EXPECT_FALSE(s.ok());
    EXPECT_NE(s.message().find(GetParam().named), std::string::npos) << s.message();
}

INSTANTIATE_TEST_SUITE_P(Rows, SealedStreamTampering, ::testing::ValuesIn(kTamperings),
                         [](const ::testing::TestParamInfo<Tampering>& row) {
                             std::string name = row.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST(SealedStream, AChunkThatFailsFailsItsFileAloneAndLeavesNoPartOfIt) {
    SealedBackup backup;
    std::string docs = backup.streams.at(backup.docs);
    const Layout layout(docs);
    const Layout::Record& twin = layout.records.at(layout.records[1].chunks.size() == 3 ? 1 : 2);
    docs[twin.chunks.at(2) + 30] ^= 0x01;  // its last chunk: two good ones come before it
    ScratchFolder destination;
    TestExtractHost host(destination.path());
    KeyRing keys;
    keys.AddPassword(kPassword);
    host.keys = &keys;
    ExtractFolderStream(host, backup.rig.scratch.WriteFile(backup.docs, docs));

    ASSERT_EQ(host.notRestored.size(), 1u);
    EXPECT_TRUE(host.notRestored[0].first.starts_with("Docs\\twin ")) << host.notRestored[0].first;
    EXPECT_EQ(host.restored.size(), 2u) << "the other files of the folder come back";
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(destination / "Docs")) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left.size(), 2u) << "no part of the failed file, under its name or a hidden one";
    for (const auto& name : left) EXPECT_TRUE(name == "three.bin" || name.starts_with("twin ")) << name;
}

// A file record whose seal does not open, for damage to its header or because it is not there,
// is passed over alone, as a plain record with a damaged name is: it is named by its place,
// and every other file of the folder comes back identical. No catalogue helps here. A record
// read after it must open as the next one, so a dropped or reordered record is always named.
TEST(SealedStream, ARecordThatDoesNotOpenFailsItsFileAloneAndTheRestComeBack) {
    SealedBackup backup;
    const std::string original = backup.streams.at(backup.docs);
    const Layout layout(original);
    ASSERT_EQ(layout.records.size(), 4u);  // the folder record and three files
    const auto recordBytes = [&](std::size_t i) {
        const std::size_t start = layout.records[i].name - 4;
        const std::size_t end = i + 1 < layout.records.size() ? layout.records[i + 1].name - 4 : original.size();
        return original.substr(start, end - start);
    };
    struct Row {
        const char* name;
        std::function<void(std::string&)> change;
        std::vector<int> lost;  // the records named, by their place
    };
    const Row rows[] = {
        {"a flipped byte in the first file's sealed name", [&](std::string& s) { s[layout.records[1].name + 30] ^= 0x01; }, {1}},
        {"a flipped byte in the second file's DataSize", [&](std::string& s) { s[layout.records[2].dataSize] ^= 0x01; }, {2}},
        {"a flipped byte in the last file's DataSize", [&](std::string& s) { s[layout.records[3].dataSize] ^= 0x01; }, {3}},
        {"a DataSize made far too large", [&](std::string& s) { s[layout.records[1].dataSize + 3] ^= 0x40; }, {1}},
        {"the second record dropped", [&](std::string& s) { s = original.substr(0, layout.records[2].name - 4) + recordBytes(3); }, {2}},
        {"the first two records swapped",
         [&](std::string& s) { s = original.substr(0, layout.records[1].name - 4) + recordBytes(2) + recordBytes(1) + recordBytes(3); },
         {1, 3}},
    };
    KeyRing keys;
    keys.AddPassword(kPassword);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string docs = original;
        row.change(docs);
        ScratchFolder destination;
        TestExtractHost host(destination.path());
        host.keys = &keys;
        ExtractFolderStream(host, backup.rig.scratch.WriteFile(backup.docs, docs));

        std::vector<std::string> named;
        for (const auto& [shown, reason] : host.notRestored) named.push_back(shown);
        std::vector<std::string> expected;
        for (int index : row.lost) expected.push_back("Docs\\(encrypted file " + std::to_string(index) + ")");
        EXPECT_EQ(named, expected);
        EXPECT_EQ(host.restored.size(), 3 - row.lost.size());
        for (const auto& entry : std::filesystem::directory_iterator(destination / "Docs")) {
            const std::string name = entry.path().filename();
            EXPECT_EQ(ReadWholeFile(entry.path()), ReadWholeFile(backup.rig.source / ("Docs/" + name))) << name;
        }
    }
}

// Sealed pieces are padded: names, folder records and chunks of any length show only in steps
// of 64 bytes, so names of nearby lengths and files of nearby sizes look alike on the disc.
TEST(SealedStream, LengthsShowOnlyInStepsOfThePadding) {
    JobRig rig;
    rig.host.sourceSelection = SourceChoice{rig.source.path(), "DATA"};
    rig.host.password = kPassword;
    rig.host.encrypt = true;
    // Stored pieces (random bytes) of 100 and 140 bytes, and names of 1 and 20 bytes.
    rig.source.WriteFile("Papers and letters/a", SampleBytes(100, 5));
    rig.source.WriteFile("Papers and letters/a name of 20 bytes", SampleBytes(140, 6));
    rig.source.WriteFile("Papers and letters/long.txt", std::string(20000, 'x') + SampleBytes(7000, 8));
    rig.source.WriteFile("b", "short");
    ASSERT_EQ(rig.Run(), BackupOutcome::Completed) << Messages(rig.host);
    std::map<std::string, std::string> streams;
    std::size_t chunks = 0;
    for (const auto& disc : rig.master->recordedDiscs())
        for (const auto& file : disc.files) {
            if (!file.name.ends_with(".cvn")) continue;
            streams[file.name] = file.bytes;
            const Layout layout(file.bytes);
            ASSERT_FALSE(layout.records.empty());
            EXPECT_EQ((layout.records[0].nameLength - kIdBytes - kSealOverhead) % kPadStep, 0u) << "folder record";
            for (std::size_t i = 1; i < layout.records.size(); ++i) {
                EXPECT_EQ((layout.records[i].nameLength - kSealOverhead) % kPadStep, 0u) << "name of record " << i;
                for (std::size_t at : layout.records[i].chunks) {
                    EXPECT_EQ((U32At(file.bytes, at) - kSealOverhead) % kPadStep, 0u) << "chunk of record " << i;
                    ++chunks;
                }
            }
            if (layout.records.size() == 4) {
                EXPECT_EQ(layout.records[1].nameLength, layout.records[2].nameLength);
                EXPECT_EQ(U32At(file.bytes, layout.records[1].dataSize), U32At(file.bytes, layout.records[2].dataSize))
                    << "files of 100 and 140 bytes";
            }
        }
    EXPECT_EQ(streams.size(), 2u);
    EXPECT_GE(chunks, 10u);
    ScratchFolder folder;
    EXPECT_TRUE(ReadAll(streams, folder).ok()) << "the padding is taken off again";
}

// A folder of an encrypted backup written before sealed pieces were padded (key format 1):
// \Docs holding note.txt, sealed with the password "pw one".
constexpr const char* kUnpaddedStream =
    "380000005c41617461734d4d74506336596248744b345f59483658594441414141414141424149365149683739775369736b"
    "35435839546475334349017365616c65642d6261636b75700101550000001a1fc1d3bbfbef9a98cf0126e39787815533cd7f"
    "4c9a978de653d27415067fe5952febdc9ed09610812061f222f27ec824693244fa47766aacbde1c1ec22fc96fbcbeb1607c5"
    "888aa05452a7415868c92a2e4b774600000000000000000000000000000000000000005000000061370706ff573853a5a65a"
    "83c5b18643f40a64b71cd68a9819315caae83e8999ec3b42d4e4cadcf9461b08c64e06e742b008bb0b9a40c6a98e903f7c96"
    "573844b8c4f0cc93f3ba4ba932f8cae5733b47480000000000000000000000000000000000000044000000d392b1444c51a3"
    "916eb1e21d569ff2e4da038169ca2c043762e8d1b86003c3b7eb37341d203564be61555ab7bb58eef83b5e31aa02edfe1227"
    "d7c51bb6b2bdfa3f1bd78c";

// Replaces the key format in the stored key parameters of a stream; its length stays.
std::string WithKeyVersion(std::string bytes, std::uint8_t version) {
    const std::size_t length = U32At(bytes, 0);
    KeyParameters parameters;
    EXPECT_TRUE(ParseKeyParameters(std::string_view(bytes).substr(4, length), parameters).ok());
    parameters.version = version;
    const std::string stored = StoredKeyParameters(parameters);
    EXPECT_EQ(stored.size(), length);
    bytes.replace(4, length, stored);
    return bytes;
}

TEST(SealedStream, UnpaddedBackupsStillReadAndTheFormatCannotBeChangedEitherWay) {
    std::string unpadded;
    for (std::size_t i = 0; kUnpaddedStream[i] && kUnpaddedStream[i + 1]; i += 2)
        unpadded += static_cast<char>(std::stoi(std::string(kUnpaddedStream + i, 2), nullptr, 16));
    ScratchFolder folder;
    KeyRing keys;
    keys.AddPassword("pw one");
    ReadBack back;
    ASSERT_TRUE(ReadSampleStream(folder.WriteFile("older.cvn", unpadded), back, DefaultFileSystem(), &keys).ok());
    EXPECT_EQ(back.header.parameters.version, kUnpaddedKeyVersion);
    EXPECT_EQ(back.header.folderPath, "\\Docs");
    ASSERT_EQ(back.files.size(), 1u);
    EXPECT_EQ(back.files[0].name, "note.txt");
    EXPECT_EQ(back.files[0].content, "hello, sealed world\n");

    SealedBackup padded;
    const struct {
        const char* name;
        std::string bytes;
        const char* password;
    } changed[] = {{"padded read as unpadded", WithKeyVersion(padded.streams.at(padded.docs), kUnpaddedKeyVersion), kPassword},
                   {"unpadded read as padded", WithKeyVersion(unpadded, kKeyVersion), "pw one"}};
    for (const auto& c : changed) {
        KeyRing ring;
        ring.AddPassword(c.password);
        ReadBack none;
        const Status s = ReadSampleStream(folder.WriteFile("changed.cvn", c.bytes), none, DefaultFileSystem(), &ring);
        EXPECT_NE(s.message().find("encrypted folder record was changed"), std::string::npos) << c.name << ": " << s.message();
        EXPECT_TRUE(none.files.empty()) << c.name;
    }
}

// Parameters of a backup no password given opens, cheap to try: the least work a disc may ask.
KeyParameters ForeignParameters(std::uint8_t seed) {
    KeyParameters parameters;
    parameters.salt.fill(seed);
    parameters.opsLimit = 1;
    parameters.memLimitKiB = 8;
    return parameters;
}

// However many other backups the password does not open, the one it opens is opened; a backup
// name is given no more than a couple of keys, so a disc naming new parameters for every stream
// of one backup costs no more derivations than that.
TEST(KeyRing, OtherBackupsRefusalsNeverHideTheOneThatOpens) {
    std::unique_ptr<BackupKey> made;
    ASSERT_TRUE(BackupKey::Create(kPassword, made).ok());
    const KeyParameters mine = made->parameters();
    KeyRing ring;
    ring.AddPassword("another password");
    ring.AddPassword(kPassword);
    for (std::uint8_t i = 0; i < 12; ++i)
        EXPECT_EQ(ring.KeyFor(ForeignParameters(i), "OLD 24010112" + std::to_string(10 + i)), nullptr);
    const auto opened = ring.KeyFor(mine, "DATA 2612111400");
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->parameters(), mine);

    KeyRing bounded;
    bounded.AddPassword(kPassword);
    EXPECT_EQ(bounded.KeyFor(ForeignParameters(1), "DATA 2612111400"), nullptr);
    EXPECT_EQ(bounded.KeyFor(ForeignParameters(2), "DATA 2612111400"), nullptr);
    EXPECT_EQ(bounded.KeyFor(mine, "DATA 2612111400"), nullptr) << "a third key for one backup is not tried";
    EXPECT_NE(bounded.KeyFor(mine, "DATA 2612111401"), nullptr);
}

}  // namespace
}  // namespace corvane::test
