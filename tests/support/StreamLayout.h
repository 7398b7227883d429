#pragma once
// Where the parts of a stream file lie, for tests that change single fields of real streams.

#include <cstdint>
#include <string>
#include <vector>

namespace corvane::test {

inline std::uint32_t U32At(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
}
inline void PutU32At(std::string& bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
}

// Where the parts of a stream lie, walked by the lengths alone, as a reader without the key
// walks it.
struct Layout {
    struct Record {
        std::size_t name = 0, nameLength = 0;  // the (sealed) FileName
        std::size_t dataSize = 0;              // the DataSize field
        std::vector<std::size_t> chunks;       // each chunk's ChunkLength field
    };
    std::size_t folderPath = 4, folderPathLength = 0;
    std::vector<Record> records;  // the folder record first

    explicit Layout(const std::string& bytes) {
        folderPathLength = U32At(bytes, 0);
        for (std::size_t at = 4 + folderPathLength + 16; at + 4 <= bytes.size();) {
            Record record;
            record.nameLength = U32At(bytes, at);
            record.name = at + 4;
            record.dataSize = record.name + record.nameLength;
            const std::size_t end = record.dataSize + 20 + U32At(bytes, record.dataSize);
            for (at = record.dataSize + 20; at < end; at += 4 + U32At(bytes, at)) record.chunks.push_back(at);
            records.push_back(record);
        }
    }
    // A chunk's whole bytes, length field included.
    static std::string ChunkAt(const std::string& bytes, std::size_t at) { return bytes.substr(at, 4 + U32At(bytes, at)); }
};

}  // namespace corvane::test
