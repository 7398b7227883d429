#pragma once
// Which folders of a backup source the walk passes over without a failure: the program's own
// folders (the images folder and staging folders, when they lie inside the source: backing them
// up would store older discs and the backup's own working files), and file-system housekeeping
// folders at the source's root that the user cannot read ("lost+found" on ext4, "System Volume
// Information" on Windows sticks).

#include <string>
#include <vector>

namespace corvane {

class SourceFolders {
public:
    // root: the source's root folder; ownFolders: the program's folders, wherever they are.
    SourceFolders(std::string root, const std::vector<std::string>& ownFolders);

    const std::string& root() const { return root_; }
    // Whether path, root or a folder below it reached without following a link, is one of the
    // program's own folders.
    bool IsOwn(const std::string& path) const;
    // Whether path is a file-system housekeeping folder at the root.
    bool IsHousekeeping(const std::string& path) const;

private:
    std::string root_;
    std::string realRoot_;
    std::vector<std::string> realOwn_;  // those inside the source, as paths below realRoot_
};

}  // namespace corvane
