#include "backup/RecordedDiscCheck.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "archive/StoredPath.h"
#include "disc/ImageChecksum.h"
#include "disc/ImageFileSystem.h"
#include "disc/MediumContent.h"
#include "verify/DiscVerifier.h"

namespace corvane {

namespace {

// At most this many damaged items are named in the question; the rest are counted.
constexpr std::size_t kNamedDamage = 8;

std::string Describe(const DiscReport& report) {
    std::string text;
    std::size_t shown = 0;
    for (const DiscDamage& damage : report.damage) {
        if (shown++ == kNamedDamage) {
            text += "and " + std::to_string(report.damage.size() - kNamedDamage) + " more\n";
            break;
        }
        std::string item = damage.stream;
        if (!damage.file.empty()) item += (item.empty() ? "" : ": ") + damage.file;
        text += (item.empty() ? "" : ShownStoredText(item) + ": ") + damage.why + "\n";
    }
    if (!text.empty()) text.pop_back();
    return text;
}

// Why the disc at place cannot be read back as the one just recorded; "" when it can. A block
// device (a drive) shows the size the kernel last read of its disc, which it refreshes only on
// a media change it notices: shorter than the volume, it still shows the disc before.
std::string WhyNotReadable(FileSystem& files, const RecordedDisc& disc) {
    std::unique_ptr<File> in;
    if (!files.OpenRead(disc.place, in).ok()) return {};  // the check says why
    const MediumContent content = ExamineMediumContent(*in);
    std::vector<std::string> names = content.rootNames;
    std::sort(names.begin(), names.end());
    if (!disc.names.empty() && names != disc.names) return "the drive shows another disc than the one just recorded";
    struct stat info{};
    std::uint64_t shown = 0;
    if (::stat(disc.place.c_str(), &info) == 0 && S_ISBLK(info.st_mode) && in->Seek(0, SeekFrom::End, &shown).ok() &&
        content.volumeBytes > shown)
        return "the drive still shows the size of the disc that was in it before (" + std::to_string(shown) +
               " bytes, not " + std::to_string(content.volumeBytes) + ")";
    return {};
}

}  // namespace

std::function<ReadBack(const RecordedDisc& disc)> RecordedDiscCheck(BackupHost& host) {
    return [&host](const RecordedDisc& disc) {
        host.SetStatus("Verifying disc...");
        host.SetStepProgress(0);
        ReadBack found;
        found.reload = WhyNotReadable(*host.files, disc);
        if (!found.reload.empty()) return found;
        int shown = 0;
        const auto show = [&](std::uint64_t done, std::uint64_t total) {
            const int percent = total ? static_cast<int>(std::min<std::uint64_t>(100, done * 100 / total)) : 0;
            if (percent > shown) host.SetStepProgress(shown = percent);
        };
        bool recorded = false;
        const Status sum = CheckImageChecksum(disc.place, recorded, &host.cancelRequested, show);
        if (sum.ok() && recorded) {
            host.SetStepProgress(100);
            return found;
        }
        if (sum.code() == Status::Code::Cancelled) return found;
        // Read again as verify does, to name each damaged stream and file.
        std::uint64_t total = 0, done = 0;
        VerifyProgress progress;
        progress.cancel = &host.cancelRequested;
        progress.startDisc = [&](const std::string&, std::uint64_t bytes) { total = bytes, done = 0, shown = 0; };
        progress.advance = [&](std::uint64_t bytes) { show(done += bytes, total); };
        // The place is one disc image whatever its name: a drive's device, a stdio drive's file.
        ImageFileSystem files(*host.files, {disc.place});
        found.damage = Describe(VerifyDisc(files, disc.place, nullptr, nullptr, progress));
        host.SetStepProgress(100);
        return found;
    };
}

}  // namespace corvane
