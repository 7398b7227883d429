// Writes the catalogue of a made-up backup with many files, for measuring what reading a large
// catalogue costs (list, restore, verify): make-catalogue FOLDER STREAMS FILES_PER_STREAM.
// The streams it names are not written: every folder is on a disc that is not given.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "archive/SetCatalogueWriter.h"

int main(int argc, char** argv) {
    using namespace corvane;
    if (argc != 4) {
        std::fputs("usage: make-catalogue FOLDER STREAMS FILES_PER_STREAM\n", stderr);
        return 2;
    }
    const std::string folder = argv[1];
    const auto streams = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    const auto filesPerStream = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
    const std::string backup = "BIG 0812251430";
    const std::uint32_t streamsPerDisc = 4;
    SetCatalogueWriter writer(backup, 1230215400, folder);
    std::vector<CatalogueFile> files(filesPerStream);
    for (std::uint32_t s = 0; s < streams; ++s) {
        CatalogueStream stream;
        stream.sequence = s;
        stream.disc = s / streamsPerDisc + 1;
        stream.name = backup + " " + std::to_string(s) + ".cvn";
        stream.folderPath = s == 0 ? "\\" : "\\Folder " + std::to_string(s);
        std::uint64_t offset = 40;
        for (std::uint32_t f = 0; f < filesPerStream; ++f) {
            files[f].name = "file number " + std::to_string(f) + ".txt";
            files[f].recordOffset = offset;
            files[f].size = 100;
            offset += 4 + files[f].name.size() + 20 + 4 + 30 + 4;
        }
        stream.size = offset;
        writer.AddStream(stream, files);
    }
    const std::uint32_t discs = (streams + streamsPerDisc - 1) / streamsPerDisc;
    std::unique_ptr<File> out;
    Status s = DefaultFileSystem().OpenWrite(folder + "/" + CatalogueFileName(backup), out);
    if (s.ok()) s = writer.WriteTo(*out, discs, false);
    if (s.ok()) s = out->Close();
    if (!s.ok()) {
        std::fprintf(stderr, "make-catalogue: %s\n", s.message().c_str());
        return 1;
    }
    return 0;
}
