/*
 * Wraps a real FileSystem so that each call first looks for a fault of its own kind whose
 * pathContains text occurs in the path. A match returns an injected error without touching the
 * real file system. With no match, the call passes through unchanged. Files that open successfully
 * are wrapped in FaultyFile when a read, write or close fault matches, or when a whileReading hook
 * is set. The faults for a file are chosen when it is opened, and the wrapper then counts bytes to
 * cut reads and writes short at afterBytes. FreeSpace answers from ReportFreeSpace entries before
 * asking the real file system.
 */
#include "support/FaultyFileSystem.h"

#include <utility>

namespace corvane::test {

namespace {

// The status code comes from the fault, so a test can mimic NoSpace or NotFound as well as the
// default IoError; for path /d/a.txt the message reads "Cannot use /d/a.txt: Injected fault".
Status Injected(const Fault& fault, const std::string& path) {
    // Worded as the file layer words its failures: what could not be done, with which path.
    return Status(fault.code, "Cannot use " + path + ": Injected fault");
}

// Forwards every call to the real file and keeps three counters: bytes handed out by reads, the
// current file position, and bytes accepted by writes.
class FaultyFile final : public File {
public:
    FaultyFile(std::unique_ptr<File> real, std::string path, const Fault* readFault,
               const Fault* writeFault, const Fault* closeFault, std::function<void()> afterFirstRead)
        : real_(std::move(real)), path_(std::move(path)), readFault_(readFault), writeFault_(writeFault),
          closeFault_(closeFault), afterFirstRead_(std::move(afterFirstRead)) {}

    // ReadAfter counts every byte read so far, even after seeking back, while ReadBeyond measures
    // the file offset. Example with afterBytes 100 at position 60: a read of 64 is cut to 40
    // bytes, and the next read fails.
    Status Read(void* buffer, std::size_t n, std::size_t& got) override {
        // Set first so that an injected failure reports zero bytes read.
        got = 0;
        if (readFault_) {
            const std::uint64_t done = readFault_->kind == Fault::Kind::ReadBeyond ? position_ : read_;
            if (done >= readFault_->afterBytes) return Injected(*readFault_, path_);
            // Cutting the read at the boundary makes the caller receive the good bytes before the
            // failure, as a real device would.
            n = std::min<std::uint64_t>(n, readFault_->afterBytes - done);
        }
        Status s = real_->Read(buffer, n, got);
        read_ += got;
        position_ += got;
        // The hook is cleared before it runs, so it fires only once, and only after a read that
        // returned data; a read at end of file does not trigger it.
        if (got > 0 && afterFirstRead_) std::exchange(afterFirstRead_, nullptr)();
        return s;
    }
    Status Write(const void* buffer, std::size_t n) override {
        // Example with afterBytes 10: after 6 bytes, a write of 8 passes 4 bytes to the real file
        // and then fails; every later write fails with nothing written.
        if (writeFault_ && written_ + n > writeFault_->afterBytes) {
            std::size_t allowed = static_cast<std::size_t>(writeFault_->afterBytes - std::min(written_, writeFault_->afterBytes));
            if (allowed > 0) real_->Write(buffer, allowed);
            written_ += allowed;
            return Injected(*writeFault_, path_);
        }
        written_ += n;
        return real_->Write(buffer, n);
    }
    Status Seek(std::int64_t offset, SeekFrom from, std::uint64_t* newPosition) override {
        // The real file writes its new position straight into position_, which keeps ReadBeyond in
        // step after seeks.
        Status s = real_->Seek(offset, from, &position_);
        if (newPosition) *newPosition = position_;
        return s;
    }
    Status Length(std::uint64_t& length) override { return real_->Length(length); }
    Status Truncate(std::uint64_t length) override { return real_->Truncate(length); }
    Status Examine(FileInfo& info) override { return real_->Examine(info); }
    // The real file is closed first; the fault is reported only when that close succeeded, so the
    // file is closed even though the caller sees an error.
    Status Close() override {
        Status s = real_->Close();
        if (s.ok() && closeFault_) return Injected(*closeFault_, path_);
        return s;
    }

private:
    std::unique_ptr<File> real_;
    std::string path_;
    const Fault* readFault_;
    const Fault* writeFault_;
    const Fault* closeFault_;
    std::function<void()> afterFirstRead_;
    std::uint64_t read_ = 0;
    std::uint64_t position_ = 0;
    std::uint64_t written_ = 0;
};

}  // namespace

// Faults are searched in the order they were added, and the first match wins.
const Fault* FaultyFileSystem::Find(Fault::Kind kind, const std::string& path) const {
    for (const auto& f : faults_)
        if (f.kind == kind && path.find(f.pathContains) != std::string::npos) return &f;
    return nullptr;
}

std::unique_ptr<File> FaultyFileSystem::Wrap(std::unique_ptr<File> file, const std::string& path,
                                             std::function<void()> afterFirstRead) const {
    const Fault* r = Find(Fault::Kind::ReadAfter, path);
    // At most one read fault applies to a file, and ReadAfter takes precedence over ReadBeyond.
    if (!r) r = Find(Fault::Kind::ReadBeyond, path);
    const Fault* w = Find(Fault::Kind::WriteAfter, path);
    const Fault* c = Find(Fault::Kind::Close, path);
    // When nothing applies, the real file is returned unwrapped.
    if (!r && !w && !c && !afterFirstRead) return file;
    return std::make_unique<FaultyFile>(std::move(file), path, r, w, c, std::move(afterFirstRead));
}

Status FaultyFileSystem::OpenRead(const std::string& path, std::unique_ptr<File>& file) {
    if (const Fault* f = Find(Fault::Kind::OpenRead, path)) return Injected(*f, path);
    Status s = real_.OpenRead(path, file);
    if (s.ok()) file = Wrap(std::move(file), path);
    return s;
}

Status FaultyFileSystem::OpenSource(const std::string& path, const std::string& root, std::unique_ptr<File>& file) {
    if (const Fault* f = Find(Fault::Kind::OpenRead, path)) return Injected(*f, path);
    Status s = real_.OpenSource(path, root, file);
    if (!s.ok()) return s;
    std::function<void()> afterFirstRead;
    // Whether a hook is attached is decided at open time; the lambda calls whatever whileReading
    // holds when the first read happens.
    if (whileReading) afterFirstRead = [this, path] { whileReading(path); };
    file = Wrap(std::move(file), path, std::move(afterFirstRead));
    return s;
}

Status FaultyFileSystem::OpenWrite(const std::string& path, std::unique_ptr<File>& file) {
    if (const Fault* f = Find(Fault::Kind::OpenWrite, path)) return Injected(*f, path);
    Status s = real_.OpenWrite(path, file);
    if (s.ok()) file = Wrap(std::move(file), path);
    return s;
}

Status FaultyFileSystem::ListFolder(const std::string& path, std::vector<FolderEntry>& entries) {
    if (const Fault* f = Find(Fault::Kind::List, path)) return Injected(*f, path);
    Status s = real_.ListFolder(path, entries);
    // The hook runs only after a successful listing, before the caller sees the entries.
    if (s.ok() && afterListing) afterListing(path);
    return s;
}

Status FaultyFileSystem::ListSourceFolder(const std::string& path, const std::string& root,
                                          std::vector<FolderEntry>& entries) {
    if (const Fault* f = Find(Fault::Kind::List, path)) return Injected(*f, path);
    Status s = real_.ListSourceFolder(path, root, entries);
    if (s.ok() && afterListing) afterListing(path);
    return s;
}

Status FaultyFileSystem::Stat(const std::string& path, FileInfo& info) {
    if (const Fault* f = Find(Fault::Kind::Stat, path)) return Injected(*f, path);
    return real_.Stat(path, info);
}

Status FaultyFileSystem::CreateFolder(const std::string& path) {
    if (const Fault* f = Find(Fault::Kind::CreateFolder, path)) return Injected(*f, path);
    return real_.CreateFolder(path);
}

Status FaultyFileSystem::OpenWriteBelow(const std::string& top, const std::string& relative,
                                        std::unique_ptr<File>& file) {
    // Faults are matched against the joined path, and the wrapped file and any error message carry
    // that same path.
    const std::string path = top + "/" + relative;
    if (const Fault* f = Find(Fault::Kind::OpenWrite, path)) return Injected(*f, path);
    Status s = real_.OpenWriteBelow(top, relative, file);
    if (s.ok()) file = Wrap(std::move(file), path);
    return s;
}

Status FaultyFileSystem::CreateFoldersBelow(const std::string& top, const std::string& relative) {
    const std::string path = top + "/" + relative;
    if (const Fault* f = Find(Fault::Kind::CreateFolder, path)) return Injected(*f, path);
    return real_.CreateFoldersBelow(top, relative);
}

Status FaultyFileSystem::FreeSpace(const std::string& path, std::uint64_t& bytes) {
    // The first registered entry whose text occurs in the path wins; otherwise the real free space
    // is reported.
    for (const auto& [pathContains, reported] : freeSpace_) {
        if (path.find(pathContains) != std::string::npos) {
            bytes = reported;
            return Status::Ok();
        }
    }
    return real_.FreeSpace(path, bytes);
}

}  // namespace corvane::test
