#include "disc/MediumContent.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "disc/VolumeDescriptors.h"
#include "platform/LittleEndian.h"
#include "platform/TextCodec.h"

namespace corvane {

namespace {

constexpr std::size_t kBlock = 2048;
constexpr std::size_t kLookedAt = 32 * kBlock;  // the blocks every file system starts in
constexpr std::uint32_t kUdfAnchorBlock = 256;
constexpr std::uint32_t kMostUdfDescriptors = 32;
constexpr std::size_t kRootFolderBytes = 64 * kBlock;  // far more than a backup disc's root needs

std::uint16_t Le16(const std::uint8_t* p) { return GetLittleEndian<std::uint16_t>(p); }

// n bytes from offset, zeros where the medium cannot be read or ends. Read from the block
// offset lies in: a drive reads whole blocks.
std::vector<std::uint8_t> ReadAt(File& medium, std::uint64_t offset, std::size_t n) {
    const std::size_t skip = static_cast<std::size_t>(offset % kBlock);
    std::vector<std::uint8_t> bytes(skip + n, 0);
    std::size_t got = 0;
    if (medium.Seek(static_cast<std::int64_t>(offset - skip), SeekFrom::Start).ok())
        medium.ReadFull(bytes.data(), bytes.size(), got);
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(skip));
    return bytes;
}

// Text of a fixed field padded with blanks or zeros, as UTF-8 (bytes above 0x7F as Latin-1).
std::string FieldText(const std::uint8_t* p, std::size_t n) {
    while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == 0)) --n;
    std::string out;
    for (std::size_t i = 0; i < n; ++i) AppendUtf8(out, p[i]);
    return out;
}

// A UDF "dstring" of field bytes: a compression id (8: one byte a character, 16: UTF-16BE),
// the characters, and in its last byte the length used.
std::string DString(const std::uint8_t* field, std::size_t size) {
    const std::size_t used = std::min<std::size_t>(field[size - 1], size - 1);
    if (used < 2) return {};
    if (field[0] == 16) return Utf16BigEndianToUtf8(field + 1, used - 1);
    return field[0] == 8 ? FieldText(field + 1, used - 1) : std::string();
}

std::string Quoted(const std::string& name) { return name.empty() ? "" : " \"" + name + "\""; }

// The name in the volume descriptor sequence the anchor points to: the logical volume
// identifier, which desktops show as the label, else the primary volume identifier.
std::string UdfLogicalVolumeName(File& medium, const std::vector<std::uint8_t>& anchor, std::size_t blockSize) {
    const std::uint32_t length = GetU32(anchor.data() + 16), location = GetU32(anchor.data() + 20);
    const std::uint32_t count = std::min(length / static_cast<std::uint32_t>(blockSize), kMostUdfDescriptors);
    const std::vector<std::uint8_t> sequence = ReadAt(medium, std::uint64_t{location} * blockSize, count * blockSize);
    std::string primary;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* descriptor = sequence.data() + std::size_t{i} * blockSize;
        const std::uint16_t tag = Le16(descriptor);
        if (tag == 6) return DString(descriptor + 84, 128);          // logical volume descriptor
        if (tag == 1 && primary.empty()) primary = DString(descriptor + 24, 32);  // primary volume descriptor
        if (tag == 8) break;                                        // terminating descriptor
    }
    return primary;
}

// The UDF volume's name, when the volume recognition sequence names UDF ("NSR02", "NSR03"):
// the logical volume identifier, which desktops show as its label; nullopt for no UDF.
std::optional<std::string> UdfVolumeName(File& medium, const std::vector<std::uint8_t>& first) {
    bool udf = false;
    for (std::size_t at = 16 * kBlock; at + kBlock <= first.size() && !udf; at += kBlock)
        udf = std::memcmp(first.data() + at + 1, "NSR02", 5) == 0 || std::memcmp(first.data() + at + 1, "NSR03", 5) == 0;
    if (!udf) return std::nullopt;
    // The anchor lies in block 256 of the volume's block size: 2048 on optical discs, 512 or
    // 4096 where UDF was made for a hard disk or a stick.
    for (const std::size_t blockSize : {std::size_t{2048}, std::size_t{512}, std::size_t{1024}, std::size_t{4096}}) {
        const std::vector<std::uint8_t> anchor = ReadAt(medium, kUdfAnchorBlock * blockSize, 512);
        if (Le16(anchor.data()) == 2 && GetU32(anchor.data() + 12) == kUdfAnchorBlock)
            return UdfLogicalVolumeName(medium, anchor, blockSize);
    }
    return std::string();  // no anchor found: a UDF volume without a name
}

// A FAT boot sector: its label, or "" without one; nullopt when block 0 is none.
std::optional<std::string> FatLabel(const std::vector<std::uint8_t>& first) {
    const std::uint8_t* boot = first.data();
    if (boot[510] != 0x55 || boot[511] != 0xAA) return std::nullopt;
    std::size_t label = 0;
    if (std::memcmp(boot + 82, "FAT32", 5) == 0) label = 71;
    else if (std::memcmp(boot + 54, "FAT", 3) == 0) label = 43;
    else return std::nullopt;
    std::string name = FieldText(boot + label, 11);
    return name == "NO NAME" ? "" : name;
}

std::string DescribeContent(File& medium, const std::vector<std::uint8_t>& first, const MediumContent& content) {
    if (std::all_of(first.begin(), first.end(), [](std::uint8_t b) { return b == 0; })) return {};
    if (std::optional<std::string> udf = UdfVolumeName(medium, first)) return "the UDF volume" + Quoted(*udf);
    if (content.volumeId) return content.volumeId->empty() ? "a file system without a name" : "the volume" + Quoted(*content.volumeId);
    if (std::optional<std::string> fat = FatLabel(first)) return "a FAT file system" + Quoted(*fat);
    if (std::memcmp(first.data() + 3, "EXFAT   ", 8) == 0) return "an exFAT file system";
    if (std::memcmp(first.data() + 3, "NTFS    ", 8) == 0) return "an NTFS file system";
    if (Le16(first.data() + 1024 + 56) == 0xEF53)
        return "an ext2, ext3 or ext4 file system" + Quoted(FieldText(first.data() + 1024 + 120, 16));
    if (std::memcmp(first.data() + 257, "ustar", 5) == 0) return "a tar archive";
    return "data of an unknown kind";
}

// The names at the root of the Joliet tree.
std::vector<std::string> JolietRootNames(File& medium) {
    const std::vector<std::uint8_t> joliet = JolietDescriptor(medium);
    if (joliet.empty()) return {};
    const std::uint8_t* root = joliet.data() + kRootRecordOffset;
    const std::uint32_t extent = GetU32(root + 2);
    const std::size_t length = std::min<std::size_t>(GetU32(root + 10), kRootFolderBytes);
    const std::vector<std::uint8_t> records = ReadAt(medium, std::uint64_t{extent} * kBlock, length);
    std::vector<std::string> names;
    for (std::size_t at = 0; at < records.size();) {
        const std::size_t size = records[at];
        if (size == 0) {
            at = (at / kBlock + 1) * kBlock;  // records do not cross blocks
            continue;
        }
        if (size < 34 || at + size > records.size()) break;
        const std::size_t nameLength = records[at + 32];
        if (33 + nameLength <= size && !(nameLength == 1 && records[at + 33] <= 1)) {
            std::string name = Utf16BigEndianToUtf8(records.data() + at + 33, nameLength);
            if (const std::size_t version = name.rfind(";1"); version != std::string::npos && version + 2 == name.size())
                name.resize(version);
            names.push_back(std::move(name));
        }
        at += size;
    }
    return names;
}

}  // namespace

std::optional<std::string> VolumeIdOfDescriptor(const unsigned char* block, std::size_t size) {
    // Type 1, "CD001", version 1; the volume id is bytes 40 to 71, padded with blanks.
    if (size < 2048 || block[0] != 1 || std::memcmp(block + 1, "CD001", 5) != 0 || block[6] != 1)
        return std::nullopt;
    std::string id(reinterpret_cast<const char*>(block + 40), kVolumeIdLength);
    while (!id.empty() && (id.back() == ' ' || id.back() == '\0')) id.pop_back();
    return id;
}

MediumContent ExamineMediumContent(File& medium) {
    MediumContent content;
    const std::vector<std::uint8_t> first = ReadAt(medium, 0, kLookedAt);
    const std::uint8_t* primary = first.data() + kDescriptorBlock * kBlock;
    content.volumeId = VolumeIdOfDescriptor(primary, kBlock);
    if (content.volumeId) content.volumeBytes = std::uint64_t{GetU32(primary + 80)} * Le16(primary + 128);
    content.holds = DescribeContent(medium, first, content);
    if (content.volumeId) content.rootNames = JolietRootNames(medium);
    return content;
}

}  // namespace corvane
