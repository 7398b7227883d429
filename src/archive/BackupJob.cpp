#include "archive/BackupJob.h"

#include <algorithm>
#include <cstdio>

#include "archive/FolderArchiver.h"
#include "archive/StreamFormat.h"
#include "disc/CBurnProgress.h"
#include "disc/DiscRecording.h"
#include "disc/ImageFileName.h"
#include "disc/RecorderPath.h"

namespace corvane {

namespace {

// Steps in flight per compression thread: a small file takes three (its record's start, one
// batch, its end), so this many keep every core busy while the job thread reads small files,
// and few enough to keep memory small (a batch is about 200 KiB).
constexpr int kStepsPerWorker = 16;

void Tell(BackupHost& host, const char* text) { host.Ask({text, MessageIcon::Warning, MessageButtons::Ok}); }

std::string Confirmation(double totalKB) {
    char text[96];
    std::snprintf(text, sizeof text, "Are you sure you want to burn %.1f MB to disc?", totalKB / 1024.0);
    return text;
}

// "left out", or "left out or changed" when files changed while they were read.
std::string LeftOutWords(const BackupHost& host) {
    return host.changedWhileRead > 0 ? "left out or changed" : "left out";
}

std::string LeftOutIntro(const BackupHost& host) {
    return "The backup was recorded, but " + std::to_string(host.leftOut.size()) +
           (host.leftOut.size() == 1 ? " item was " : " items were ") + LeftOutWords(host) + ":";
}

// Lines "path: reason" in the order of their paths, each folder right before what it holds.
void SortByPath(std::vector<std::string>& lines) {
    std::vector<std::pair<std::string, std::string>> keyed;  // the path with '/' lowest, the line
    for (auto& line : lines) {
        std::string key = line.substr(0, line.find(": "));
        std::replace(key.begin(), key.end(), '/', '\1');  // shown paths hold no control characters
        keyed.emplace_back(std::move(key), std::move(line));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < lines.size(); ++i) lines[i] = std::move(keyed[i].second);
}

// Said after a backup that holds names a restore gives one local name, or names it reads in a
// code page: nothing is lost, but they come back otherwise. Each kind is one report.
void ReportNames(BackupHost& host) {
    if (!host.namesAsOne.empty())
        host.ShowReport("Some folders hold names that restore as one name (everywhere, or where case is ignored, as on "
                        "FAT and exFAT). The backup holds every file; a restore numbers the later ones (\"a (2).txt\"):",
                        host.namesAsOne);
    if (!host.namesReadOtherwise.empty())
        host.ShowReport("Some names are not UTF-8. The backup holds them as they are; a restore reads them as "
                        "Windows-1252 text (or in the code page given to it), so they may come back spelled otherwise:",
                        host.namesReadOtherwise);
}

// A new backup never continues an earlier one: an image folder holding discs of a backup of the
// same name (the same source, backed up in the same minute) is refused.
std::string EarlierBackupIn(IDiscRecorder& recorder, const std::string& backupName) {
    ImageRecorderPath images;
    if (!ParseImageRecorderPath(recorder.GetPath(), images) || NextDiscNumber(images.folder, backupName) == 1) return {};
    return "The folder " + images.folder + " already holds discs of the backup " + backupName +
           ": wait a minute, or choose another folder.";
}

// The job's connection to the disc layer, released in the described order on every way out.
struct DiscSession {
    std::shared_ptr<IDiscMaster> master;
    IJolietDiscMaster* joliet = nullptr;
    std::unique_ptr<IEnumDiscRecorders> recorders;
    std::shared_ptr<IDiscRecorder> recorder;  // the last one taken from the list
    std::uint32_t cookie = 0;
    bool advised = false;

    ~DiscSession() {
        if (!master) return;
        if (advised) master->ProgressUnadvise(cookie);
        if (recorder) recorder->Close();
        master->Close();
    }
};

}  // namespace

namespace {

// Counts the files below the folder into host.fileCount and returns their bytes.
std::uint64_t MeasureFiles(BackupHost& host, const SourceFolders& folders, const std::string& folderPath,
                           const std::vector<FolderEntry>& entries) {
    std::uint64_t bytes = 0;
    std::vector<std::string> subFolders;
    const std::string prefix = folderPath.empty() || folderPath.back() == '/' ? folderPath : folderPath + "/";
    for (const auto& entry : entries) {
        if (entry.info.isFolder()) {
            subFolders.push_back(prefix + entry.name);
        } else if (entry.info.isFile()) {
            ++host.fileCount;
            bytes += entry.info.size;
        }
    }
    std::vector<FolderEntry> below;
    for (const auto& sub : subFolders)
        if (!folders.IsOwn(sub) && host.files->ListSourceFolder(sub, folders.root(), below).ok())
            bytes += MeasureFiles(host, folders, sub, below);
    return bytes;
}

}  // namespace

Status MeasureSource(BackupHost& host, const SourceFolders& folders) {
    const std::string& root = folders.root();
    std::vector<FolderEntry> entries;
    if (Status listed = host.files->ListSourceFolder(root, root, entries); !listed.ok())
        return Status(listed.code(), "The source " + root + " cannot be read: " + listed.message());
    std::erase_if(entries, [&](const FolderEntry& entry) {
        return entry.info.isFolder() && folders.IsOwn(root + (root.back() == '/' ? "" : "/") + entry.name);
    });
    if (entries.empty()) return Status(Status::Code::NotFound, "There is nothing to back up: " + root + " is empty.");
    // Summed in bytes and converted once: many small files add up.
    host.totalKB += static_cast<double>(MeasureFiles(host, folders, root, entries)) / 1024.0;
    return Status::Ok();
}

BackupOutcome RunBackupJob(BackupHost& host, const BackupJobServices& services) {
    CBurnProgress sink(host);
    const std::int64_t startTime = host.clock->Now();
    host.BeginWaitCursor();
    BackupOutcome outcome = BackupOutcome::NotStarted;
    bool stoppedByFailure = false;  // a failure stopped the job, not the user
    host.failure.clear();

    // Setting idle comes last: from then on the window may close and go away.
    auto end = [&] {
        host.SetInputsEnabled(true);
        host.SetCancelEnabled(true);
        // A stop that comes once every disc is recorded leaves the backup as it ended.
        const bool finished = outcome == BackupOutcome::Completed || outcome == BackupOutcome::Incomplete;
        if (host.cancelRequested && !stoppedByFailure && !finished) {
            host.SetStatus("Cancelled");
            if (outcome != BackupOutcome::NotStarted) outcome = BackupOutcome::Cancelled;
        }
        host.tempFolder.Remove();  // the staging folder, wherever the job put it
        host.EndWaitCursor();
        host.idle = 1;
        return outcome;
    };
    // A failure shows its cause on the status line when one was named.
    auto failed = [&] {
        stoppedByFailure = true;
        host.SetStatus(host.failure.empty() ? "Error writing disc!" : host.failure);
        outcome = BackupOutcome::Failed;
        return end();
    };
    // A backup that cannot start says why, in a message and on the status line.
    auto refuse = [&](const char* why) {
        Tell(host, why);
        host.failure = why;
        host.SetStatus(why);
        return end();
    };

    const auto recorderText = host.RecorderSelection();
    if (!recorderText) return refuse("You must select a CD/DVD writable drive.");
    const auto source = host.SourceSelection();
    if (!source) return refuse("You must select a USB drive to backup.");
    const std::string backupName =
        MakeBackupName(source->label ? &*source->label : nullptr, FormatBackupTimeStamp(startTime));
    if (host.EncryptFiles()) {
        const std::string password = host.Password();
        if (password.size() > kMaxPassphraseBytes || password.find_first_not_of(' ') == std::string::npos)
            return refuse("Type a password of at most 1024 bytes to encrypt the files with.");
    }

    {
        DiscSession disc;
        host.SetStatus("Initializing...");
        disc.master = services.createDiscMaster ? services.createDiscMaster() : nullptr;
        bool ready = disc.master && disc.master->Open().ok() &&
                     disc.master->SetActiveDiscMasterFormat(disc.joliet).ok() && disc.joliet;
        if (ready) {
            disc.advised = disc.master->ProgressAdvise(&sink, disc.cookie).ok();
            ready = disc.master->EnumDiscRecorders(disc.recorders).ok() && disc.recorders;
        }
        host.SetStatus("Selecting Disc Burner...");
        bool chosen = false;
        if (ready && disc.advised) {
            while (auto recorder = disc.recorders->Next()) {
                disc.recorder = recorder;
                if (services.recorderEntryText(recorder->GetPath()) == *recorderText) {
                    chosen = true;
                    break;
                }
            }
        }
        if (!chosen) return refuse("Disc Recorder not accessible.");

        disc.master->SetActiveDiscRecorder(disc.recorder);
        host.failure = EarlierBackupIn(*disc.recorder, backupName);
        if (!host.failure.empty()) {
            Tell(host, host.failure.c_str());
            return failed();
        }
        host.totalKB = 0.0;
        host.bytesRead = host.bytesWritten = host.fileCount = 0;
        host.leftOut.clear();
        host.changedWhileRead = 0;
        host.namesAsOne.clear();
        host.namesReadOtherwise.clear();
        host.passedOver.clear();
        // The recorder's staging folder holds the images, and the staging folder this job's files.
        const SourceFolders folders(source->root, {disc.recorder->StagingFolder(), host.tempFolder.path()});
        // Nothing is asked, and no disc used, for a source that cannot be read or holds nothing.
        if (Status measured = MeasureSource(host, folders); !measured.ok()) {
            host.failure = measured.message();
            Tell(host, host.failure.c_str());
            return failed();
        }
        host.ShowProgress();

        if (host.Ask({Confirmation(host.totalKB), MessageIcon::Question, MessageButtons::YesNo}) !=
            MessageAnswer::Yes) {
            host.SetStatus("Cancelled");
            outcome = BackupOutcome::Cancelled;
            return end();
        }
        outcome = BackupOutcome::Cancelled;
        host.filesDone = 0;
        if (host.cancelRequested) return end();

        std::shared_ptr<const BackupKey> key;
        if (host.EncryptFiles()) {
            // Once per backup: every stream is sealed with this key.
            host.SetStatus("Deriving the key from the password...");
            std::unique_ptr<BackupKey> made;
            if (Status s = BackupKey::Create(host.Password(), made); !s.ok()) {
                host.failure = "The files cannot be encrypted: " + s.message();
                Tell(host, host.failure.c_str());
                return failed();
            }
            key = std::move(made);
        }

        host.SetStatus("Accessing disc burner...");
        const DiscStep prepared = PrepareDisc(host, *disc.joliet, disc.recorder, *disc.master);
        if (prepared == DiscStep::Failed) return failed();
        if (prepared == DiscStep::Cancelled) host.cancelRequested = 1;

        host.SetStatus("Adding files...");
        host.ShowDiscStep(1, "adding files");
        ChunkPipeline pipeline(host.compressionWorkers, kStepsPerWorker * std::max(1, host.compressionWorkers));
        // The catalogue's records wait in the staging folder; in memory if it cannot be made.
        SetCatalogueWriter catalogue(backupName, startTime,
                                     host.tempFolder.Create().ok() ? host.tempFolder.path() : std::string(), key);
        ArchiveContext context{host,    *disc.joliet, *disc.master, disc.recorder, source->root, folders,
                               backupName, 0,       pipeline,     catalogue,    false,         1,
                               key};
        if (!host.cancelRequested) ArchiveFolder(context, source->root);
        if (context.failed) return failed();
        if (host.cancelRequested) return end();
        if (!AddCatalogueToDisc(context, false)) return failed();

        host.SetStatus("Burning Disc...");
        const DiscStep burnt = BurnDisc(host, *disc.master, disc.recorder, context.disc);
        if (burnt == DiscStep::Failed) return failed();
        // Done: the bar is full, though what was read may not add up to what was measured
        // (files left out, or changed).
        if (burnt != DiscStep::Cancelled && host.Progress() < 100) host.SetProgress(100);
        if (burnt == DiscStep::Cancelled) {
            host.cancelRequested = 1;
        } else if (!host.leftOut.empty()) {
            // Never a plain success while files were left out.
            host.SetStatus("Completed, " + std::to_string(host.leftOut.size()) + " " + LeftOutWords(host));
            SortByPath(host.leftOut);
            host.ShowReport(LeftOutIntro(host), host.leftOut);
            outcome = BackupOutcome::Incomplete;
        } else {
            host.SetStatus("Completed Successfully!");
            outcome = BackupOutcome::Completed;
        }
        if (burnt != DiscStep::Cancelled) ReportNames(host);
    }
    return end();
}

}  // namespace corvane
