/*
 * Keeps, per destination folder, the names already handed out and those already written, so that
 * entries placed below one folder never get a name twice. Folders are looked up ignoring case.
 * Each spelling the file system finds to be one folder shares a single Folder record. PlaceFolders
 * maps each step of a relative path to its place below top. A step that meets a file written
 * earlier is renamed, and placed_ keeps that change for later paths.
 */
#include "extract/NamesGiven.h"

#include <algorithm>

#include "archive/StoredPath.h"
#include "platform/TextCodec.h"

namespace corvane {

bool NamesGiven::IgnoringCase::operator()(const std::string& a, const std::string& b) const {
    return CompareIgnoringCase(a, b) < 0;
}

NamesGiven::Folders::const_iterator NamesGiven::Find(const std::string& folder) const {
    const auto [first, last] = folders_.equal_range(folder);
    // equal_range matches ignoring case, so only an exact spelling of folder is taken; other
    // spellings keep entries of their own.
    const auto found = std::find_if(first, last, [&](const auto& entry) { return entry.first == folder; });
    return found == last ? folders_.end() : found;
}

NamesGiven::Folder& NamesGiven::At(const std::string& folder) {
    // Repeated calls for one folder skip the lookup; last_ shares ownership of the record, so the
    // reference stays valid.
    if (last_ && folder == lastPath_) return *last_;
    auto found = Find(folder);
    if (found == folders_.end()) found = folders_.emplace(folder, std::make_shared<Folder>());
    lastPath_ = folder;
    last_ = found->second;
    return *last_;
}

void NamesGiven::FolderReached(FileSystem& files, const std::string& folder) {
    if (Find(folder) != folders_.end()) return;
    const auto [first, last] = folders_.equal_range(folder);
    // A new spelling that names the same folder on disk as a known one shares its record, so names
    // given under either count for both.
    for (auto it = first; it != last; ++it) {
        if (files.SameEntry(folder, it->first)) {
            folders_.emplace(folder, it->second);
            return;
        }
    }
    folders_.emplace(folder, std::make_shared<Folder>());
}

std::string NamesGiven::PlaceFolders(FileSystem& files, const std::string& top, const std::string& relative) {
    std::string place;
    ForEachStep(relative, [&](const std::string& path, const std::string& name) {
        const auto moved = placed_.find(PathUnder(top, path));
        // A step whose path was renamed before is reused, so every path below a renamed folder
        // lands in the same place.
        if (moved != placed_.end()) {
            place = moved->second;
            return;
        }
        const std::string parent = PathUnder(top, place);
        std::string step = name;
        // Only looked up: a folder becomes known when it is reached, which finds its other spellings.
        const auto known = Find(parent);
        const bool madeHere = known != folders_.end() && known->second->folders.count(name) != 0;
        FileInfo info;
        // Only a non-folder that was written here forces a new name; a folder of that name, or one
        // this object made, is walked into as it is.
        if (!madeHere && FindsWritten(files, parent, name) && files.Stat(PathUnder(parent, name), info).ok() &&
            !info.isFolder()) {
            step = GiveUnused(files, parent, name);
            placed_[PathUnder(top, path)] = place.empty() ? step : place + "/" + step;
        }
        place = place.empty() ? step : place + "/" + step;
    });
    return place;
}

void NamesGiven::FolderWritten(const std::string& parent, const std::string& name) {
    Written(parent, name);
    At(parent).folders.insert(name);
}

std::string NamesGiven::Give(const std::string& folder, const std::string& name) {
    std::set<std::string>& given = At(folder).given;
    std::string untaken = UntakenName(name, given);
    given.insert(untaken);
    return untaken;
}

std::string NamesGiven::GiveUnused(FileSystem& files, const std::string& folder, const std::string& name) {
    std::set<std::string>& given = At(folder).given;
    // Works on a copy so that names skipped because they exist on disk are not recorded as given;
    // only the name returned is.
    std::set<std::string> taken = given;
    std::string candidate = UntakenName(name, taken);
    FileInfo info;
    while (files.Stat(PathUnder(folder, candidate), info).ok()) {
        taken.insert(candidate);
        candidate = UntakenName(name, taken);
    }
    given.insert(candidate);
    return candidate;
}

void NamesGiven::Written(const std::string& folder, const std::string& name) {
    Folder& entry = At(folder);
    entry.given.insert(name);
    const auto [first, last] = entry.written.equal_range(name);
    // Only an exact spelling counts as already stored, so each spelling is inserted once.
    if (std::find(first, last, name) == last) entry.written.insert(name);
}

bool NamesGiven::FindsWritten(FileSystem& files, const std::string& folder, const std::string& name) const {
    const auto found = Find(folder);
    if (found == folders_.end()) return false;
    const auto [first, last] = found->second->written.equal_range(name);
    for (auto it = first; it != last; ++it)
        if (*it == name || files.SameEntry(PathUnder(folder, name), PathUnder(folder, *it))) return true;
    return false;
}

}  // namespace corvane
