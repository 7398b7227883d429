// Restoring an encrypted backup made by the real program, from the disc's files as xorriso
// extracts them: its password is a passphrase far longer than a stream could store, and a
// damaged file record loses its own file alone.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "support/PeerTools.h"
#include "support/RunningProgram.h"
#include "support/ScratchFolder.h"
#include "support/StreamLayout.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::RunningProgram;
using test::ScratchFolder;

constexpr int kDocsFiles = 4;

// 1,000 bytes of UTF-8: 333 characters of three bytes and one of one.
std::string Passphrase(char last) {
    std::string text;
    for (int i = 0; i < 333; ++i) text += "\xE5\xAF\x86";
    return text + last;
}

int Corvane(const std::vector<std::string>& args, const std::string& tmp, std::string& out) {
    RunningProgram program(args, {tmp});
    const int status = program.Finish();
    out = program.output();
    return status;
}

class EncryptedRestore : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        work_ = std::make_unique<ScratchFolder>();
        ScratchFolder& work = *work_;
        password_ = work.WriteFile("password", Passphrase('x') + "\n");
        for (int i = 1; i <= kDocsFiles; ++i)
            work.WriteFile("STICK/Docs/file " + std::to_string(i) + ".txt", test::SampleBytes(3000 * i, i));
        work.WriteFile("STICK/top.txt", "at the root");
        const std::string images = work.MakeFolder("images");
        std::string out;
        ASSERT_EQ(Corvane({"backup", work / "STICK", "--images", images, "--yes", "--password-file", password_, "--encrypt"},
                          work.path(), out),
                  0)
            << out;
        const std::vector<std::string> names = test::FolderNames(images);
        ASSERT_EQ(names.size(), 1u);
        image_ = images + "/" + names[0];
    }
    static void TearDownTestSuite() { work_.reset(); }

    // The disc's files in a new folder, writable, and the path of the stream of Docs among them.
    static std::string ExtractDisc(const ScratchFolder& into, std::string& docs) {
        const std::string disc = into.MakeFolder("disc");
        test::ExtractWithXorriso(image_, disc);
        for (const std::string& name : test::FolderNames(disc)) {
            fs::permissions(disc + "/" + name, fs::perms::owner_write, fs::perm_options::add);
            if (name.ends_with(".cvn") && test::Layout(test::ReadWholeFile(disc + "/" + name)).records.size() == 1 + kDocsFiles)
                docs = disc + "/" + name;
        }
        return disc;
    }

    static std::unique_ptr<ScratchFolder> work_;
    static std::string password_, image_;
};
std::unique_ptr<ScratchFolder> EncryptedRestore::work_;
std::string EncryptedRestore::password_, EncryptedRestore::image_;

// The passphrase restores every file; one that differs in its last character opens nothing.
// Without --encrypt a password is stored in 16 bytes, and a longer one is refused.
TEST_F(EncryptedRestore, ALongPassphraseOpensTheBackupAndNoOtherDoes) {
    ScratchFolder scratch;
    const std::string wrong = scratch.WriteFile("wrong", Passphrase('y') + "\n");
    for (const auto& [password, opens] : {std::pair{password_, true}, std::pair{wrong, false}}) {
        SCOPED_TRACE(opens ? "the passphrase" : "another");
        const std::string to = scratch / (opens ? "restored" : "refused");
        std::string out;
        EXPECT_EQ(Corvane({"restore", image_, "--to", to, "--password-file", password}, scratch.path(), out), opens ? 0 : 1)
            << out;
        EXPECT_EQ(out.find("Invalid Password") != std::string::npos, !opens) << out;
        for (int i = 1; i <= kDocsFiles; ++i) {
            const std::string name = "Docs/file " + std::to_string(i) + ".txt";
            EXPECT_EQ(fs::exists(to + "/" + name), opens) << name;
            if (opens) {
                EXPECT_EQ(test::ReadWholeFile(to + "/" + name), test::ReadWholeFile(*work_ / ("STICK/" + name)));
            }
        }
    }
    std::string out;
    EXPECT_EQ(Corvane({"backup", *work_ / "STICK", "--images", scratch / "guarded", "--yes", "--password-file", password_},
                      scratch.path(), out),
              2);
    EXPECT_NE(out.find("the password is longer than 16 bytes; only --encrypt takes a longer one"), std::string::npos) << out;
}

// One flipped byte in the second file record's header. Where the catalogue is there, it places
// the records after it, and its copy of the sealed name (proven with the key) brings the file
// back when only the disc's copy was damaged; without it the reader passes over the record.
// Either way every other file of the folder comes back identical, and a lost one is named.
TEST_F(EncryptedRestore, ADamagedRecordHeaderLosesItsFileAlone) {
    struct Row {
        const char* name;
        bool field;          // true: the DataSize, false: the sealed name
        bool keepCatalogue;
        bool lost;
    };
    for (const Row& row : {Row{"DataSize, with the catalogue", true, true, true},
                           Row{"DataSize, without the catalogue", true, false, true},
                           Row{"sealed name, without the catalogue", false, false, true},
                           Row{"sealed name, with the catalogue", false, true, false}}) {
        SCOPED_TRACE(row.name);
        ScratchFolder scratch;
        std::string docs;
        const std::string disc = ExtractDisc(scratch, docs);
        ASSERT_FALSE(docs.empty());
        std::string bytes = test::ReadWholeFile(docs);
        const test::Layout::Record second = test::Layout(bytes).records.at(2);  // a copy: the layout is a temporary
        bytes[row.field ? second.dataSize : second.name + 30] ^= 0x01;
        scratch.WriteFile("disc/" + fs::path(docs).filename().string(), bytes);
        if (!row.keepCatalogue)
            for (const std::string& name : test::FolderNames(disc))
                if (name.ends_with(".catalog")) fs::remove(disc + "/" + name);

        const std::string to = scratch / "restored";
        std::string out;
        const int status = Corvane({"restore", disc, "--to", to, "--password-file", password_}, scratch.path(), out);
        EXPECT_EQ(status, row.lost || !row.keepCatalogue ? 1 : 0) << out;
        EXPECT_EQ(out.find("not restored: Docs\\(encrypted file 2): its record could not be read") != std::string::npos,
                  row.lost)
            << out;
        EXPECT_EQ(out.find("the rest of the stream"), std::string::npos) << out;
        // verify names a lost encrypted file by its place, never by its sealed bytes.
        if (row.lost) {
            std::string checked;
            EXPECT_EQ(Corvane({"verify", disc, "--password-file", password_}, scratch.path(), checked), 1) << checked;
            EXPECT_NE(checked.find("(encrypted file 2)"), std::string::npos) << checked;
        }
        std::vector<std::string> restored;
        for (int i = 1; i <= kDocsFiles; ++i) {
            const std::string name = "Docs/file " + std::to_string(i) + ".txt";
            if (!fs::exists(to + "/" + name)) continue;
            restored.push_back(name);
            EXPECT_EQ(test::ReadWholeFile(to + "/" + name), test::ReadWholeFile(*work_ / ("STICK/" + name))) << name;
        }
        EXPECT_EQ(restored.size(), row.lost ? kDocsFiles - 1u : kDocsFiles + 0u);
        EXPECT_EQ(test::ReadWholeFile(to + "/top.txt"), "at the root");
        // Without the catalogue, each file asked for alone is found past the damaged record too.
        if (row.keepCatalogue) continue;
        for (const std::string& name : restored) {
            const std::string alone = scratch / ("alone " + fs::path(name).filename().string());
            EXPECT_EQ(Corvane({"restore", disc, "--to", alone, "--password-file", password_, "--only", name}, scratch.path(), out), 1)
                << out;
            EXPECT_NE(out.find("1 file restored"), std::string::npos) << out;
            EXPECT_EQ(test::ReadWholeFile(alone + "/" + name), test::ReadWholeFile(*work_ / ("STICK/" + name))) << name;
        }
    }
}

}  // namespace
}  // namespace corvane
