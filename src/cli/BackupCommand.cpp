/*
 * Runs "corvane backup": checks the arguments, resolves the source folder, reads an optional
 * password, and picks either one image recorder in a folder or the optical drive named on the
 * command line. It then builds a TerminalBackupHost and the job's services, runs RunBackupJob
 * under an InterruptGuard, and reports new ISO files, items passed over and the totals. The
 * recorder entry text is built with RecorderEntryText here and in the services alike, so the job
 * finds the chosen recorder by equal text. The exit status is 0 only for a completed backup, 2 for
 * argument errors and 1 otherwise.
 */
#include "cli/BackupCommand.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "archive/BackupJob.h"
#include "archive/StreamFormat.h"
#include "backup/DriveDiscovery.h"
#include "backup/RecordedDiscCheck.h"
#include "cli/Arguments.h"
#include "cli/TerminalBackupHost.h"
#include "disc/DiscLayer.h"
#include "disc/RecorderPath.h"

namespace corvane {

// Printed to stdout for --help, and to stderr after the message of each usage error.
const char* const kBackupUsage =
    "Usage: corvane backup SOURCE (--recorder NAME | --images DIR) [--capacity SIZE]\n"
    "                      [--password-file FILE [--encrypt]] [--verify] [--yes]\n"
    "\n"
    "Backs up the folder SOURCE (usually a USB stick's mount point) onto discs, one stream\n"
    "file per folder; when a disc is full it is recorded and the backup goes on on the next.\n"
    "\n"
    "  --recorder NAME       record onto this optical drive, e.g. /dev/sr0\n"
    "  --images DIR          write each disc as an ISO image file into DIR instead; the files\n"
    "                        are named '<label> <time> disc NN.iso' and sort in disc order\n"
    "  --capacity SIZE       capacity of each image disc: a byte count with an optional K, M\n"
    "                        or G suffix (powers of 1024), or cd, dvd, dvd-dl, bd in any case\n"
    "                        (default dvd)\n"
    "  --password-file FILE  protect the backup with the password on the first line of FILE\n"
    "                        (at most 16 bytes); alone it guards browsing, it does not encrypt\n"
    "                        and is stored readable on the discs\n"
    "  --encrypt             encrypt the files, their names and folder paths with that\n"
    "                        password (Argon2id, XChaCha20-Poly1305): without the password\n"
    "                        nothing of them can be read from the discs; the password is\n"
    "                        then never stored, and may be a passphrase of up to 1024 bytes\n"
    "  --verify              read each disc back after recording it and check it as\n"
    "                        'corvane verify' does (a drive ejects the disc afterwards);\n"
    "                        a disc that does not verify is named and, on retry, recorded\n"
    "                        again on a new disc\n"
    "  --yes                 answer yes to the confirmation and to every 'insert another\n"
    "                        disc' question; without it they are asked on the terminal, and\n"
    "                        answered no when there is no terminal\n"
    "\n"
    "The backup is named after SOURCE's volume label when SOURCE is a removable drive, else\n"
    "after the folder's name. Exit status: 0 when everything was backed up; 1 when the backup\n"
    "failed, was cancelled or had to leave files out; 2 for wrong arguments.\n";

namespace {

int UsageError(const std::string& message) {
    std::fprintf(stderr, "corvane backup: %s\n\n%s", message.c_str(), kBackupUsage);
    return 2;
}

// Bytes pass through unsigned char so values above 127 reach tolower as non-negative ints.
std::string Lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The medium of an image disc: a named size (cd, dvd, dvd-dl, bd, in any case) or a byte count.
bool ParseCapacity(const std::string& text, const std::string& folder, ImageRecorderPath& medium) {
    // A preset matches when its medium name, lowercased with spaces turned into hyphens, equals
    // the lowercased text, so a two-word medium name is typed hyphenated.
    for (const auto& preset : DefaultImageRecorders(folder)) {
        std::string name = Lowercase(preset.medium);
        std::replace(name.begin(), name.end(), ' ', '-');
        if (name == Lowercase(text)) {
            medium = preset;
            return true;
        }
    }
    auto bytes = ParseByteCount(text);
    if (!bytes || *bytes == 0) return false;
    // A byte count names the medium by the text as given: e.g. "700M" gives 734003200 bytes, and
    // "0" is refused.
    medium = {text, *bytes, folder};
    return true;
}

std::set<std::string> IsoFilesIn(const std::string& folder) {
    std::set<std::string> names;
    std::error_code error;
    // A folder that cannot be listed gives an empty set, since the error_code form does not throw.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().extension() == ".iso") names.insert(entry.path().filename().string());
    return names;
}

}  // namespace

int RunBackupCommand(const std::vector<std::string>& args) {
    // The constructor stops at its first error, so --help is honoured only when it comes before
    // any bad option.
    Arguments arguments(args, {"yes", "help", "encrypt", "verify"}, {"recorder", "images", "capacity", "password-file"});
    if (arguments.Has("help")) {
        std::fputs(kBackupUsage, stdout);
        return 0;
    }
    if (!arguments.ok()) return UsageError(arguments.error());
    if (arguments.Operands().size() != 1) return UsageError("name one SOURCE folder");
    const auto recorderName = arguments.Value("recorder");
    const auto imageFolder = arguments.Value("images");
    if (recorderName.has_value() == imageFolder.has_value()) return UsageError("give either --recorder or --images");

    std::error_code error;
    // canonical fails for a missing path and resolves relative parts and links; an unreadable
    // source exits with 1, not the usage status 2.
    const std::filesystem::path sourcePath = std::filesystem::canonical(arguments.Operands()[0], error);
    if (error || !std::filesystem::is_directory(sourcePath)) {
        std::fprintf(stderr, "corvane backup: %s is not a folder that can be read\n", arguments.Operands()[0].c_str());
        return 1;
    }

    std::string password;
    const bool encrypt = arguments.Has("encrypt");
    if (encrypt && !arguments.Value("password-file")) return UsageError("--encrypt needs the password, given with --password-file");
    if (auto file = arguments.Value("password-file")) {
        std::string why;
        if (!ReadPasswordFile(*file, password, why)) return UsageError(why);
        // Without --encrypt the password must fit kPasswordLength, the limit the message names;
        // with it only ReadPasswordFile's kMaxPassphraseBytes applies.
        if (!encrypt && password.size() > static_cast<std::size_t>(kPasswordLength))
            return UsageError("the password is longer than 16 bytes; only --encrypt takes a longer one (up to " +
                              std::to_string(kMaxPassphraseBytes) + " bytes)");
        // A non-empty text from UntypablePassword is shown as the reason and ends the command.
        if (std::string untypable = UntypablePassword(password); !untypable.empty())
            return UsageError(untypable);
    }

    DiscLayerOptions options;
    std::string recorderEntry;
    if (imageFolder) {
        std::filesystem::create_directories(*imageFolder, error);
        std::string folder = std::filesystem::absolute(*imageFolder, error).lexically_normal().string();
        // lexically_normal keeps a trailing separator, e.g. "out/" becomes "/cwd/out/"; it is cut
        // off except for "/" itself.
        if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        // Without --capacity the image disc is a DVD of kDvdCapacity bytes.
        ImageRecorderPath medium{"DVD", kDvdCapacity, folder};
        if (auto capacity = arguments.Value("capacity"); capacity && !ParseCapacity(*capacity, folder, medium))
            return UsageError("cannot understand the capacity '" + *capacity + "'");
        options.imageRecorders = {medium};
        // Only the image recorder is offered; optical drives are not scanned.
        options.scanOpticalDrives = false;
        recorderEntry = RecorderEntryText(MakeImageRecorderPath(medium), "/");
    } else {
        if (arguments.Value("capacity")) return UsageError("--capacity goes with --images");
        options.scanOpticalDrives = true;
        // An empty entry text means the path names no recorder here, which ends the command with
        // status 1.
        recorderEntry = RecorderEntryText(*recorderName, "/");
        if (recorderEntry.empty()) {
            std::fprintf(stderr, "corvane backup: %s is not a disc recorder\n", recorderName->c_str());
            return 1;
        }
    }

    // The ISO names present before the run, so that only files this backup wrote are reported
    // afterwards.
    const std::set<std::string> imagesBefore = imageFolder ? IsoFilesIn(*imageFolder) : std::set<std::string>{};
    Terminal terminal(arguments.Has("yes"));
    TerminalBackupHost host(terminal, recorderEntry, SourceOfFolder(sourcePath.string(), "/"), password,
                            encrypt);
    if (arguments.Has("verify")) host.verifyRecordedDisc = RecordedDiscCheck(host);
    // Each call creates a new disc master from a copy of options; the second service builds entry
    // texts with the same root as above, so they equal recorderEntry.
    BackupJobServices services{[options] { return std::shared_ptr<IDiscMaster>(CreateDiscMaster(options)); },
                               [](const std::string& path) { return RecorderEntryText(path, "/"); }};
    BackupOutcome outcome;
    {
        // The guard lives only while the job runs and is given the host's cancel, recording and
        // stop-after-recording flags.
        InterruptGuard guard(&host.cancelRequested, &host.recording, &host.stopAfterRecording);
        outcome = RunBackupJob(host, services);
    }

    if (imageFolder) {
        for (const auto& name : IsoFilesIn(*imageFolder))
            if (!imagesBefore.count(name)) terminal.Say("Wrote " + (std::filesystem::path(*imageFolder) / name).string());
    }
    // Every item the host passed over is listed before the totals, whatever the outcome.
    for (const auto& line : host.passedOver) terminal.Say("Not backed up: " + line);
    terminal.Say(std::to_string(host.filesDone) + " files; read " + FormatCount(host.bytesRead) + ", stored " +
                 FormatCount(host.bytesWritten));
    switch (outcome) {
        case BackupOutcome::Completed: return 0;
        case BackupOutcome::Incomplete:
            // The count is of leftOut; " or changed" is added when changedWhileRead is above zero.
            std::fprintf(stderr, "corvane backup: not everything was backed up (%zu left out%s)\n", host.leftOut.size(),
                         host.changedWhileRead > 0 ? " or changed" : "");
            return 1;
        case BackupOutcome::Cancelled:
            // The message adds "by a signal" when InterruptGuard::Interrupted reports one.
            std::fprintf(stderr, "corvane backup: cancelled%s\n", InterruptGuard::Interrupted() ? " by a signal" : "");
            return 1;
        case BackupOutcome::Failed:
        case BackupOutcome::NotStarted:
            // The host's failure text follows a colon only when there is one.
            std::fprintf(stderr, "corvane backup: the backup failed%s%s\n", host.failure.empty() ? "" : ": ",
                         host.failure.c_str());
            return 1;
    }
    // Reached only for a value outside the enumerators the switch names.
    return 1;
}

}  // namespace corvane
