#include "disc/FolderTreeCheck.h"

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "disc/VolumeDescriptors.h"
#include "platform/LittleEndian.h"

namespace corvane {

namespace {

constexpr std::size_t kBlock = 2048;
// Far beyond what a disc's folders need (a backup disc holds a few dozen files at its root),
// yet small enough that importing the tree stays quick and small.
constexpr int kDeepestFolder = 256;
constexpr std::uint64_t kMostEntries = 1 << 20;
constexpr std::uint32_t kLargestFolder = 1 << 26;  // bytes of one folder's records
// A folder record: its extent (block), its length, its flags, its name's length and name.
constexpr std::size_t kExtentOffset = 2;
constexpr std::size_t kLengthOffset = 10;
constexpr std::size_t kFlagsOffset = 25;
constexpr std::size_t kNameLengthOffset = 32;
constexpr std::size_t kSmallestRecord = 34;
constexpr std::uint8_t kFolderFlag = 0x02;

Status Refused(const std::string& tree, const std::string& why) {
    return Status(Status::Code::Corrupt, "its " + tree + " folders " + why);
}

// Walks one tree from the root record of its descriptor, breadth first.
Status WalkTree(File& image, const std::uint8_t* rootRecord, const std::string& tree, const std::atomic<int>* cancel) {
    struct Folder {
        std::uint32_t extent, length;
        int depth;
    };
    std::deque<Folder> pending = {{GetU32(rootRecord + kExtentOffset), GetU32(rootRecord + kLengthOffset), 0}};
    std::set<std::uint32_t> seen;
    std::uint64_t entries = 0;
    std::vector<std::uint8_t> records;
    while (!pending.empty()) {
        if (cancel && cancel->load()) return Status(Status::Code::Cancelled, "the check was cancelled");
        const Folder folder = pending.front();
        pending.pop_front();
        if (!seen.insert(folder.extent).second)
            return Refused(tree, "loop: the folder at block " + std::to_string(folder.extent) + " is reached twice");
        if (folder.depth > kDeepestFolder)
            return Refused(tree, "nest more than " + std::to_string(kDeepestFolder) + " deep");
        if (folder.length > kLargestFolder)
            return Refused(tree, "include one whose records take " + std::to_string(folder.length) + " bytes");
        records.assign((folder.length + kBlock - 1) / kBlock * kBlock, 0);
        std::size_t got = 0;
        if (!image.Seek(std::int64_t{folder.extent} * kBlock, SeekFrom::Start).ok() ||
            !image.ReadFull(records.data(), records.size(), got).ok() || got < records.size())
            continue;
        for (std::size_t at = 0; at < folder.length;) {
            const std::size_t length = records[at];
            if (length == 0) {
                at = (at / kBlock + 1) * kBlock;  // records do not cross blocks: the rest is padding
                continue;
            }
            if (length < kSmallestRecord || at + length > records.size()) break;  // damage libisofs reports
            const std::uint8_t* record = records.data() + at;
            at += length;
            const bool self = record[kNameLengthOffset] == 1 && record[kNameLengthOffset + 1] <= 1;  // "." and ".."
            if (self) continue;
            if (++entries > kMostEntries)
                return Refused(tree, "hold more than " + std::to_string(kMostEntries) + " entries");
            if (record[kFlagsOffset] & kFolderFlag)
                pending.push_back({GetU32(record + kExtentOffset), GetU32(record + kLengthOffset), folder.depth + 1});
        }
    }
    return Status::Ok();
}

}  // namespace

Status CheckFolderTree(File& image, const std::atomic<int>* cancel) {
    const std::vector<std::uint8_t> primary = DescriptorAt(image, kDescriptorBlock);
    if (!primary.empty() && primary[0] == 1) {
        Status s = WalkTree(image, primary.data() + kRootRecordOffset, "ISO 9660", cancel);
        if (!s.ok()) return s;
    }
    const std::vector<std::uint8_t> joliet = JolietDescriptor(image);
    if (!joliet.empty()) return WalkTree(image, joliet.data() + kRootRecordOffset, "Joliet", cancel);
    return Status::Ok();
}

}  // namespace corvane
