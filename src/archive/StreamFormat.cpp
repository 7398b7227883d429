/*
 * Writes and reads backup streams: a folder header (path length, folder path, a password field of
 * kPasswordLength bytes), then file records, each a name length, a name, a 32-bit DataSize, two
 * times and a chunk list of length-prefixed chunks. StreamWriter holds up to about 1 MiB in a
 * buffer and keeps the open record there where it can, so that EndFile can patch its DataSize or
 * AbandonFile can take it back; it hashes what it writes for as long as nothing written gets
 * patched. StreamReader reads through its own buffer and retries a failed span one disc block at a
 * time. In a sealed stream a folder record follows the header, and each name and chunk opens with
 * the backup key only in the context of its stream, record index and chunk index. ReadFolderHeader
 * must come first; NextChunk works on the record that NextRecord or EnterListedRecord last
 * entered.
 */
#include "archive/StreamFormat.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "archive/BlockCodec.h"
#include "archive/StoredPath.h"
#include "disc/DiscImage.h"
#include "platform/LittleEndian.h"
#include "platform/TextCodec.h"

namespace corvane {

namespace {

// Put writes nothing out until the buffer reaches this size.
constexpr std::size_t kWriteBuffer = 1 << 20;
constexpr std::int32_t kMaxNameLength = 4095;  // longer names end a listing, as readers have always done

Status Damaged(const std::string& what) { return Status(Status::Code::Corrupt, "Damaged stream: " + what); }

}  // namespace

// Each run of separators becomes one backslash, a leading backslash is always present, and a
// trailing one is dropped unless it is the root: "Docs//2008/" gives "\Docs\2008", "/Docs" gives
// "\Docs", and "" gives "\".
std::string StoredFolderPathOf(std::string_view relative) {
    std::string stored = "\\";
    for (char c : relative) {
        if (c == '/' || c == '\\') {
            if (stored.back() != '\\') stored += '\\';
        } else {
            stored += c;
        }
    }
    if (stored.size() > 1 && stored.back() == '\\') stored.pop_back();
    return stored;
}

// An empty password pads to all spaces, which IsNoPassword reads as no password.
bool PadPassword(std::string_view password, std::string& padded) {
    if (password.size() > static_cast<std::size_t>(kPasswordLength)) return false;
    padded = std::string(password);
    padded.resize(kPasswordLength, ' ');
    return true;
}

// Returns "" for a password that can be used, or otherwise the reason it cannot.
std::string UntypablePassword(std::string_view password) {
    if (!IsValidUtf8(password)) return "the password is not UTF-8 text, so it could not be typed to restore the backup";
    // For UTF-8 text, the shown form differs exactly where there are control characters.
    if (ShownStoredText(password) != password) return "the password holds a control character, so it could not be typed to restore the backup";
    // An empty password is allowed, but one of only spaces pads to the same field as no password.
    if (!password.empty() && password.find_first_not_of(' ') == std::string_view::npos)
        return "a password of only spaces would leave the backup unprotected";
    return {};
}

bool IsNoPassword(std::string_view stored) { return stored == std::string(kPasswordLength, ' '); }

// ---- sealed names ----

namespace {

// The 4 + 4 + 2 bytes are the sequence, the record count and the backup name's two-byte length, as
// SealFolderRecord lays them out; the whole constant is the shortest raw folder record that
// OpenFolderRecord takes.
constexpr std::size_t kFolderRecordFixed = kIdBytes + kSealOverhead + 4 + 4 + 2;  // id, seal, numbers, name length
constexpr std::size_t kRecordNameFixed = kIdBytes + 8 + 8;                          // file id, two times

// The output buffer is sized by SealedLength, and Seal fills it; the context binds the piece to
// its place, so it does not open under a different one.
std::string Sealed(const BackupKey& key, const std::string& plain, const std::string& context) {
    std::string sealed(key.SealedLength(plain.size()), '\0');
    key.Seal(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size(), context,
             reinterpret_cast<std::uint8_t*>(sealed.data()));
    return sealed;
}

// Opens a sealed piece into plain; false when it does not open.
bool Opened(const BackupKey& key, std::string_view sealed, const std::string& context, std::string& plain) {
    // Anything shorter cannot hold the overhead, and the subtraction below would wrap around.
    if (sealed.size() < kSealOverhead) return false;
    // plain is first sized to the most the piece can hold, then cut to the length that Open
    // reports.
    plain.assign(sealed.size() - kSealOverhead, '\0');
    std::size_t length = 0;
    if (!key.Open(reinterpret_cast<const std::uint8_t*>(sealed.data()), sealed.size(), context,
                  reinterpret_cast<std::uint8_t*>(plain.data()), length))
        return false;
    plain.resize(length);
    return true;
}

void AppendU32(std::string& out, std::uint32_t v) {
    unsigned char raw[4];
    PutU32(raw, v);
    out.append(reinterpret_cast<const char*>(raw), 4);
}
void AppendI64(std::string& out, std::int64_t v) {
    unsigned char raw[8];
    PutI64(raw, v);
    out.append(reinterpret_cast<const char*>(raw), 8);
}
const unsigned char* Bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

}  // namespace

// RecordContext takes the DataSize, so the sealed name can only be made once the data is known;
// BeginSealedFile reserves a zeroed name of this length.
std::size_t SealedNameLength(const BackupKey& key, std::string_view name) {
    return key.SealedLength(kRecordNameFixed + name.size());
}

// The stream id is stored in the clear and added outside SealedLength; the subtraction leaves only
// the 10 plain bytes of numbers and name length.
std::size_t SealedFolderRecordLength(const BackupKey& key, std::string_view backupName, std::string_view folderPath) {
    return kIdBytes + key.SealedLength(kFolderRecordFixed - kIdBytes - kSealOverhead + backupName.size() + folderPath.size());
}

// The stream id stays in the clear ahead of the sealed part, so a reader can build the context
// before it opens the rest. The name length is stored low byte first, as OpenFolderRecord reads it
// back.
std::string SealFolderRecord(const BackupKey& key, const SealId& stream, std::string_view backupName, int sequence,
                             std::uint32_t recordCount, std::string_view folderPath) {
    std::string plain;
    AppendU32(plain, static_cast<std::uint32_t>(sequence));
    AppendU32(plain, recordCount);
    plain += static_cast<char>(backupName.size() & 0xFF);
    plain += static_cast<char>(backupName.size() >> 8);
    plain += backupName;
    plain += folderPath;
    std::string record(reinterpret_cast<const char*>(stream.data()), stream.size());
    record += Sealed(key, plain, FolderContext(key.parameters(), stream));
    return record;
}

// The context binds the name to its stream, its record index and its DataSize, so a record that is
// moved, renumbered or given a different DataSize does not open. Readers count indexes from 1.
std::string SealRecordName(const BackupKey& key, const SealId& stream, std::uint32_t recordIndex,
                           std::uint32_t dataSize, const SealId& file, std::int64_t created, std::int64_t modified,
                           std::string_view name) {
    std::string plain(reinterpret_cast<const char*>(file.data()), file.size());
    AppendI64(plain, created);
    AppendI64(plain, modified);
    plain += name;
    return Sealed(key, plain, RecordContext(key.parameters(), stream, recordIndex, dataSize));
}

// ---- writer ----

Status StreamWriter::WriteOut(std::size_t n) {
    if (n == 0) return Status::Ok();
    // Bytes past settled_ belong to the open record and may be patched later in the file, where
    // the running hash cannot follow; from here on, Checksum gives nothing.
    if (bufferStart_ + n > settled_) hashWhole_ = false;
    if (hashWhole_) hash_.Update(buffer_.data(), n);
    Status s = out_.Write(buffer_.data(), n);
    // bufferStart_ is the stream offset of buffer_[0].
    bufferStart_ += n;
    buffer_.erase(0, n);
    return s;
}

Status StreamWriter::Flush() { return WriteOut(buffer_.size()); }

Status StreamWriter::Put(const void* data, std::size_t n) {
    buffer_.append(static_cast<const char*>(data), n);
    position_ += n;
    if (buffer_.size() < kWriteBuffer) return Status::Ok();
    // The open record stays behind, where its DataSize can still be set or the record taken
    // back, unless it fills the buffer by itself.
    const std::size_t settled = settled_ > bufferStart_ ? static_cast<std::size_t>(settled_ - bufferStart_) : 0;
    if (buffer_.size() - settled >= kWriteBuffer) return Flush();
    return WriteOut(settled);
}

Status StreamWriter::Finish() { return Flush(); }

// This works only after Finish, and only when every byte went through the hash in order and none
// was patched afterwards.
bool StreamWriter::Checksum(Digest128& digest) const {
    if (!hashWhole_ || !buffer_.empty()) return false;
    digest = hash_.Digest();
    return true;
}

Status StreamWriter::WriteFolderHeader(std::string_view folderPath, std::string_view storedPassword) {
    if (folderPath.empty() || folderPath.size() > static_cast<std::size_t>(kMaxStoredText))
        return Status(Status::Code::InvalidArgument, "Folder path must be 1 to 259 bytes");
    if (storedPassword.size() != static_cast<std::size_t>(kPasswordLength))
        return Status(Status::Code::InvalidArgument, "Stored password must be 16 bytes");
    unsigned char length[4];
    PutU32(length, static_cast<std::uint32_t>(folderPath.size()));
    Status s = Put(length, 4);
    if (s.ok()) s = Put(folderPath.data(), folderPath.size());
    if (s.ok()) s = Put(storedPassword.data(), storedPassword.size());
    // The header is complete, so it may be written out at any time.
    settled_ = position_;
    return s;
}

Status StreamWriter::BeginFile(std::string_view name, std::int64_t created, std::int64_t modified,
                               std::uint64_t sourceLength) {
    if (name.empty() || name.size() > static_cast<std::size_t>(kMaxStoredText))
        return Status(Status::Code::InvalidArgument, "File name must be 1 to 259 bytes");
    return BeginRecord(name, created, modified, sourceLength);
}

// The name is a zeroed placeholder of the sealed length, and both times are stored as 0; the real
// times are inside the sealed name. The 4095 limit matches what a reader accepts before it ends a
// listing.
Status StreamWriter::BeginSealedFile(std::size_t nameLength, std::uint64_t sourceLength) {
    if (nameLength < 1 || nameLength > static_cast<std::size_t>(kMaxNameLength))
        return Status(Status::Code::InvalidArgument, "A sealed name must be 1 to 4095 bytes");
    return BeginRecord(std::string(nameLength, '\0'), 0, 0, sourceLength);
}

Status StreamWriter::BeginRecord(std::string_view name, std::int64_t created, std::int64_t modified,
                                 std::uint64_t sourceLength) {
    // AbandonFile cuts the stream back to this point.
    recordStart_ = position_;
    unsigned char head[4];
    PutU32(head, static_cast<std::uint32_t>(name.size()));
    Status s = Put(head, 4);
    if (s.ok()) s = Put(name.data(), name.size());
    // The offset of the DataSize field, which EndFile patches.
    dataSizeAt_ = position_;
    unsigned char fixed[20];
    PutU32(fixed, static_cast<std::uint32_t>(sourceLength));  // placeholder, patched by EndFile
    PutI64(fixed + 4, created);
    PutI64(fixed + 12, modified);
    if (s.ok()) s = Put(fixed, sizeof fixed);
    dataSize_ = 0;
    inFile_ = s.ok();
    return s;
}

// Each chunk adds 4 + length to DataSize: chunks of 100 and 50 bytes give a DataSize of 158.
Status StreamWriter::WriteChunk(const std::uint8_t* data, int length) {
    if (!inFile_) return Status(Status::Code::InvalidArgument, "No file record is open");
    if (length < 1 || length > kEncodeCapacity) return Status(Status::Code::InvalidArgument, "Bad chunk length");
    unsigned char head[4];
    PutU32(head, static_cast<std::uint32_t>(length));
    Status s = Put(head, 4);
    if (s.ok()) s = Put(data, static_cast<std::size_t>(length));
    dataSize_ += 4 + static_cast<std::uint64_t>(length);
    return s;
}

Status StreamWriter::EndFile() {
    if (!inFile_) return Status(Status::Code::InvalidArgument, "No file record is open");
    // DataSize is 32 bits wide. The record is taken back, so the stream stays whole up to the
    // record before, and the caller gets TooLarge.
    if (dataSize_ > std::numeric_limits<std::uint32_t>::max()) {
        Status s = AbandonFile();
        if (!s.ok()) return s;
        return Status(Status::Code::TooLarge, "The file is too large to be stored in a backup stream");
    }
    inFile_ = false;
    // The record is closed, so all of it may now be written out.
    settled_ = position_;
    unsigned char value[4];
    PutU32(value, static_cast<std::uint32_t>(dataSize_));
    return Patch(dataSizeAt_, value, 4);
}

Status StreamWriter::Patch(std::uint64_t at, const void* data, std::size_t n) {
    if (at + n > position_) return Status(Status::Code::InvalidArgument, "Patch past the end of the stream");
    // While the bytes are still in the buffer, they are changed there, where the hash has not seen
    // them yet.
    if (at >= bufferStart_) {
        std::memcpy(buffer_.data() + (at - bufferStart_), data, n);
        return Status::Ok();
    }
    hashWhole_ = false;  // bytes taken into the checksum change
    Status s = Flush();
    if (s.ok()) s = out_.Seek(static_cast<std::int64_t>(at), SeekFrom::Start);
    if (s.ok()) s = out_.Write(data, n);
    // Returns to the end so that the next writes append.
    if (s.ok()) s = out_.Seek(0, SeekFrom::End);
    return s;
}

// The cut goes back to the start of the open record. If part of that record has already been
// written out, WriteOut has cleared hashWhole_ already; the file is then truncated and the buffer
// emptied.
Status StreamWriter::AbandonFile() {
    inFile_ = false;
    dataSize_ = 0;
    position_ = settled_ = recordStart_;
    if (recordStart_ >= bufferStart_) {
        buffer_.resize(recordStart_ - bufferStart_);
        return Status::Ok();
    }
    buffer_.clear();
    bufferStart_ = recordStart_;
    Status s = out_.Truncate(recordStart_);
    if (s.ok()) s = out_.Seek(static_cast<std::int64_t>(recordStart_), SeekFrom::Start);
    return s;
}

// ---- reader ----

Status StreamReader::EnsureLength() {
    // The length is asked of the file once and kept from then on.
    if (haveLength_) return Status::Ok();
    Status s = in_.Length(length_);
    if (s.ok()) haveLength_ = true;
    return s;
}

Status StreamReader::Fill() {
    // The buffer is used up; refill it with the bytes from position_ on.
    if (!buffer_) buffer_ = std::make_unique_for_overwrite<unsigned char[]>(readSize_);
    bufferPos_ = 0;
    bufferEnd_ = 0;
    std::size_t wanted = readSize_;
    // A block known to be unreadable: at or inside it, the failure that was kept is given again
    // without a new read; before it, the read stops at its start, so the bytes before it can still
    // be used.
    if (unreadableAt_ != kNone && unreadableAt_ + kDiscBlock > position_) {
        if (unreadableAt_ <= position_) return unreadable_;
        wanted = std::min<std::uint64_t>(wanted, unreadableAt_ - position_);
    }
    // The file is sought only after SeekTo or a failed read; consecutive fills simply read on.
    Status s = positioned_ ? Status::Ok() : in_.Seek(static_cast<std::int64_t>(position_), SeekFrom::Start);
    std::size_t got = 0;
    if (s.ok()) s = in_.Read(buffer_.get(), wanted, got);
    positioned_ = s.ok();
    if (s.ok()) {
        bufferEnd_ = got;
        return s;
    }
    return FillByDiscBlocks(wanted, s);
}

Status StreamReader::FillByDiscBlocks(std::size_t wanted, const Status& failure) {
    // A read error lies somewhere in the span: read it again a disc block at a time (a stream
    // starts on a block of its disc) and keep what comes before the block that fails, so that
    // only the records on that block are lost.
    Status s = in_.Seek(static_cast<std::int64_t>(position_), SeekFrom::Start);
    while (s.ok() && bufferEnd_ < wanted) {
        const std::uint64_t at = position_ + bufferEnd_;
        // Each piece ends at a block boundary: at 100 bytes into a block, the first piece is at
        // most kDiscBlock - 100 bytes, and each piece after that is a whole block.
        const std::size_t piece = std::min<std::uint64_t>(wanted - bufferEnd_, kDiscBlock - at % kDiscBlock);
        std::size_t got = 0;
        s = in_.Read(buffer_.get() + bufferEnd_, piece, got);
        if (!s.ok()) {
            // The start of the failing block is kept, so later fills stop short of it or fail at
            // once.
            unreadableAt_ = at / kDiscBlock * kDiscBlock;
            unreadable_ = s;
        }
        if (!s.ok() || got == 0) break;
        bufferEnd_ += got;
    }
    positioned_ = s.ok();
    // A partial read counts as success; the failure comes back when a Fill reaches that block.
    if (bufferEnd_ > 0) return Status::Ok();
    // If nothing was read and no block read failed, the first failure is returned.
    return s.ok() ? failure : s;
}

// got falls short of n only at the end of the stream; read errors come back as the status. Callers
// treat a short read as damage or as the end of a listing.
Status StreamReader::ReadExact(void* data, std::size_t n, std::size_t& got) {
    auto* out = static_cast<unsigned char*>(data);
    got = 0;
    while (got < n) {
        if (bufferPos_ >= bufferEnd_) {
            Status s = Fill();
            if (!s.ok()) return s;
            if (bufferEnd_ == 0) break;
        }
        std::size_t take = std::min(n - got, bufferEnd_ - bufferPos_);
        std::memcpy(out + got, buffer_.get() + bufferPos_, take);
        bufferPos_ += take;
        got += take;
        position_ += take;
    }
    return Status::Ok();
}

// This never fails; any error shows up on the next read.
Status StreamReader::SeekTo(std::uint64_t target) {
    // Forward moves within the buffer need no system call.
    if (target >= position_ && target - position_ <= bufferEnd_ - bufferPos_) {
        bufferPos_ += static_cast<std::size_t>(target - position_);
        position_ = target;
        return Status::Ok();
    }
    // Elsewhere the next read seeks: a place on an unreadable block fails only once it is read.
    bufferEnd_ = 0;
    bufferPos_ = 0;
    positioned_ = false;
    position_ = target;
    return Status::Ok();
}

Status StreamReader::ReadFolderHeader(FolderHeader& header) {
    Status s = EnsureLength();
    if (!s.ok()) return s;
    s = SeekTo(0);
    if (!s.ok()) return s;
    unsigned char raw[4];
    std::size_t got = 0;
    s = ReadExact(raw, 4, got);
    if (!s.ok()) return s;
    if (got < 4) return Damaged("too short for a folder header");
    auto pathLength = static_cast<std::int32_t>(GetU32(raw));
    if (pathLength < 1 || pathLength > kMaxStoredText)
        return Damaged("folder path length " + std::to_string(pathLength) + " is out of range");
    header.folderPath.assign(static_cast<std::size_t>(pathLength), '\0');
    s = ReadExact(header.folderPath.data(), header.folderPath.size(), got);
    if (!s.ok()) return s;
    if (got < header.folderPath.size()) return Damaged("folder path cut short");
    header.password.assign(kPasswordLength, '\0');
    s = ReadExact(header.password.data(), header.password.size(), got);
    if (!s.ok()) return s;
    if (got < header.password.size()) return Damaged("password field cut short");
    inRecord_ = false;
    endedEarly_ = false;
    headerRead_ = true;
    // The password field tells whether the stream is sealed.
    sealed_ = header.sealed = IsSealedMarker(header.password);
    key_ = nullptr;
    if (!sealed_) return Status::Ok();
    // In a sealed stream, the header's folder path field holds the key parameters; the real folder
    // path is inside the folder record.
    s = ParseKeyParameters(header.folderPath, header.parameters);
    if (!s.ok()) return s;
    // With no keys or no matching key, header.key stays null, and NextRecord then returns Locked.
    header.key = keys_ ? keys_->KeyFor(header.parameters, backupName_) : nullptr;
    if (!header.key) return Status::Ok();  // locked: nothing beyond the header is read
    key_ = header.key;
    return OpenFolderRecord(header);
}

Status StreamReader::OpenFolderRecord(FolderHeader& header) {
    const Status damaged = Damaged("the encrypted folder record was changed or does not belong here");
    FileRecord folderRecord;
    bool found = false;
    Status s = NextStoredRecord(folderRecord, found);
    if (!s.ok()) return s;
    const std::string& raw = folderRecord.fileName;
    // The folder record is the stream's first record, and its DataSize must be 0.
    if (!found || folderRecord.dataSize != 0 || raw.size() < kFolderRecordFixed) return damaged;
    // The stream id is copied out first, because the context that opens the sealed part needs it.
    std::copy_n(Bytes(raw), kIdBytes, streamId_.begin());
    std::string plain;
    if (!Opened(*key_, std::string_view(raw).substr(kIdBytes), FolderContext(header.parameters, streamId_), plain))
        return damaged;
    const unsigned char* p = Bytes(plain);
    header.sequence = GetU32(p);
    recordCount_ = GetU32(p + 4);
    const std::size_t nameLength = p[8] | std::size_t{p[9]} << 8;
    // The sealed part needs at least one byte of folder path after the name.
    if (plain.size() < 10 + nameLength + 1) return damaged;
    header.backupName = plain.substr(10, nameLength);
    header.folderPath = plain.substr(10 + nameLength);
    inRecord_ = false;
    // The folder record has no data, so the next record starts here; SeekToRecord walks from this
    // point. File records count from 1.
    firstRecord_ = position_;
    recordIndex_ = 0;
    return Status::Ok();
}

Status StreamReader::Locked() const {
    return Status(Status::Code::InvalidArgument, "the folder is encrypted and its password was not given");
}

Status StreamReader::OpenRecord(FileRecord& record) {
    std::string plain;
    // The index is checked against the count, so a record added after the last one is refused. The
    // record opens under index recordIndex_ + 1 and its stored DataSize.
    if (recordIndex_ == recordCount_ ||
        !Opened(*key_, record.fileName,
                RecordContext(key_->parameters(), streamId_, recordIndex_ + 1, record.dataSize), plain) ||
        plain.size() < kRecordNameFixed + 1)
        return Damaged("file record " + std::to_string(recordIndex_ + 1) +
                       " of the encrypted folder was changed, moved or added");
    ++recordIndex_;
    // The file id is kept for the chunk contexts, and the sealed times replace the zeros stored in
    // the clear.
    std::copy_n(Bytes(plain), kIdBytes, fileId_.begin());
    record.created = GetI64(Bytes(plain) + kIdBytes);
    record.modified = GetI64(Bytes(plain) + kIdBytes + 8);
    record.fileName = plain.substr(kRecordNameFixed);
    chunkIndex_ = 0;
    return Status::Ok();
}

Status StreamReader::NextRecord(FileRecord& record, bool& found) {
    if (sealed_ && !key_) return Locked();
    unopenedAt_ = kNone;
    Status s = NextStoredRecord(record, found);
    if (!s.ok() || !sealed_) return s;
    if (found) {
        // recordOffset points just past the name, so the record begins name length + 4 bytes
        // earlier: a 40-byte name at recordOffset 1000 begins at 956.
        const std::uint64_t start = record.recordOffset - record.fileName.size() - 4;
        s = OpenRecord(record);
        // PassOverDamagedRecord can then look for the next record; once the count is reached,
        // there is none to look for.
        if (!s.ok() && recordIndex_ < recordCount_) unopenedAt_ = start;
        return s;
    }
    // The stream ended with fewer records than the folder record counts.
    if (recordIndex_ != recordCount_)
        return Damaged(std::to_string(recordCount_ - recordIndex_) + " file records of the encrypted folder are missing");
    return Status::Ok();
}

// Looks for the place where record lost + 1 opens: first at the damaged record's own start, then
// at the end its DataSize gives, then at each chunk boundary found by walking the chunk lengths.
// If none of these opens, the reader moves to the end, and the listing ends there.
bool StreamReader::PassOverDamagedRecord(std::uint32_t& lost) {
    if (unopenedAt_ == kNone) return false;
    const std::uint64_t start = unopenedAt_;
    const std::uint64_t dataStart = dataStart_, dataEnd = dataStart_ + dataSize_;
    const bool endedEarly = endedEarly_;
    unopenedAt_ = kNone;
    lost = recordIndex_ + 1;
    const std::uint32_t next = lost + 1;
    std::uint64_t found = kNone;
    if (OpensAt(start, next))
        found = start;
    else if (dataEnd <= length_ && OpensAt(dataEnd, next))
        found = dataEnd;
    // The chunk list walked by its ChunkLength fields: the record after it starts where a chunk ends.
    for (std::uint64_t at = dataStart; found == kNone && at <= length_;) {
        if (at != dataEnd && OpensAt(at, next)) found = at;
        unsigned char raw[4];
        std::size_t got = 0;
        if (!SeekTo(at).ok() || !ReadExact(raw, 4, got).ok() || got < 4) break;
        const std::uint32_t chunkLength = GetU32(raw);
        if (chunkLength < 1 || chunkLength > static_cast<std::uint32_t>(kMaxChunkLength)) break;
        at += 4 + std::uint64_t{chunkLength};
    }
    // The probes may have set endedEarly_; what the listing had before them is restored.
    endedEarly_ = endedEarly;
    inRecord_ = false;
    // The next NextRecord opens record lost + 1.
    recordIndex_ = lost;
    SeekTo(found == kNone ? length_ : found);
    return true;
}

bool StreamReader::OpensAt(std::uint64_t position, std::uint32_t index) {
    // Past the last counted record, only the end of the stream counts as a match.
    if (index > recordCount_) return position == length_;
    inRecord_ = false;
    FileRecord record;
    bool found = false;
    // This moves the read position; PassOverDamagedRecord seeks afterwards.
    if (!SeekTo(position).ok() || !NextStoredRecord(record, found).ok() || !found) return false;
    inRecord_ = false;
    std::string plain;
    return Opened(*key_, record.fileName, RecordContext(key_->parameters(), streamId_, index, record.dataSize), plain) &&
           plain.size() >= kRecordNameFixed + 1;
}

Status StreamReader::NextStoredRecord(FileRecord& record, bool& found) {
    found = false;
    Status s = EnsureLength();
    if (!s.ok()) return s;
    // Any data of the record entered last is skipped first.
    if (inRecord_) {
        s = SkipData();
        if (!s.ok()) return s;
    }
    // Fewer than 4 bytes left ends the listing, and it counts as early when the reader is not
    // exactly at the end.
    if (position_ >= length_ || length_ - position_ < 4) {
        endedEarly_ = endedEarly_ || position_ != length_;
        return Status::Ok();
    }
    unsigned char raw[kRecordFixed - 4];
    std::size_t got = 0;
    s = ReadExact(raw, 4, got);
    if (!s.ok()) return s;
    auto nameLength = static_cast<std::int32_t>(GetU32(raw));
    // A name length that cannot be right ends the listing instead of failing, as do the short
    // reads below.
    if (got < 4 || nameLength < 1 || static_cast<std::uint64_t>(nameLength) >= length_ ||
        nameLength > kMaxNameLength) {
        endedEarly_ = true;
        return Status::Ok();
    }
    record.fileName.assign(static_cast<std::size_t>(nameLength), '\0');
    s = ReadExact(record.fileName.data(), record.fileName.size(), got);
    if (!s.ok()) return s;
    if (got < record.fileName.size()) {
        endedEarly_ = true;
        return Status::Ok();
    }
    // The offset of the DataSize field, which ReadRecordAt and SeekToRecord take.
    record.recordOffset = position_;
    s = ReadExact(raw, sizeof raw, got);
    if (!s.ok()) return s;
    if (got < sizeof raw) {
        endedEarly_ = true;
        return Status::Ok();
    }
    EnterRecord(raw, record);
    found = true;
    return Status::Ok();
}

Status StreamReader::SeekToRecord(std::uint64_t recordOffset, FileRecord& record) {
    if (!headerRead_) {
        // Whether the stream is sealed is known from its header; a plain stream's record is
        // found without it, even when the header is damaged.
        FolderHeader header;
        Status s = ReadFolderHeader(header);
        if (!s.ok() && sealed_) return s;
    }
    if (sealed_) {
        // A sealed record is opened by its place in the stream: walk there.
        if (!key_) return Locked();
        Status s = SeekTo(firstRecord_);
        inRecord_ = false;
        recordIndex_ = 0;
        // Damaged records on the way are passed over, so that a later record can still be reached.
        for (bool found = true; s.ok() && found;) {
            s = NextRecord(record, found);
            if (std::uint32_t lost = 0; !s.ok() && PassOverDamagedRecord(lost)) s = Status::Ok();
            else if (s.ok() && found && record.recordOffset == recordOffset) return s;
        }
        return s.ok() ? Damaged("record position lies past the end") : s;
    }
    return ReadRecordAt(recordOffset, record);
}

// Only the fixed fields are read here; fileName is left for the caller to set.
Status StreamReader::ReadRecordAt(std::uint64_t recordOffset, FileRecord& record) {
    inRecord_ = false;
    Status s = EnsureLength();
    if (!s.ok()) return s;
    if (recordOffset >= length_) return Damaged("record position lies past the end");
    s = SeekTo(recordOffset);
    if (!s.ok()) return s;
    unsigned char raw[kRecordFixed - 4];
    std::size_t got = 0;
    s = ReadExact(raw, sizeof raw, got);
    if (!s.ok()) return s;
    if (got < sizeof raw) return Damaged("file record cut short");
    record.recordOffset = recordOffset;
    EnterRecord(raw, record);
    return Status::Ok();
}

Status StreamReader::EnterListedRecord(std::uint64_t recordOffset, std::string_view storedName,
                                       std::uint32_t index, FileRecord& record) {
    if (sealed_ && !key_) return Locked();
    Status s = ReadRecordAt(recordOffset, record);
    if (!s.ok()) return s;
    record.fileName.assign(storedName);
    // A record found from a listing skips the records before it, so this does not count as an
    // early end.
    endedEarly_ = false;  // what lay before is the caller's to account for
    if (!sealed_) return Status::Ok();
    if (index == 0) {
        inRecord_ = false;
        return Damaged("file record 0 does not exist");
    }
    // OpenRecord opens under recordIndex_ + 1, which is index here.
    recordIndex_ = index - 1;
    s = OpenRecord(record);
    // With no record entered, NextChunk reports done.
    if (!s.ok()) inRecord_ = false;
    return s;
}

void StreamReader::EnterRecord(const unsigned char* fixed, FileRecord& record) {
    record.dataSize = GetU32(fixed);
    record.created = GetI64(fixed + 4);
    record.modified = GetI64(fixed + 12);
    dataSize_ = record.dataSize;
    // The chunk list starts right after the fixed fields.
    dataStart_ = position_;
    consumed_ = 0;
    inRecord_ = true;
}

Status StreamReader::SkipData() {
    if (!inRecord_) return Status::Ok();
    inRecord_ = false;
    // From where the chunk list starts: a chunk read part way does not move the next record.
    std::uint64_t target = dataStart_ + dataSize_;
    consumed_ = dataSize_;
    if (target > length_) {  // a lying DataSize ends the listing, on damage
        target = length_;
        endedEarly_ = true;
    }
    return SeekTo(target);
}

Status StreamReader::NextChunk(std::uint8_t* buffer, int& length, bool& done) {
    length = 0;
    done = false;
    if (!inRecord_ || consumed_ >= dataSize_) {
        done = true;
        return Status::Ok();
    }
    // There is not enough room left for a chunk length.
    if (dataSize_ - consumed_ < 4) return Damaged("chunk list does not add up");
    unsigned char raw[4];
    std::size_t got = 0;
    Status s = ReadExact(raw, 4, got);
    if (!s.ok()) return s;
    if (got < 4) return Damaged("chunk length cut short");
    consumed_ += 4;
    std::uint32_t chunkLength = GetU32(raw);
    if (chunkLength < 1 || chunkLength > static_cast<std::uint32_t>(kMaxChunkLength))
        return Damaged("chunk length " + std::to_string(chunkLength) + " is out of range");
    if (chunkLength > dataSize_ - consumed_) return Damaged("chunk runs past its file record");
    // A sealed chunk is read into a buffer of its own, because what opens goes into the caller's
    // buffer; a plain chunk goes straight into the caller's buffer, which must hold
    // kMaxChunkLength bytes.
    if (sealed_ && !sealedChunk_) sealedChunk_ = std::make_unique_for_overwrite<std::uint8_t[]>(kMaxChunkLength);
    s = ReadExact(sealed_ ? sealedChunk_.get() : buffer, chunkLength, got);
    if (!s.ok()) return s;
    if (got < chunkLength) return Damaged("chunk data cut short");
    consumed_ += chunkLength;
    length = static_cast<int>(chunkLength);
    if (!sealed_) return Status::Ok();
    // Nothing of a sealed chunk is handed on unless it opens as this file's next chunk.
    std::size_t opened = 0;
    // The context binds the chunk to its stream, its file id and its index, so a chunk that is
    // reordered, swapped or taken from another file does not open. An empty result is refused too.
    if (chunkLength <= kSealOverhead ||
        !key_->Open(sealedChunk_.get(), chunkLength, ChunkContext(key_->parameters(), streamId_, fileId_, chunkIndex_),
                    buffer, opened) ||
        opened == 0)
        return Damaged("chunk " + std::to_string(chunkIndex_ + 1) + " was changed, swapped or moved from elsewhere");
    ++chunkIndex_;
    length = static_cast<int>(opened);
    return Status::Ok();
}

}  // namespace corvane
