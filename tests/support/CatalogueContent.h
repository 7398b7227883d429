#pragma once
// A backup's catalogue read whole into memory, for tests that rewrite catalogues as someone
// holding the discs could.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "archive/SetCatalogueReader.h"
#include "platform/FileLayer.h"

namespace corvane::test {

class CatalogueContent final : public CatalogueVisitor {
  public:
    void OnBackup(const CatalogueBackup& read) override { backup = read; }
    void OnStream(const CatalogueStream& stream) override { streams.push_back({stream, {}}); }
    void OnFile(const CatalogueFile& file) override { streams.back().second.push_back(file); }

    CatalogueBackup backup;
    std::vector<std::pair<CatalogueStream, std::vector<CatalogueFile>>> streams;
};

inline CatalogueContent ReadCatalogueAt(const std::string& path) {
    std::unique_ptr<File> in;
    EXPECT_TRUE(DefaultFileSystem().OpenRead(path, in).ok()) << path;
    CatalogueContent content;
    if (in) {
        EXPECT_TRUE(ReadSetCatalogue(*in, content).ok()) << path;
    }
    return content;
}

}  // namespace corvane::test
