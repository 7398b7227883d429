#pragma once
// What the first blocks of a medium hold, looked at before it is written over: rewritable
// media report themselves blank whatever they hold, so only their blocks tell whether
// recording loses something, and what.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileLayer.h"

namespace corvane {

constexpr std::size_t kVolumeIdLength = 32;  // bytes of an ISO 9660 volume id

struct MediumContent {
    // What the user loses by writing over it, for a sentence ("This disc holds ..."): "the
    // volume "X"" (ISO 9660), "the UDF volume "X"", "a FAT file system "X"", "an ext2, ext3 or
    // ext4 file system", "a tar archive", "data of an unknown kind"; empty when the first
    // 32 blocks are all zeros or cannot be read.
    std::string holds;
    // The volume id of an ISO 9660 primary volume descriptor, trailing blanks removed.
    std::optional<std::string> volumeId;
    // The names at the root of the ISO 9660 volume's Joliet tree, UTF-8.
    std::vector<std::string> rootNames;
    // The bytes of the ISO 9660 volume, as its primary descriptor says; 0 without one.
    std::uint64_t volumeBytes = 0;
};

// The volume id of an ISO 9660 primary volume descriptor (block 16 of the medium, 2048 bytes),
// trailing blanks removed; nullopt when the block is no such descriptor.
std::optional<std::string> VolumeIdOfDescriptor(const unsigned char* block, std::size_t size);

// Reads the first blocks of medium (and, for UDF, its anchor and volume descriptors). Blocks
// that cannot be read count as blank.
MediumContent ExamineMediumContent(File& medium);

}  // namespace corvane
