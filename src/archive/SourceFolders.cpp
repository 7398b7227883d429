#include "archive/SourceFolders.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/TextCodec.h"

namespace corvane {

namespace {

// The path with every link followed, as far as it exists; path itself when it cannot be told.
std::string RealPath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::weakly_canonical(path, error);
    std::string text = error ? path : real.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// path relative to folder ("" for folder itself), when it is folder or inside it.
bool Below(const std::string& path, const std::string& folder, std::string& relative) {
    if (folder.empty() || path.compare(0, folder.size(), folder) != 0) return false;
    std::size_t start = folder.size();
    if (path.size() > start && folder.back() != '/') {
        if (path[start] != '/') return false;
        ++start;
    }
    relative = path.substr(start);
    return true;
}

}  // namespace

SourceFolders::SourceFolders(std::string root, const std::vector<std::string>& ownFolders)
    : root_(std::move(root)), realRoot_(RealPath(root_)) {
    for (const std::string& folder : ownFolders) {
        std::string relative;
        // The source's root itself is never passed over: it is what the user chose.
        if (!folder.empty() && Below(RealPath(folder), realRoot_, relative) && !relative.empty())
            realOwn_.push_back(relative);
    }
}

bool SourceFolders::IsOwn(const std::string& path) const {
    std::string relative;
    if (realOwn_.empty() || !Below(path, root_, relative)) return false;
    return std::find(realOwn_.begin(), realOwn_.end(), relative) != realOwn_.end();
}

bool SourceFolders::IsHousekeeping(const std::string& path) const {
    // Made by the file system or the system, never by the user: fsck's lost+found, and what
    // Windows and macOS keep at the top of every drive they have seen.
    static constexpr std::array<std::string_view, 8> kNames = {
        "lost+found", "System Volume Information", "$RECYCLE.BIN", "RECYCLER",
        ".Trashes",   ".Spotlight-V100",           ".fseventsd",   ".TemporaryItems"};
    std::string relative;
    if (!Below(path, root_, relative) || relative.empty() || relative.find('/') != std::string::npos) return false;
    return std::any_of(kNames.begin(), kNames.end(),
                       [&](std::string_view name) { return CompareIgnoringCase(relative, name) == 0; });
}

}  // namespace corvane
