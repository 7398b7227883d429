#include "cli/TerminalBackupHost.h"

#include "archive/StoredPath.h"

namespace corvane {

TerminalBackupHost::TerminalBackupHost(Terminal& terminal, std::string recorderEntry, SourceChoice source,
                                       std::string password, bool encrypt)
    : terminal_(terminal), recorderEntry_(std::move(recorderEntry)), source_(std::move(source)),
      password_(std::move(password)), encrypt_(encrypt) {}

TerminalBackupHost::~TerminalBackupHost() {
    for (const auto& path : stagedFiles) files->RemoveFile(path);
}

void TerminalBackupHost::SetStatus(const std::string& text) {
    // Folder names reach the terminal here: their control characters are shown as '?'.
    const std::string shown = ShownStoredText(text);
    if (shown == status_) return;
    status_ = shown;
    // Folder paths change often: they go on the live line; every other status is a line.
    if (!shown.empty() && shown[0] == '/') {
        ShowLiveLine(false);
    } else {
        terminal_.Say(shown);
    }
}

void TerminalBackupHost::ShowCounters(std::uint64_t, std::uint64_t) { ShowLiveLine(false); }

void TerminalBackupHost::SetProgress(int percent) {
    progress_ = percent;
    ShowLiveLine(false);
}

void TerminalBackupHost::ShowDiscStep(std::uint32_t disc, const std::string& step) {
    step_ = "Disc " + std::to_string(disc) + ": " + step;
    stepProgress_ = -1;
    terminal_.Say(step_);
}

void TerminalBackupHost::SetStepProgress(int percent) {
    stepProgress_ = percent;
    ShowLiveLine(false);
}

void TerminalBackupHost::ShowReport(const std::string& intro, const std::vector<std::string>& lines) {
    std::string text = intro + "\n";
    for (const auto& line : lines) text += "\n" + line;
    terminal_.Ask({text, MessageIcon::Warning, MessageButtons::Ok});
}

// "37%  read 412 MB, stored 398 MB  Disc 1: burning 45%  <status>": the whole backup, then the
// disc's step.
void TerminalBackupHost::ShowLiveLine(bool force) {
    std::string step = step_;
    if (!step.empty() && stepProgress_ >= 0) step += " " + std::to_string(stepProgress_) + "%";
    terminal_.Progress(std::to_string(progress_) + "%  read " + FormatCount(bytesRead) + ", stored " +
                           FormatCount(bytesWritten) + "  " + (step.empty() ? "" : step + "  ") + status_,
                       force);
}

}  // namespace corvane
