#pragma once
// What a backup needs of the face that runs it: the backup window, the command line or a
// test. The job, the folder archiver, disc preparation and recording, the payload and the
// progress sink all report and ask through it, and share its counters and flags. Display
// methods may be called from the job's thread; implementations carry them to their own.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/FileLayer.h"
#include "platform/Message.h"
#include "platform/PrivateTempFolder.h"

namespace corvane {

// The totals' display rule: up to 1048576 the plain number, above it whole megabytes ("5 MB");
// zero keeps the window's first "0 MB", so a job that read nothing leaves the counters as they were.
std::string FormatCount(std::uint64_t value);

// The folder to back up and the label its backup is named after (none when unreadable).
struct SourceChoice {
    std::string root;
    std::optional<std::string> label;
};

// A disc just recorded, as it should read back: where (IDiscRecorder::RecordedDiscPlace) and the
// names at its root (RecordedDiscNames; empty when the place can hold no other disc).
struct RecordedDisc {
    std::string place;
    std::vector<std::string> names;
};

// What reading a disc back found: nothing (both empty), what is damaged, by name, or why it
// cannot be read back as it is (the drive shows another disc, or the size of the one before):
// then it is put in again and read again, never called damaged.
struct ReadBack {
    std::string damage;
    std::string reload;
};

class BackupHost {
public:
    virtual ~BackupHost() = default;

    // The status line.
    virtual void SetStatus(const std::string& text) = 0;
    virtual std::string StatusText() = 0;
    // The Total and Compressed lines, each shown with FormatCount.
    virtual void ShowCounters(std::uint64_t bytesRead, std::uint64_t bytesWritten) = 0;
    // The progress bar of the whole backup, by bytes read: shown with range 0..100 by the job,
    // then moved.
    virtual void ShowProgress() = 0;
    virtual void SetProgress(int percent) = 0;
    virtual int Progress() = 0;
    // Which disc the backup is at and what is done with it ("adding files", "burning",
    // "verifying", "done"): the window shows "Disc 2: burning". A step that tells how far it
    // has come (recording, verifying) adds its percentage; a new step starts without one.
    virtual void ShowDiscStep(std::uint32_t disc, const std::string& step) = 0;
    virtual void SetStepProgress(int percent) = 0;
    // A list to read at the end of a backup (what was left out): an introduction and one line
    // each, in the order given. Returns once it has been shown (by the window: closed).
    virtual void ShowReport(const std::string& intro, const std::vector<std::string>& lines) = 0;
    virtual void SetCancelEnabled(bool enabled) = 0;
    // Source and recorder lists, password boxes and "Burn".
    virtual void SetInputsEnabled(bool enabled) = 0;
    // A message box; blocks the calling thread until answered.
    virtual MessageAnswer Ask(const Message& message) = 0;
    // The busy cursor, nested.
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;

    // The selected recorder entry and the selected source, when there is a selection.
    virtual std::optional<std::string> RecorderSelection() = 0;
    virtual std::optional<SourceChoice> SourceSelection() = 0;
    // The text of the password box.
    virtual std::string Password() = 0;
    // Whether the files are to be encrypted with the password, not only guarded by it.
    virtual bool EncryptFiles() = 0;

    // Shared state of one window, read and written by the job and its helpers.
    std::atomic<int> cancelRequested{0};
    std::atomic<int> idle{1};
    // While a drive records a disc, kRecordingWrite, then kRecordingClose once the disc is
    // being closed: a cancel while writing would ruin a write-once disc, and one while closing
    // is ignored, for the disc is then finished. kRecordingPrepare while the drive formats or
    // erases the disc first, which cannot be stopped: a cancel then stops before the write.
    static constexpr int kRecordingWrite = 1;
    static constexpr int kRecordingClose = 2;
    static constexpr int kRecordingPrepare = 3;
    std::atomic<int> recording{0};
    // Stops the job once the disc being recorded is finished (a signal during recording).
    std::atomic<int> stopAfterRecording{0};
    std::uint64_t fileCount = 0;
    double totalKB = 0.0;
    std::uint64_t filesDone = 0;
    std::uint64_t bytesRead = 0;
    std::uint64_t bytesWritten = 0;
    // Temporary files made for discs, deleted when the face goes away.
    std::vector<std::string> stagedFiles;
    // What the job had to leave out, one line each ("path: reason"), reported at its end;
    // files stored as read although they changed while being read are listed here too.
    std::vector<std::string> leftOut;
    // Folders the job passed over on purpose, one line each ("path: why"): the program's own
    // folders inside the source, and housekeeping folders of its file system that cannot be
    // read. Told once, quietly: they do not make the backup incomplete.
    std::vector<std::string> passedOver;
    // How many of the leftOut lines are files that changed while they were read.
    std::size_t changedWhileRead = 0;
    // Folders holding names that a restore gives one local name, one line each
    // ("Docs: Readme.txt, README.TXT"): a restore numbers the later ones.
    std::vector<std::string> namesAsOne;
    // Names that are not UTF-8, one line each ("Docs/caf\xE9.txt: comes back as café.txt"): a
    // restore reads them in a code page, so they may come back other than they were meant.
    std::vector<std::string> namesReadOtherwise;
    // The cause of the failure that stopped the job, for its status line; empty when none was
    // named.
    std::string failure;
    // Set once the user was told that the discs will not carry the portable restorer.
    bool restorerMissingTold = false;

    // Services; tests replace them.
    FileSystem* files = &DefaultFileSystem();
    // The program copied onto every disc: the running executable, as the kernel knows it.
    std::string programPath = "/proc/self/exe";
    Clock* clock = &DefaultClock();
    // Where staging files live: private to this window or command.
    PrivateTempFolder tempFolder;
    // Reads back and checks a disc just recorded. Empty: discs are not verified.
    std::function<ReadBack(const RecordedDisc& disc)> verifyRecordedDisc;
    // Threads that compress chunks, one per core; 0 compresses on the job's own thread.
    int compressionWorkers = static_cast<int>(std::thread::hardware_concurrency());
};

}  // namespace corvane
