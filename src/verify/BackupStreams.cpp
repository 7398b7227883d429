/*
 * Finds backup streams (*.cvn) and catalogues in folders and in disc images that the file layer
 * lists as folders, reports gaps in each backup's stream numbers, and reads stream headers to
 * decide which streams are taken. FindStreamsInPlaces builds BackupStream records from file names
 * alone, and SortStreams orders them. StreamHeaderReader::Read then judges each record through
 * Header, TakeCatalogued and Foreign against the catalogued KnownSets. The reader keeps sets of
 * read, unreadable and foreign file names, and of sealed, opened and plain-taken backups, across
 * calls. So Unreadable, Refused, Notes and TookPlainOfEncryptedBackup report on every Read made so
 * far.
 */
#include "verify/BackupStreams.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <tuple>

#include "archive/StoredPath.h"
#include "archive/StreamFormat.h"

namespace corvane {

namespace {

constexpr std::string_view kStreamExtension = ".cvn";
constexpr std::string_view kImageExtension = ".iso";
constexpr std::string_view kCatalogueExtension = ".catalog";

// Whether name ends in extension (lower case), in any case.
bool HasExtension(std::string_view name, std::string_view extension) {
    // Shorter names cannot match, and this check keeps the subtraction below from wrapping.
    if (name.size() < extension.size()) return false;
    std::string_view tail = name.substr(name.size() - extension.size());
    // Only the name's side is lowered, so extension must be given in lower case: "DISC.CVN"
    // matches ".cvn".
    return std::equal(tail.begin(), tail.end(), extension.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

void AddStreamsOf(const std::string& folder, const std::vector<FolderEntry>& entries,
                  std::vector<BackupStream>& streams, std::vector<std::string>* catalogues) {
    for (const FolderEntry& entry : entries) {
        // Folders are neither catalogues nor streams; the caller handles disc images.
        if (!entry.info.isFile()) continue;
        if (catalogues && HasExtension(entry.name, kCatalogueExtension))
            catalogues->push_back(PathUnder(folder, entry.name));
        if (!HasExtension(entry.name, kStreamExtension)) continue;
        BackupStream stream;
        stream.path = PathUnder(folder, entry.name);
        StreamNameParts parts;
        // A name outside the naming scheme keeps only its name without the extension as label, so
        // "old.cvn" gets label "old" and the time stamp and sequence of a new BackupStream.
        if (ParseStreamName(entry.name, parts)) {
            stream.label = parts.label;
            stream.timeStamp = parts.timeStamp;
            stream.sequence = parts.sequence;
        } else {
            stream.label = entry.name.substr(0, entry.name.size() - kStreamExtension.size());
        }
        streams.push_back(std::move(stream));
    }
}

// "3", or "3–4" with an en dash.
std::string NumberRange(long long first, long long last) {
    return first == last ? std::to_string(first)
                         : std::to_string(first) + "\xE2\x80\x93" + std::to_string(last);
}

}  // namespace

Status FindStreams(FileSystem& files, const std::string& folder,
                   std::vector<BackupStream>& streams) {
    std::vector<FolderEntry> entries;
    Status s = files.ListFolder(folder, entries);
    // Unlike FindStreamsInPlaces, a failed listing goes back to the caller, and no catalogues are
    // gathered.
    if (s.ok()) AddStreamsOf(folder, entries, streams, nullptr);
    return s;
}

std::vector<std::string> FindStreamsInPlaces(FileSystem& files,
                                             const std::vector<std::string>& places,
                                             std::vector<BackupStream>& streams,
                                             std::vector<std::string>* catalogues) {
    std::vector<std::string> skipped;
    for (const std::string& place : places) {
        std::vector<FolderEntry> entries;
        Status s = files.ListFolder(place, entries);
        // A place that cannot be listed is reported, and the other places are still read.
        if (!s.ok()) {
            skipped.push_back(ShownStoredText(place) + " was skipped: " + s.message());
            continue;
        }
        // Counted so that a place adding no streams of its own can be reported below.
        const std::size_t before = streams.size();
        AddStreamsOf(place, entries, streams, catalogues);
        std::vector<const FolderEntry*> images;
        // Entries of any kind named *.iso are gathered; the pointers stay valid because entries is
        // not changed while they are used.
        for (const FolderEntry& entry : entries)
            if (HasExtension(entry.name, kImageExtension)) images.push_back(&entry);
        // Sorting by name makes images add their streams in the same order, whatever order the
        // listing gave.
        std::sort(images.begin(), images.end(),
                  [](const FolderEntry* a, const FolderEntry* b) { return a->name < b->name; });
        for (const FolderEntry* entry : images) {
            const std::string image = PathUnder(place, entry->name);
            if (!entry->info.isFolder()) {
                skipped.push_back(ShownStoredText(image) + " was skipped: it is not a disc image");
                continue;
            }
            // Each image is read as a place of its own, so its streams and catalogues join the
            // same lists and its skip lines, such as one for an empty image, are passed up.
            for (std::string& line : FindStreamsInPlaces(files, {image}, streams, catalogues))
                skipped.push_back(std::move(line));
        }
        // A place whose images are all unreadable is not reported here, since each image already
        // got its own line.
        if (streams.size() == before && images.empty())
            skipped.push_back(ShownStoredText(place) +
                              " was skipped: it holds no backup streams (*.cvn files)");
    }
    return skipped;
}

std::vector<std::string> MissingStreamMessages(const std::vector<BackupStream>& streams) {
    // The set sorts each backup's numbers and merges a stream found in several places.
    std::map<std::pair<std::string, std::string>, std::set<long long>> numbers;
    for (const BackupStream& stream : streams)
        if (!stream.timeStamp.empty())
            numbers[{stream.label, stream.timeStamp}].insert(stream.sequence);
    std::vector<std::string> messages;
    for (const auto& [backup, found] : numbers) {
        const std::string name = ShownStoredText(backup.first + " " + backup.second);
        long long expected = 0;  // a backup's numbers start at 0 and run on without gaps
        // With {0, 1, 4}, 4 arrives while 2 is expected and gives "streams 2–3 ... were not
        // found"; with {1}, "stream 0 ... was". Streams missing after the highest number found go
        // unnoticed.
        for (long long number : found) {
            if (number > expected) {
                const bool one = number - 1 == expected;
                messages.push_back((one ? "stream " : "streams ") + NumberRange(expected, number - 1) +
                                   " of " + name + (one ? " was" : " were") +
                                   " not found: is a disc missing?");
            }
            expected = number + 1;
        }
    }
    return messages;
}

Status StreamHeaderReader::Header(BackupStream& stream) {
    const std::string backup = stream.label + " " + stream.timeStamp;
    // The first time any stream of a backup is asked for, the headers of all its streams found are
    // read at once, so sealedBackups_ knows whether the backup is encrypted before Read judges its
    // first stream in Foreign.
    if (found_ && readAhead_.insert(backup).second) {
        for (const BackupStream& other : *found_) {
            if (other.label + " " + other.timeStamp != backup || ahead_.count(other.path)) continue;
            BackupStream copy = other;
            Status s = ReadStreamHeader(files_, copy, keys_);
            if (s.ok() && copy.sealed) sealedBackups_.insert(backup);
            // Failures are kept too, and the lookup below hands them out instead of reading the
            // file again.
            ahead_.emplace(other.path, std::make_pair(s, std::move(copy)));
        }
    }
    if (auto read = ahead_.find(stream.path); read != ahead_.end()) {
        stream = read->second.second;
        return read->second.first;
    }
    // Without read-ahead, or for a path not in the list found, the header is read now.
    Status s = ReadStreamHeader(files_, stream, keys_);
    if (s.ok() && stream.sealed) sealedBackups_.insert(backup);
    return s;
}

std::string StreamHeaderReader::Foreign(const BackupStream& stream, const KnownSet* set, const KnownStream* known) {
    const std::string backup = stream.label + " " + stream.timeStamp;
    // The backup counts as encrypted when its catalogue says so or any header of it read so far
    // was sealed.
    const bool encrypted = (set && set->encrypted) || sealedBackups_.count(backup);
    if (!encrypted) return {};
    if (!stream.sealed) return "it is not encrypted, but its backup is: it is not part of that backup";
    // Without an authenticated catalogue there is no key or stream list to check against, so the
    // stream is taken.
    if (!set || !set->authenticated) return {};
    KeyParameters parameters;
    ParseKeyParameters(set->streams.front().stream.folderPath, parameters);
    if (!(stream.parameters == parameters)) return "it is encrypted with another key than its backup";
    // The catalogue lists every stream up to its last disc; a later one may follow only when the
    // backup goes on after it.
    if (!known && (!set->backup.moreDiscsFollow || stream.sequence <= static_cast<long long>(LastStream(*set)->stream.sequence)))
        return "its backup's catalogue, which lists every stream of the backup, does not list it";
    return {};
}

bool StreamHeaderReader::Read(BackupStream& stream) {
    const std::string name(FileNameOf(stream.path));
    // A file name already read, as when one stream is on two discs, counts as not taken.
    if (read_.count(name)) return false;
    Status s = Header(stream);
    // ReadStreamHeader keeps the key on failure only when the stream opened but names another
    // backup or number.
    if (!s.ok() && stream.sealed && stream.key) foreign_.insert(name);  // opened, but another's
    const KnownSet* set = nullptr;
    const KnownStream* known = nullptr;
    for (std::size_t i = 0; catalogued_ && i < catalogued_->size() && !set; ++i)
        if ((*catalogued_)[i].backup.name == stream.label + " " + stream.timeStamp) set = &(*catalogued_)[i];
    for (std::size_t i = 0; set && i < set->streams.size() && !known; ++i)
        if (set->streams[i].stream.name == name) known = &set->streams[i];
    // The catalogue's view is laid over the header only for streams that both call plain.
    const bool plain = known && !IsSealedStream(known->stream) && !stream.sealed;
    // False after a failed header read keeps that failure as it is.
    if (plain && !TakeCatalogued(known->stream, stream, s) && s.ok())
        s = Status(Status::Code::Corrupt, "its folder header holds no password, but its catalogue says it is protected");
    if (s.ok()) {
        if (std::string why = Foreign(stream, set, known); !why.empty()) {
            s = Status(Status::Code::Corrupt, why);
            foreign_.insert(name);
        }
    }
    if (!s.ok()) {
        // What the catalogue knows of it tells the user what is lost.
        std::string what = ShownStoredText(stream.path);
        if (known)
            what += " (the folder " +
                    (plain && !known->stream.isProtected ? ShownStoredText(known->stream.folderPath) : "<protected>") +
                    " with " + std::to_string(known->files.size()) + (known->files.size() == 1 ? " file)" : " files)");
        // emplace keeps the first reason given for a name, however often it fails again.
        unreadable_.emplace(name, what + " was left out: " + s.message());
        return false;
    }
    // Refused later checks opened backups for a catalogue their key proves;
    // TookPlainOfEncryptedBackup checks plain-taken ones against sealedBackups_.
    if (stream.sealed && stream.key) openedBackups_.insert(stream.label + " " + stream.timeStamp);
    if (!stream.sealed) plainTaken_.insert(stream.label + " " + stream.timeStamp);
    read_.insert(name);
    // A good copy read later clears the failure recorded for the same file name from another
    // place.
    unreadable_.erase(name);
    foreign_.erase(name);
    return true;
}

bool StreamHeaderReader::TakeCatalogued(const CatalogueStream& listed, BackupStream& stream, Status& status) {
    const std::string name(FileNameOf(stream.path));
    const std::string catalogues = " (the catalogue gives " + ShownStoredText(listed.folderPath) +
                                   (listed.isProtected ? ", protected)" : ")");
    std::string noPassword;
    PadPassword("", noPassword);
    // After a failed header read, a stream listed as plain is read as its catalogue describes,
    // with no password and an ok status.
    if (!status.ok()) {
        // The password of a protected folder is only in its header: without it the folder stays shut.
        if (listed.isProtected) return false;
        notes_[name] = ShownStoredText(stream.path) + ": its folder header could not be read (" + status.message() +
                       "); it is read as its catalogue describes it" + catalogues;
        stream.folderPath = listed.folderPath;
        stream.password = noPassword;
        status = Status::Ok();
        return true;
    }
    const bool headerProtected = !IsNoPassword(stream.password);
    // A header that agrees on folder and protection is taken without a note.
    if (stream.folderPath == listed.folderPath && headerProtected == listed.isProtected) return true;
    if (listed.isProtected && !headerProtected) return false;
    notes_[name] = ShownStoredText(stream.path) + ": its folder header says " + ShownStoredText(stream.folderPath) +
                   (headerProtected ? ", protected" : "") + "; it is read as its catalogue describes it" + catalogues;
    stream.folderPath = listed.folderPath;
    // The header's password survives only when both call the folder protected.
    if (!listed.isProtected) stream.password = noPassword;
    return true;
}

std::vector<std::string> StreamHeaderReader::Unreadable() const {
    std::vector<std::string> lines;
    for (const auto& [name, line] : unreadable_)
        if (!foreign_.count(name)) lines.push_back(line);
    for (std::string& line : Refused()) lines.push_back(std::move(line));
    return lines;
}

std::vector<std::string> StreamHeaderReader::Refused() const {
    std::vector<std::string> lines;
    // Read records a foreign name and its line on the same failure and clears both on success, so
    // at() finds the line.
    for (const std::string& name : foreign_) lines.push_back(unreadable_.at(name));
    for (const std::string& backup : openedBackups_) {
        const bool proven = catalogued_ && std::any_of(catalogued_->begin(), catalogued_->end(), [&](const KnownSet& set) {
                                return set.backup.name == backup && set.authenticated;
                            });
        if (!proven)
            lines.push_back("the encrypted backup " + ShownStoredText(backup) +
                            " has no catalogue its key proves: whether every disc of it is here cannot be told");
    }
    return lines;
}

bool StreamHeaderReader::TookPlainOfEncryptedBackup() const {
    // sealedBackups_ only grows, so a sealed header read later still makes an earlier plain stream
    // count.
    return std::any_of(plainTaken_.begin(), plainTaken_.end(),
                       [this](const std::string& backup) { return sealedBackups_.count(backup) > 0; });
}

std::vector<std::string> StreamHeaderReader::Notes() const {
    std::vector<std::string> lines;
    for (const auto& [name, line] : notes_)
        if (read_.count(name)) lines.push_back(line);
    return lines;
}

void SortStreams(std::vector<BackupStream>& streams) {
    std::stable_sort(streams.begin(), streams.end(),
                     [](const BackupStream& a, const BackupStream& b) {
                         // The path breaks ties between copies of one stream in several places.
                         return std::tie(a.label, a.timeStamp, a.sequence, a.path) <
                                std::tie(b.label, b.timeStamp, b.sequence, b.path);
                     });
}

Status ReadStreamHeader(FileSystem& files, BackupStream& stream, KeyRing* keys) {
    std::unique_ptr<File> in;
    Status s = files.OpenRead(stream.path, in);
    if (!s.ok()) return s;
    FolderHeader header;
    // The header is all that is read: a larger read would fetch file data for nothing.
    s = StreamReader(*in, kLargestFolderHeader, keys, stream.path).ReadFolderHeader(header);
    // Closed before the status is checked, so a failed header read closes the file too.
    in->Close();
    if (!s.ok()) return s;
    // An encrypted stream names the backup and the number it was written as: one that opens but
    // names others is not damaged but foreign, and keeps its key to show it.
    if (header.key && (header.backupName != stream.label + " " + stream.timeStamp || header.sequence != stream.sequence)) {
        stream.sealed = true;
        stream.parameters = header.parameters;
        stream.key = std::move(header.key);
        return Status(Status::Code::Corrupt, "Damaged stream: it was written as another stream or for another backup");
    }
    stream.folderPath = std::move(header.folderPath);
    // The stored password ends at its first NUL: "abc" followed by NUL padding gives "abc"; with
    // no NUL, the whole text is kept.
    stream.password = header.password.substr(0, header.password.find('\0'));
    stream.sealed = header.sealed;
    stream.parameters = header.parameters;
    stream.key = std::move(header.key);
    return Status::Ok();
}

}  // namespace corvane
