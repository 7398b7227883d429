/*
 * Reads ISO 9660 volume descriptors directly from an image, one 2048-byte block each. DescriptorAt
 * returns a block only when bytes 1 to 5 hold "CD001". JolietDescriptor walks the blocks after the
 * primary one and returns the first type-2 descriptor with a UCS-2 escape.
 */
#include "disc/VolumeDescriptors.h"

#include <cstring>

namespace corvane {

namespace {

constexpr std::size_t kBlock = 2048;

}  // namespace

std::vector<std::uint8_t> DescriptorAt(File& image, std::uint32_t block, bool* readable) {
    std::vector<std::uint8_t> descriptor(kBlock);
    std::size_t got = 0;
    // Widening before multiplying keeps large block numbers from overflowing: block 16 seeks to
    // 32768.
    Status status = image.Seek(std::int64_t{block} * kBlock, SeekFrom::Start);
    if (status.ok()) status = image.ReadFull(descriptor.data(), kBlock, got);
    if (readable) *readable = status.ok() && got == kBlock;
    if (!status.ok() || got < kBlock || std::memcmp(descriptor.data() + 1, "CD001", 5) != 0) descriptor.clear();
    return descriptor;
}

std::vector<std::uint8_t> JolietDescriptor(File& image) {
    for (std::uint32_t block = kDescriptorBlock + 1; block < kLastDescriptorBlock; ++block) {
        std::vector<std::uint8_t> descriptor = DescriptorAt(image, block);
        // Type 255 ends the set; an empty block means it is unreadable or lacks "CD001".
        if (descriptor.empty() || descriptor[0] == 255) break;
        const std::uint8_t* escapes = descriptor.data() + kEscapesOffset;
        if (descriptor[0] == 2 && escapes[0] == '%' && escapes[1] == '/' &&
            (escapes[2] == '@' || escapes[2] == 'C' || escapes[2] == 'E'))
            return descriptor;
    }
    return {};
}

}  // namespace corvane
