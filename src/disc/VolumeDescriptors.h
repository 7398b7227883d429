#pragma once
// The volume descriptors of an ISO 9660 image as its bytes hold them, read without libisofs:
// where the primary and the Joliet descriptor lie and what they give.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/FileLayer.h"

namespace corvane {

constexpr std::uint32_t kDescriptorBlock = 16;                        // the primary descriptor
constexpr std::uint32_t kLastDescriptorBlock = kDescriptorBlock + 16;  // a bound for a damaged set
constexpr std::size_t kRootRecordOffset = 156;  // a volume descriptor's root folder record
constexpr std::size_t kRootRecordLength = 34;
constexpr std::size_t kEscapesOffset = 88;      // a supplementary descriptor's character set
constexpr std::size_t kEscapesLength = 32;

// The volume descriptor at block, or an empty one when it is none; readable is false when the
// block cannot be read.
std::vector<std::uint8_t> DescriptorAt(File& image, std::uint32_t block, bool* readable = nullptr);

// The Joliet descriptor: a supplementary one whose character set is UCS-2 ("%/@", "%/C" or
// "%/E"); empty when there is none that can be read.
std::vector<std::uint8_t> JolietDescriptor(File& image);

}  // namespace corvane
