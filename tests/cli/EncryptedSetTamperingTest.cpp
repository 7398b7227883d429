// An encrypted backup as a whole, against someone who holds its discs and re-masters them with
// xorriso: streams of their own, plain or from another backup, put in place of the backup's or
// beside them, catalogues rewritten or removed, the last disc withheld. With the password, list,
// restore and verify refuse each, name it and exit 1, and no file of the attacker's is restored.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>

#include "archive/SetCatalogueWriter.h"
#include "archive/StreamFormat.h"
#include "support/CatalogueContent.h"
#include "support/PeerTools.h"
#include "support/ProgramPayload.h"
#include "support/RunningProgram.h"
#include "support/ScratchFolder.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::RunningProgram;
using test::ScratchFolder;

constexpr const char* kAttacker = "ATTACKER-WROTE-THIS";

std::string Noise(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    return bytes;
}

int Corvane(const std::vector<std::string>& args, const std::string& tmp, std::string& out) {
    RunningProgram program(args, {tmp});
    const int status = program.Finish();
    out = program.output();
    return status;
}

// Backs source up onto images in a new folder of work, each disc extracted by xorriso into a
// folder of its own: the discs as an attacker holds them.
std::vector<std::string> BackUp(const ScratchFolder& work, const std::string& source, const std::string& name,
                                const std::vector<std::string>& more) {
    const std::string images = work.MakeFolder(name + " images");
    std::vector<std::string> args = {"backup", source, "--images", images, "--yes"};
    args.insert(args.end(), more.begin(), more.end());
    std::string out;
    EXPECT_EQ(Corvane(args, work.path(), out), 0) << out;
    std::vector<std::string> discs;
    for (const std::string& image : test::FolderNames(images)) {
        const std::string disc = work.MakeFolder(name + " disc " + std::to_string(discs.size() + 1));
        test::ExtractWithXorriso(images + "/" + image, disc);
        discs.push_back(disc);
    }
    return discs;
}

// The file in folder whose name ends so.
std::string EndingIn(const std::string& folder, const std::string& ending) {
    for (const std::string& name : test::FolderNames(folder))
        if (name.ends_with(ending)) return folder + "/" + name;
    return {};
}

class EncryptedSetTampering : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        work_ = std::make_unique<ScratchFolder>();
        ScratchFolder& work = *work_;
        password_ = work.WriteFile("password", "Heron+Quill4\n");
        work.WriteFile("STICK/Docs/letter.txt", "the owner's letter");
        work.WriteFile("STICK/Photos/a.bin", Noise(300000, 1));
        work.WriteFile("STICK/Music/b.bin", Noise(300000, 2));
        const std::string capacity = std::to_string(test::ProgramPayloadSize() + 450000);
        victim_ = BackUp(work, work / "STICK", "victim",
                         {"--capacity", capacity, "--password-file", password_, "--encrypt"});
        work.WriteFile("EVIL/Docs/letter.txt", kAttacker);
        work.WriteFile("EVIL/Docs/run-me.sh", kAttacker);
        evil_ = BackUp(work, work / "EVIL", "evil", {});
        work.WriteFile("OTHER/Docs/letter.txt", kAttacker);
        other_ = BackUp(work, work / "OTHER", "other", {"--password-file", password_, "--encrypt"});
        const std::string catalogue = EndingIn(victim_.back(), ".catalog");
        name_ = fs::path(catalogue).stem().string();
    }
    static void TearDownTestSuite() { work_.reset(); }

    // The victim's disc folder holding its stream of this number.
    static std::string DiscHolding(const std::vector<std::string>& discs, int sequence) {
        for (const std::string& disc : discs)
            if (fs::exists(disc + "/" + name_ + " " + std::to_string(sequence) + ".cvn")) return disc;
        return {};
    }

    static std::unique_ptr<ScratchFolder> work_;
    static std::string password_, name_;
    static std::vector<std::string> victim_, evil_, other_;
};
std::unique_ptr<ScratchFolder> EncryptedSetTampering::work_;
std::string EncryptedSetTampering::password_, EncryptedSetTampering::name_;
std::vector<std::string> EncryptedSetTampering::victim_, EncryptedSetTampering::evil_, EncryptedSetTampering::other_;

// A catalogue as the attacker writes it, without the key: the victim's describing discs 1 to
// discs, with its stream 1 replaced by the attacker's plain Docs stream when evilCatalogue is
// given; sealed with the attacker's own key when one is given.
std::string ForgedCatalogue(const std::string& victimCatalogue, const std::string& evilCatalogue, std::uint32_t discs,
                            bool moreDiscsFollow, std::shared_ptr<const BackupKey> key = nullptr) {
    const test::CatalogueContent victim = test::ReadCatalogueAt(victimCatalogue);
    const test::CatalogueContent evil = evilCatalogue.empty() ? test::CatalogueContent() : test::ReadCatalogueAt(evilCatalogue);
    SetCatalogueWriter forged(victim.backup.name, victim.backup.time, "", std::move(key));
    for (const auto& [stream, files] : victim.streams) {
        if (stream.disc > discs) continue;
        if (stream.sequence != 1 || evilCatalogue.empty()) {
            forged.AddStream(stream, files);
            continue;
        }
        CatalogueStream replaced = evil.streams.at(1).first;
        replaced.name = stream.name;
        replaced.sequence = stream.sequence;
        replaced.disc = stream.disc;
        forged.AddStream(replaced, evil.streams.at(1).second);
    }
    return forged.Bytes(discs, moreDiscsFollow);
}

TEST_F(EncryptedSetTampering, EveryForeignStreamAndForgedCatalogueIsRefusedAndNamed) {
    ASSERT_GE(victim_.size(), 2u) << "the backup spans discs";
    ASSERT_FALSE(name_.empty());
    const std::string evilStream = EndingIn(evil_.front(), " 1.cvn");  // the attacker's Docs
    const std::string otherStream = EndingIn(other_.front(), " 1.cvn");
    const std::string evilCatalogue = EndingIn(evil_.back(), ".catalog");
    ASSERT_FALSE(evilStream.empty() || otherStream.empty() || evilCatalogue.empty());
    const std::string kNotEncrypted = "it is not encrypted, but its backup is: it is not part of that backup";

    struct Case {
        const char* what;
        // Changes the copies of the victim's disc folders; returns those given to the commands.
        std::function<std::vector<std::string>(std::vector<std::string>&)> tamper;
        std::string said;  // in the output of list and restore; "" for the untouched backup
    } cases[] = {
        {"untouched", [](std::vector<std::string>& discs) { return discs; }, ""},
        {"a plain stream replaces an encrypted one",
         [&](std::vector<std::string>& discs) {
             fs::copy_file(evilStream, DiscHolding(discs, 1) + "/" + name_ + " 1.cvn", fs::copy_options::overwrite_existing);
             return discs;
         },
         kNotEncrypted},
        {"a plain stream replaces one, the catalogues rewritten",
         [&](std::vector<std::string>& discs) {
             fs::copy_file(evilStream, DiscHolding(discs, 1) + "/" + name_ + " 1.cvn", fs::copy_options::overwrite_existing);
             for (std::size_t i = 0; i < discs.size(); ++i) {
                 const std::string catalogue = discs[i] + "/" + name_ + ".catalog";
                 const std::string forged = ForgedCatalogue(catalogue, evilCatalogue, static_cast<std::uint32_t>(i + 1),
                                                            i + 1 < discs.size());
                 std::ofstream(catalogue, std::ios::binary | std::ios::trunc) << forged;
             }
             return discs;
         },
         "as another kind of stream than the rest of its encrypted backup"},
        {"a plain stream added beside",
         [&](std::vector<std::string>& discs) {
             fs::copy_file(evilStream, discs.back() + "/" + name_ + " 9.cvn");
             return discs;
         },
         kNotEncrypted},
        {"a plain stream added, the catalogues removed",
         [&](std::vector<std::string>& discs) {
             for (const std::string& disc : discs) fs::remove(disc + "/" + name_ + ".catalog");
             fs::copy_file(evilStream, discs.back() + "/" + name_ + " 9.cvn");
             return discs;
         },
         kNotEncrypted},
        {"another backup's stream with the same password",
         [&](std::vector<std::string>& discs) {
             fs::copy_file(otherStream, discs.back() + "/" + name_ + " 9.cvn");
             return discs;
         },
         "it was written as another stream or for another backup"},
        {"the last disc withheld",
         [&](std::vector<std::string>& discs) { return std::vector<std::string>(discs.begin(), discs.end() - 1); },
         "the backup goes on after disc"},
        {"the last disc withheld, the catalogue rewritten to end the backup",
         [&](std::vector<std::string>& discs) {
             const std::string catalogue = discs.front() + "/" + name_ + ".catalog";
             std::unique_ptr<BackupKey> own;
             EXPECT_TRUE(BackupKey::Create("the attacker's password", own).ok());
             const std::string forged = ForgedCatalogue(catalogue, "", 1, false, std::move(own));
             std::ofstream(catalogue, std::ios::binary | std::ios::trunc) << forged;
             return std::vector<std::string>{discs.front()};
         },
         "it was changed since it was written, or not with this backup's key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder copies;
        std::vector<std::string> discs;
        for (std::size_t i = 0; i < victim_.size(); ++i) {
            discs.push_back(copies / ("disc " + std::to_string(i + 1)));
            fs::copy(victim_[i], discs.back());
        }
        // Re-mastered images for list and restore; verify, which finds such images lack the MD5
        // sums every disc of the program records, reads the discs' files as folders.
        std::vector<std::string> given, folders = c.tamper(discs);
        for (const std::string& disc : folders) {
            given.push_back(disc + ".iso");
            test::MakeImageWithXorriso(disc, given.back());
        }
        const int expected = c.said.empty() ? 0 : 1;
        for (const char* command : {"list", "restore", "verify"}) {
            std::vector<std::string> args = {command};
            const std::vector<std::string>& places = std::string(command) == "verify" ? folders : given;
            args.insert(args.end(), places.begin(), places.end());
            const std::string to = copies / "restored";
            if (std::string(command) == "restore") args.insert(args.end(), {"--to", to});
            args.insert(args.end(), {"--password-file", password_});
            std::string out;
            EXPECT_EQ(Corvane(args, copies.path(), out), expected) << command << "\n" << out;
            // verify names a missing disc in its own words
            if (std::string(command) != "verify" || !c.said.starts_with("the backup goes on")) {
                EXPECT_NE(out.find(c.said), std::string::npos) << command << "\n" << out;
            }
            if (!fs::exists(to)) continue;
            for (const auto& entry : fs::recursive_directory_iterator(to)) {
                if (entry.is_regular_file()) {
                    EXPECT_EQ(test::ReadWholeFile(entry.path()).find(kAttacker), std::string::npos)
                        << entry.path() << " holds the attacker's file";
                }
            }
        }
    }
}

}  // namespace
}  // namespace corvane
